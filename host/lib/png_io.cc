/*
 * Reads and writes PNG through libpng, using files or memory buffers. Reading checks the
 * signature, rewinds the stream and decodes into an 8-bit image that holds either palette indices
 * with an RGBA palette or 4-byte RGBA rows. Writing builds an EncodeJob of row pointers into the
 * caller's pixels and runs one encoder over either a file stream or a memory stream. File output
 * goes through ReplaceFile, which gives the encoder a separate partial path to write. libpng
 * errors jump back into the decode or encode function, so those functions hold only plain locals.
 */
#include "host/lib/png_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "host/lib/file_replace.h"

namespace qfhost {

namespace {

// Closes the stream when a FilePtr goes out of scope and ignores the result, so writers that need
// the close result release the pointer and close the stream themselves.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by calling this, which must not return: it jumps
// back to the setjmp of the decoding or encoding function. Those functions
// keep only plain pointers and numbers in their own frame (every C++ object
// lives in the caller), so the jump skips no destructor.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Drops warnings so that nothing is printed.
void OnPngWarning(png_structp, png_const_charp) {}

// Sizes the pixel buffer and the row pointers; false when memory runs out.
bool AllocateRows(PngImage* image, std::size_t rowBytes, std::vector<png_bytep>* rows) noexcept {
    // Zero-fills the buffer. Each row pointer aims into image->pixels, so that vector must not
    // grow or move until decoding ends.
    try {
        image->pixels.assign(rowBytes * static_cast<std::size_t>(image->height), 0);
        rows->resize(static_cast<std::size_t>(image->height));
        for (int y = 0; y < image->height; ++y) {
            (*rows)[static_cast<std::size_t>(y)] = image->pixels.data() + rowBytes * static_cast<std::size_t>(y);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Decodes an open PNG file. Only trivially destructible locals between
// setjmp and the end (see OnPngError).
bool DecodePng(std::FILE* file, bool keepIndex, PngImage* image, std::vector<png_bytep>* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Every libpng error after this point lands here. The structs are freed, and ReadPngStream
    // then resets the half-filled image.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // libpng rejects wider or taller images while reading the header.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // The side limits keep both casts within int, and ValidSize adds the area limit. For example,
    // 20000 x 20000 passes the side limit but fails at 400,000,000 pixels.
    if (!ValidSize(static_cast<int>(width), static_cast<int>(height))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    // A palette file stays as indices only when the caller asks; otherwise it is expanded to RGBA
    // below.
    image->indexed = colorType == PNG_COLOR_TYPE_PALETTE && keepIndex;

    if (image->indexed) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (!png_get_PLTE(png, info, &palette, &entries) || entries < 1 || entries > 256) {
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
        image->palette_count = entries;
        // All 256 entries are made opaque, so any index beyond the file's palette later reads as
        // an opaque entry.
        for (int i = 0; i < 256; ++i) {
            std::uint8_t* e = image->palette.data() + static_cast<std::size_t>(i) * 4;
            if (i < entries) {
                e[0] = palette[i].red;
                e[1] = palette[i].green;
                e[2] = palette[i].blue;
            }
            e[3] = 255;
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        // tRNS may list fewer alphas than there are entries, and the rest stay opaque; the 256
        // bound also limits the loop.
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) && alphas && alphaCount > 0) {
            image->has_alpha = true;
            for (int i = 0; i < alphaCount && i < 256; ++i)
                image->palette[static_cast<std::size_t>(i) * 4 + 3] = alphas[i];
        }
        // Depths 1, 2 and 4 are unpacked to one index per byte, so each row is exactly width
        // bytes.
        if (depth < 8) png_set_packing(png);
    } else {
        // These transforms turn every direct-colour type into 8-bit RGBA. Palettes and low-depth
        // grey are expanded, tRNS becomes an alpha channel, 16-bit samples are scaled to 8 bits,
        // grey is copied into R, G and B, and files without alpha get an opaque filler byte.
        const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        image->has_alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (trns) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (!image->has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Lets png_read_image assemble every pass of an interlaced file. Updating the info applies the
    // transforms to the row size read next.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // Makes sure the transforms produced exactly 1 or 4 bytes a pixel. For example, a width of 100
    // must give 100 or 400 row bytes, or the file is refused.
    const std::size_t expected = static_cast<std::size_t>(width) * (image->indexed ? 1 : 4);
    if (rowBytes != expected || !AllocateRows(image, rowBytes, rows)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// What an encoder writes: RGB or RGBA rows, or palette indices with the
// palette.
struct EncodeJob {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;  // RGB (from RGBA rows), RGB_ALPHA or PALETTE
    int compression = -1;
    png_bytep* rows = nullptr;
    const PngImage* indexed = nullptr;  // the palette for PALETTE
};

// Encodes into an open stream. Only trivially destructible locals (see
// OnPngError).
bool EncodeTo(std::FILE* file, const EncodeJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // On an error jump only the libpng structs are freed; closing the stream is left to the
    // caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // A compression of -1 leaves libpng's default level.
    if (job.compression >= 0) png_set_compression_level(png, job.compression);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8, job.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Stack arrays are trivially destructible, so they keep the rule for the error jump. count
        // is at most 256 because PaletteJob checks it.
        png_color palette[256];
        png_byte alphas[256];
        const int count = job.indexed->palette_count;
        int lastTranslucent = -1;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = job.indexed->palette.data() + static_cast<std::size_t>(i) * 4;
            palette[i] = png_color{e[0], e[1], e[2]};
            alphas[i] = job.indexed->has_alpha ? e[3] : 255;
            if (alphas[i] != 255) lastTranslucent = i;
        }
        png_set_PLTE(png, info, palette, count);
        // tRNS lists the alphas up to the last entry that is not opaque.
        if (lastTranslucent >= 0) png_set_tRNS(png, info, alphas, lastTranslucent + 1, nullptr);
    }
    png_write_info(png, info);
    // RGB jobs come from 4-byte RGBA rows. The filler setting makes libpng skip the fourth byte of
    // each pixel, so alpha is dropped without copying the rows.
    if (job.colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, job.rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Row pointers into a pixel buffer; false when memory runs out.
bool RowPointers(const std::uint8_t* pixels, int height, std::size_t rowBytes, std::vector<png_bytep>* rows) {
    try {
        // The const_cast only fits the rows to libpng's non-const row type.
        rows->resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        (*rows)[static_cast<std::size_t>(y)] = const_cast<png_bytep>(pixels + rowBytes * static_cast<std::size_t>(y));
    }
    return true;
}

bool EncodeFile(const std::string& path, const EncodeJob& job) {
    // The encoder writes to the partial path that ReplaceFile supplies. Both the flush and the
    // close are checked, so a write error that appears only when buffers are flushed still fails
    // the save.
    return ReplaceFile(path, [&](const std::string& partial) {
        FilePtr file(std::fopen(partial.c_str(), "wb"));
        if (!file) return false;
        bool ok = EncodeTo(file.get(), job);
        ok = std::fflush(file.get()) == 0 && ok;
        return std::fclose(file.release()) == 0 && ok;
    });
}

bool EncodeMemory(const EncodeJob& job, std::vector<std::uint8_t>* out) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream writes into a malloc'd buffer that is valid after fclose. owned frees that buffer
    // on every path, including failure.
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) return false;
    bool ok = EncodeTo(stream, job);
    ok = std::fclose(stream) == 0 && ok;
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!ok) return false;
    try {
        out->assign(reinterpret_cast<const std::uint8_t*>(buffer),
                    reinterpret_cast<const std::uint8_t*>(buffer) + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Rows are 4 bytes a pixel whatever alpha says. alpha chooses RGB_ALPHA or RGB, and for RGB
// EncodeTo drops the fourth byte.
bool RgbaJob(const RgbaImage& image, bool alpha, int compression, std::vector<png_bytep>* rows, EncodeJob* job) {
    if (image.empty() ||
        !RowPointers(image.pixels.data(), image.height, static_cast<std::size_t>(image.width) * 4, rows)) {
        return false;
    }
    *job = EncodeJob{image.width, image.height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     compression, rows->data(), nullptr};
    return true;
}

bool PaletteJob(const PngImage& image, int compression, std::vector<png_bytep>* rows, EncodeJob* job) {
    // Requires a palette of 1..256 entries and exactly one index byte per pixel before libpng
    // reads any row.
    if (!image.indexed || image.width < 1 || image.height < 1 || image.palette_count < 1 || image.palette_count > 256 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) ||
        !RowPointers(image.pixels.data(), image.height, static_cast<std::size_t>(image.width), rows)) {
        return false;
    }
    *job = EncodeJob{image.width, image.height, PNG_COLOR_TYPE_PALETTE, compression, rows->data(), &image};
    return true;
}

// Reads from an open stream positioned at the signature.
bool ReadPngStream(std::FILE* file, bool keepIndex, PngImage* image) {
    *image = PngImage{};
    png_byte signature[8];
    // A stream without the 8-byte signature fails before libpng is set up. The rewind lets libpng
    // read the signature again itself.
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return false;
    }
    std::rewind(file);
    std::vector<png_bytep> rows;
    // Resets the image on failure, so callers never see a partial size or partial pixels.
    if (!DecodePng(file, keepIndex, image, &rows)) {
        *image = PngImage{};
        return false;
    }
    if (image->indexed) {
        // A damaged file may use indices beyond its palette; those entries
        // exist as opaque black so that every pixel stays meaningful.
        int highest = 0;
        // If palette_count is 4 and some pixel is 9, palette_count becomes 10, and entries 4 to 9
        // are the opaque entries that DecodePng prepared.
        for (std::uint8_t p : image->pixels) highest = std::max<int>(highest, p);
        if (highest >= image->palette_count) image->palette_count = highest + 1;
    }
    return true;
}

}  // namespace

bool ReadPngFile(const std::string& path, bool keepIndex, PngImage* image) {
    *image = PngImage{};
    // The image is cleared before the path is checked, so every failure leaves an empty image.
    if (path.empty()) return false;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    return file && ReadPngStream(file.get(), keepIndex, image);
}

bool ReadPngMemory(const void* data, std::size_t size, bool keepIndex, PngImage* image) {
    *image = PngImage{};
    if (!data || size == 0) return false;
    // fmemopen takes a non-const pointer, but the stream is opened read-only.
    FilePtr file(fmemopen(const_cast<void*>(data), size, "rb"));
    return file && ReadPngStream(file.get(), keepIndex, image);
}

bool WritePngFile(const std::string& path, const RgbaImage& image, bool alpha, int compression) {
    std::vector<png_bytep> rows;
    EncodeJob job;
    // The row pointers live only for this call, and an empty path fails before any encoding.
    return !path.empty() && RgbaJob(image, alpha, compression, &rows, &job) && EncodeFile(path, job);
}

bool WritePalettePngFile(const std::string& path, const PngImage& image, int compression) {
    std::vector<png_bytep> rows;
    EncodeJob job;
    return !path.empty() && PaletteJob(image, compression, &rows, &job) && EncodeFile(path, job);
}

bool EncodePng(const RgbaImage& image, bool alpha, int compression, std::vector<std::uint8_t>* out) {
    std::vector<png_bytep> rows;
    EncodeJob job;
    // Encodes the same way into memory; out is assigned only when encoding succeeds.
    return RgbaJob(image, alpha, compression, &rows, &job) && EncodeMemory(job, out);
}

bool EncodePalettePng(const PngImage& image, int compression, std::vector<std::uint8_t>* out) {
    std::vector<png_bytep> rows;
    EncodeJob job;
    return PaletteJob(image, compression, &rows, &job) && EncodeMemory(job, out);
}

std::string LibpngVersionText() {
    // Reports the version of the libpng linked at run time.
    return std::string("libpng ") + png_get_libpng_ver(nullptr);
}

}  // namespace qfhost
