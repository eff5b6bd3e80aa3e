/*
 * Provides the PNG helpers the host tests rely on, using libpng directly so that files can be made
 * and checked without the code under test. WritePng turns a PngLayout into a file: it opens the
 * file, builds a row-pointer array and hands both to Encode, which sets up libpng and returns
 * false on any libpng error. ReadPng uses libpng's simplified reader to record the file's own
 * format flags and then converts the pixels to packed 8-bit RGBA. TempDir creates a unique scratch
 * directory and removes it with everything inside when destroyed.
 */
#include "tests/host/test_png.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace qfhost_test {

namespace {

// Deleter for the unique_ptr in WritePng, so the file is closed on every return, including after a
// libpng error. unique_ptr never calls it for a null handle.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng requires that its error handler never returns. png_longjmp jumps back to the setjmp in
// Encode, which frees the structs and returns false. The message is ignored.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings are dropped so test output stays quiet.
void OnWarning(png_structp, png_const_charp) {}

// Only plain locals between setjmp and the end: the jump skips no destructor.
bool Encode(std::FILE* file, const PngLayout& layout, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns non-zero only when OnError jumps back. That path shares the same cleanup as a
    // failed info allocation.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colorType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Each palette entry takes three bytes, so n is the number of whole RGB triples. Bytes left
    // over that do not make a full triple are ignored.
    if (!layout.palette.empty()) {
        png_color colors[256];
        const int n = static_cast<int>(layout.palette.size() / 3);
        for (int i = 0; i < n; ++i) {
            colors[i].red = layout.palette[static_cast<std::size_t>(i) * 3];
            colors[i].green = layout.palette[static_cast<std::size_t>(i) * 3 + 1];
            colors[i].blue = layout.palette[static_cast<std::size_t>(i) * 3 + 2];
        }
        png_set_PLTE(png, info, colors, n);
    }
    // Gives per-entry alpha for a palette image. Under the PNG format, entries beyond the tRNS
    // length stay opaque.
    if (!layout.paletteAlpha.empty()) {
        png_set_tRNS(png, info, const_cast<png_bytep>(layout.paletteAlpha.data()),
                     static_cast<int>(layout.paletteAlpha.size()), nullptr);
    }
    // -1 means no colour key. Any other value is written as the grey sample that reads back as
    // fully transparent.
    if (layout.transparentGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(layout.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // png_write_image handles the Adam7 passes itself when the header says interlaced, so rows
    // always holds the full, non-interlaced image.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and it creates the
// directory. Throwing on failure makes the fixture's construction fail, so the test cannot run
// without a directory.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qfhost-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload is used so the destructor never throws, even if removal fails.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The row pointers must stay valid until Encode returns. They are cast to non-const only because
// libpng's row type is non-const. The file is closed by FileCloser after Encode, whether or not it
// succeeded.
bool WritePng(const std::string& path, const PngLayout& layout) {
    std::vector<png_bytep> rows;
    for (const auto& row : layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    return file && Encode(file.get(), layout, rows.data());
}

// The format flags are copied before image.format is changed to PNG_FORMAT_RGBA. That change is
// what makes finish_read convert every input kind to 8-bit RGBA. A row stride of 0 means tightly
// packed rows, which is the layout that PngPixels::At indexes.
bool ReadPng(const std::string& path, PngPixels* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    out->hasColor = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    out->colormapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGBA;
    // For RGBA this is width × height × 4 bytes. For example, a 3×2 image needs 24 bytes.
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // On failure the image must be freed here; on success, finish_read has already released
    // libpng's state.
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// No error is reported. A failed open simply writes nothing.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Reads the whole file as raw bytes. A missing file gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace qfhost_test
