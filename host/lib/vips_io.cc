/*
 * Reads and writes JPEG, TIFF, WebP and GIF through libvips. Each public entry first calls
 * Started, which initialises the library once per process, mutes its log, turns off its operation
 * cache and blocks loaders marked untrusted. DecodePages yields 8-bit RGB or RGBA pages of one
 * common size. All pages of a GIF or WebP load as one tall image cut into page-height slices;
 * anything else opens page by page, goes through ToRgb8 and, when sizes or bands differ, is padded
 * onto a shared transparent canvas. EncodeFrames stacks equal-size frames into one tall image,
 * tags page height, loop and delays for animations, and saves through ReplaceFile.
 */
#include "host/lib/vips_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <vips/vips.h>

#include "host/lib/file_replace.h"
#include "host/lib/pixel.h"

namespace qfhost {

namespace {

// Drops one reference, so ImagePtr must hold a reference the holder owns, such as the output of a
// vips call.
struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImagePtr = std::unique_ptr<VipsImage, ImageUnref>;

// Frees the memory returned by vips_image_write_to_memory.
struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

// The library's messages would land on the programs' standard error; the
// host reports failures only through its results.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool Started() {
    // call_once makes concurrent first callers wait for a single initialisation; if vips_init
    // fails, ok stays false and every later call fails too.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = vips_init("qfhost") == 0;
        if (!ok) return;
        // Only the "VIPS" log domain is muted, at every level including fatal ones.
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          DropMessage, nullptr);
        // Cached loads would hand out a file's old pixels after it changed.
        vips_cache_set_max(0);
        vips_block_untrusted_set(TRUE);
    });
    return ok;
}

// A failed call leaves its text in the library's error buffer, which would
// otherwise grow with every damaged file of a long batch.
bool Failed() {
    // Returns false so callers can write return Failed();.
    vips_error_clear();
    return false;
}

// Opens the file with the loader of `format` only. `n` pages from `page`
// (-1: all); truncated files fail instead of giving a partial picture.
bool Open(const std::string& path, FileFormat format, int page, int n, VipsAccess access, ImagePtr* out) {
    VipsImage* image = nullptr;
    const char* p = path.c_str();
    int status = -1;
    // A format without a loader here fails without touching the error buffer. JPEG has no pages,
    // so page and n go only to the other loaders.
    switch (format) {
        case FileFormat::kJpeg:
            status = vips_jpegload(p, &image, "access", access, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
            break;
        case FileFormat::kTiff:
            status = vips_tiffload(p, &image, "page", page, "n", n, "access", access, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                   nullptr);
            break;
        case FileFormat::kWebp:
            status = vips_webpload(p, &image, "page", page, "n", n, "access", access, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                   nullptr);
            break;
        case FileFormat::kGif:
            status = vips_gifload(p, &image, "page", page, "n", n, "access", access, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                  nullptr);
            break;
        default: return false;
    }
    if (status != 0 || !image) return Failed();
    out->reset(image);
    return true;
}

// Replaces *image with the result of a vips operation that made `next`.
bool Step(int status, VipsImage* next, ImagePtr* image) {
    // On success, reset drops the old image's reference, so only `next` is kept.
    if (status != 0 || !next) return Failed();
    image->reset(next);
    return true;
}

// The image as 8-bit sRGB with 3 or 4 bands (grey, 16-bit, CMYK and the
// like converted), turned upright when its orientation tag says so.
bool ToRgb8(ImagePtr* image) {
    VipsImage* next = nullptr;
    // Orientation 1 means upright, so only larger values are rotated.
    if (vips_image_get_orientation(image->get()) > 1 &&
        !Step(vips_autorot(image->get(), &next, nullptr), next, image)) {
        return false;
    }
    if (vips_image_get_interpretation(image->get()) != VIPS_INTERPRETATION_sRGB ||
        vips_image_get_format(image->get()) != VIPS_FORMAT_UCHAR) {
        if (vips_colourspace(image->get(), &next, VIPS_INTERPRETATION_sRGB, nullptr) == 0 && next) {
            image->reset(next);
        } else {
            vips_error_clear();  // no known route: the bands are taken as they are
        }
    }
    // Needed when the colour conversion was skipped or failed, so every later step sees one byte
    // per sample.
    if (vips_image_get_format(image->get()) != VIPS_FORMAT_UCHAR &&
        !Step(vips_cast_uchar(image->get(), &next, nullptr), next, image)) {
        return false;
    }
    const int bands = vips_image_get_bands(image->get());
    // One band becomes RGB by joining the grey band three times; two bands also append the second
    // band as alpha. The owning wrappers drop the local references on every return path.
    if (bands == 1 || bands == 2) {
        // Grey without a colour route: the grey in all three channels.
        VipsImage* grey = nullptr;
        VipsImage* parts[2] = {nullptr, nullptr};
        if (vips_extract_band(image->get(), &grey, 0, nullptr) != 0) return Failed();
        const ImagePtr greyOwned(grey);
        VipsImage* three[3] = {grey, grey, grey};
        if (vips_bandjoin(three, &parts[0], 3, nullptr) != 0) return Failed();
        ImagePtr rgb(parts[0]);
        if (bands == 2) {
            VipsImage* alpha = nullptr;
            if (vips_extract_band(image->get(), &alpha, 1, nullptr) != 0) return Failed();
            const ImagePtr alphaOwned(alpha);
            VipsImage* four[2] = {rgb.get(), alpha};
            if (vips_bandjoin(four, &parts[1], 2, nullptr) != 0) return Failed();
            rgb.reset(parts[1]);
        }
        *image = std::move(rgb);
    } else if (bands > 4 && !Step(vips_extract_band(image->get(), &next, 0, "n", 4, nullptr), next, image)) {
        return false;
    } else if (bands == 0) {
        return false;
    }
    // Reached with three or four bands: more than four were cut to the first four above, and zero
    // bands fail.
    return true;
}

// The decoded pixels of an 8-bit image of 3 or 4 bands.
bool ReadPixels(VipsImage* image, std::vector<std::uint8_t>* pixels) {
    std::size_t size = 0;
    // Computes the whole image and returns its bytes band-interleaved, row after row; `owned`
    // frees them after the copy.
    void* memory = vips_image_write_to_memory(image, &size);
    if (!memory) return Failed();
    const std::unique_ptr<void, GFree> owned(memory);
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    try {
        pixels->assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // An allocation failure leaves nothing in the vips error buffer, so it returns false
        // directly.
        return false;
    }
    return true;
}

// Copies `source` (w x h, `bands`) into `target` (canvas, `bands`) at (0, 0).
void DrawAtOrigin(const std::vector<std::uint8_t>& source, int w, int h, std::vector<std::uint8_t>* target,
                  int canvasWidth, int bands) {
    // Target rows past h, and bytes past w in each row, are left as they were. w must not exceed
    // canvasWidth, and the target must hold h rows.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(bands);
    for (int y = 0; y < h; ++y) {
        std::memcpy(target->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvasWidth) *
                                         static_cast<std::size_t>(bands),
                    source.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
}

bool FitsBudget(int width, int height, std::size_t pages, std::uint64_t budgetBytes) {
    // Every pixel counts as 4 bytes, even for RGB. Dividing the budget instead of multiplying by
    // pages keeps the test from overflowing. A 100 x 100 page takes 40000 bytes, so a budget of
    // 1000000 holds 25 pages and 26 fail.
    if (!ValidSize(width, height)) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    return pages <= budgetBytes / bytes;
}

std::vector<int> Delays(VipsImage* image, std::size_t pages) {
    // One entry per page. An entry stays 0 when the file has no "delay" array or lists fewer
    // delays than pages, and negative delays become 0.
    std::vector<int> delays(pages, 0);
    int* values = nullptr;
    int count = 0;
    if (vips_image_get_typeof(image, "delay") != 0 && vips_image_get_array_int(image, "delay", &values, &count) == 0) {
        for (std::size_t i = 0; i < pages && i < static_cast<std::size_t>(count); ++i) {
            delays[i] = std::max(values[i], 0);
        }
    }
    // Clears any error the lookup left behind, whatever its outcome.
    vips_error_clear();
    return delays;
}

// GIF and WebP: every page in one image, stacked.
bool DecodeStacked(const std::string& path, FileFormat format, std::uint64_t budgetBytes, DecodedPages* out) {
    ImagePtr image;
    // Page 0 with n = -1 loads every page, stacked vertically; a total height that is not a whole
    // number of pages fails.
    if (!Open(path, format, 0, -1, VIPS_ACCESS_SEQUENTIAL, &image)) return false;
    const int width = vips_image_get_width(image.get());
    const int pageHeight = vips_image_get_page_height(image.get());
    const int total = vips_image_get_height(image.get());
    if (pageHeight < 1 || total % pageHeight != 0) return false;
    const std::size_t pages = static_cast<std::size_t>(total / pageHeight);
    // Checked before ReadPixels computes any pixels, so an oversized animation fails early.
    if (!FitsBudget(width, pageHeight, pages, budgetBytes)) return false;
    out->delays_ms = Delays(image.get(), pages);
    if (!ToRgb8(&image)) return false;
    std::vector<std::uint8_t> all;
    if (!ReadPixels(image.get(), &all)) return false;
    out->width = width;
    out->height = pageHeight;
    // ToRgb8 leaves three or four bands, so four bands means the pages carry alpha.
    out->has_alpha = vips_image_get_bands(image.get()) == 4;
    const std::size_t pageBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(pageHeight) * (out->has_alpha ? 4u : 3u);
    // Guards the slicing below, where each page is a run of pageBytes in the stacked buffer.
    if (all.size() != pageBytes * pages) return false;
    out->pages.resize(pages);
    for (std::size_t i = 0; i < pages; ++i) {
        out->pages[i].assign(all.begin() + static_cast<std::ptrdiff_t>(i * pageBytes),
                             all.begin() + static_cast<std::ptrdiff_t>((i + 1) * pageBytes));
    }
    return true;
}

// One page at a time (TIFF pages may differ in size), or just the first.
bool DecodeEachPage(const std::string& path, FileFormat format, int pageCount, std::uint64_t budgetBytes,
                    DecodedPages* out) {
    struct Page {
        int width, height, bands;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Page> pages;
    std::uint64_t used = 0;
    for (int i = 0; i < pageCount; ++i) {
        ImagePtr image;
        if (!Open(path, format, i, 1, VIPS_ACCESS_SEQUENTIAL, &image)) return false;
        const int width = vips_image_get_width(image.get());
        const int height = vips_image_get_height(image.get());
        // Each page is checked against what is left after the pages before it. Every earlier check
        // passed, so used never exceeds budgetBytes and the subtraction cannot wrap.
        if (!FitsBudget(width, height, 1, budgetBytes - used)) return false;
        used += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
        if (vips_image_get_orientation(image.get()) > 1) {
            // Turning needs the whole page at hand.
            if (!Open(path, format, i, 1, VIPS_ACCESS_RANDOM, &image)) return false;
        }
        if (!ToRgb8(&image)) return false;
        Page page{vips_image_get_width(image.get()),
                  vips_image_get_height(image.get()),
                  vips_image_get_bands(image.get()),
                  {}};
        if (!ReadPixels(image.get(), &page.pixels)) return false;
        pages.push_back(std::move(page));
    }
    if (pages.empty()) return false;
    int width = 0, height = 0;
    bool alpha = false;
    for (const Page& page : pages) {
        width = std::max(width, page.width);
        height = std::max(height, page.height);
        // Alpha is forced when any page has it or differs in size from the first page, so the
        // padding can be transparent. With pages of 100x50 and 80x60, both RGB, the canvas is
        // 100x60 RGBA and both pages are widened.
        alpha = alpha || page.bands == 4 || page.width != pages[0].width || page.height != pages[0].height;
    }
    // The canvas can exceed the sum of the page sizes, so the budget is checked again for it.
    if (!FitsBudget(width, height, pages.size(), budgetBytes)) return false;
    const int bands = alpha ? 4 : 3;
    out->width = width;
    out->height = height;
    out->has_alpha = alpha;
    // Per-page delays are not read on this path, so every delay is 0.
    out->delays_ms.assign(pages.size(), 0);
    for (Page& page : pages) {
        // A page already in the shared form is moved unchanged. With alpha off this applies to
        // every page, since all match the first in size and have three bands.
        if (page.bands == bands && page.width == width && page.height == height) {
            out->pages.push_back(std::move(page.pixels));
            continue;
        }
        // Another size or no alpha: onto a transparent canvas, opaque alpha
        // where the page has none.
        std::vector<std::uint8_t> widened(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height) *
                                          4);
        for (std::size_t p = 0, n = static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height); p < n;
             ++p) {
            const std::size_t from = p * static_cast<std::size_t>(page.bands);
            widened[p * 4] = page.pixels[from];
            widened[p * 4 + 1] = page.pixels[from + 1];
            widened[p * 4 + 2] = page.pixels[from + 2];
            widened[p * 4 + 3] = page.bands == 4 ? page.pixels[from + 3] : 255;
        }
        // Zero bytes are transparent black, which fills whatever the smaller page leaves
        // uncovered.
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
        DrawAtOrigin(widened, page.width, page.height, &canvas, width, 4);
        out->pages.push_back(std::move(canvas));
    }
    return true;
}

// Pixels of every frame in `bands` bytes a pixel, stacked.
bool Stack(const std::vector<PixelView>& frames, int bands, std::vector<std::uint8_t>* out) {
    // frames must be non-empty and every frame the size of frames[0], which EncodeFrames checks. A
    // frame with the other band count is converted pixel by pixel: alpha is dropped for 3 bands,
    // or added as 255 for 4.
    const std::size_t pixelsPerFrame =
        static_cast<std::size_t>(frames[0].width) * static_cast<std::size_t>(frames[0].height);
    try {
        out->resize(pixelsPerFrame * frames.size() * static_cast<std::size_t>(bands));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* to = out->data();
    for (const PixelView& frame : frames) {
        const std::uint8_t* from = frame.pixels;
        if (frame.bands == bands) {
            std::memcpy(to, from, pixelsPerFrame * static_cast<std::size_t>(bands));
            to += pixelsPerFrame * static_cast<std::size_t>(bands);
            continue;
        }
        for (std::size_t p = 0; p < pixelsPerFrame; ++p, from += frame.bands, to += bands) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (bands == 4) to[3] = frame.bands == 4 ? from[3] : 255;
        }
    }
    return true;
}

VipsForeignTiffCompression TiffCompressionOf(SaveOptions::TiffCompression compression) {
    switch (compression) {
        case SaveOptions::TiffCompression::kNone: return VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
        case SaveOptions::TiffCompression::kDeflate: return VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
        case SaveOptions::TiffCompression::kJpeg: return VIPS_FOREIGN_TIFF_COMPRESSION_JPEG;
        // kLzw, and any value outside the enum, give LZW.
        case SaveOptions::TiffCompression::kLzw: break;
    }
    return VIPS_FOREIGN_TIFF_COMPRESSION_LZW;
}

bool Save(VipsImage* image, FileFormat format, const SaveOptions& options, const std::string& path) {
    const char* p = path.c_str();
    int status = -1;
    switch (format) {
        // GIF takes no options; TIFF gets the quality as well as its compression.
        case FileFormat::kJpeg: status = vips_jpegsave(image, p, "Q", options.quality, nullptr); break;
        case FileFormat::kTiff:
            status = vips_tiffsave(image, p, "compression", TiffCompressionOf(options.tiff_compression), "Q",
                                   options.quality, nullptr);
            break;
        case FileFormat::kWebp:
            status =
                vips_webpsave(image, p, "Q", options.quality, "lossless", options.lossless ? TRUE : FALSE, nullptr);
            break;
        case FileFormat::kGif: status = vips_gifsave(image, p, nullptr); break;
        default: return false;
    }
    // Status 0 is success; otherwise Failed clears the error buffer and yields false.
    return status == 0 || Failed();
}

}  // namespace

int CountPages(const std::string& path, FileFormat format) {
    if (!Started()) return 0;
    ImagePtr image;
    if (!Open(path, format, 0, 1, VIPS_ACCESS_SEQUENTIAL, &image)) return 0;
    // 0 means the file could not be opened. JPEG always counts as one page, and other formats
    // report at least one.
    return format == FileFormat::kJpeg ? 1 : std::max(1, vips_image_get_n_pages(image.get()));
}

bool DecodePages(const std::string& path, FileFormat format, bool allPages, std::uint64_t budgetBytes,
                 DecodedPages* out) {
    *out = DecodedPages{};
    if (!Started()) return false;
    try {
        bool ok = false;
        // GIF and WebP animations load in one stacked call. TIFF, JPEG and single-page reads go
        // page by page, with CountPages opening the file once more for the page count.
        if (allPages && (format == FileFormat::kGif || format == FileFormat::kWebp)) {
            ok = DecodeStacked(path, format, budgetBytes, out);
        } else {
            const int pages = allPages ? CountPages(path, format) : 1;
            ok = pages > 0 && DecodeEachPage(path, format, pages, budgetBytes, out);
        }
        if (!ok) *out = DecodedPages{};
        return ok;
    } catch (const std::bad_alloc&) {
        *out = DecodedPages{};
        return false;
    }
}

bool EncodeFrames(const std::vector<PixelView>& frames, const std::vector<int>& delaysMs, bool alpha, FileFormat format,
                  const SaveOptions& options, const std::string& path) {
    if (frames.empty() || !Started()) return false;
    const int width = frames[0].width;
    const int height = frames[0].height;
    for (const PixelView& frame : frames) {
        if (!frame.pixels || frame.width != width || frame.height != height || (frame.bands != 3 && frame.bands != 4)) {
            return false;
        }
    }
    // JPEG has no alpha, so frames are written as RGB whatever `alpha` says.
    if (format == FileFormat::kJpeg) alpha = false;
    const int bands = alpha ? 4 : 3;
    // The product is taken in 64 bits, so an oversized stack is refused before totalHeight is
    // computed in int.
    if (static_cast<std::int64_t>(height) * static_cast<std::int64_t>(frames.size()) > VIPS_MAX_COORD) return false;

    // One frame in the right form is handed over as it is; anything else is
    // stacked into one image of frames.size() pages first.
    std::vector<std::uint8_t> stacked;
    const std::uint8_t* pixels = frames[0].pixels;
    if (frames.size() > 1 || frames[0].bands != bands) {
        if (!Stack(frames, bands, &stacked)) return false;
        pixels = stacked.data();
    }
    const int totalHeight = height * static_cast<int>(frames.size());
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(totalHeight) * static_cast<std::size_t>(bands);
    // vips_image_new_from_memory wraps the buffer without copying, so `stacked`, or the caller's
    // frame, must live until the save has finished; both outlast the ReplaceFile call below.
    ImagePtr wrapped(vips_image_new_from_memory(pixels, size, width, totalHeight, bands, VIPS_FORMAT_UCHAR));
    if (!wrapped) return Failed();
    VipsImage* copy = nullptr;
    // The copy tags the raw bands as sRGB for the savers.
    if (vips_copy(wrapped.get(), &copy, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) return Failed();
    const ImagePtr image(copy);
    // Only animations get a page height, loop count and delays; frames without a given delay get
    // 100 ms, and negative delays become 0.
    if (frames.size() > 1) {
        vips_image_set_int(image.get(), "page-height", height);
        vips_image_set_int(image.get(), "loop", options.loop);
        std::vector<int> delays(frames.size(), 100);
        for (std::size_t i = 0; i < frames.size() && i < delaysMs.size(); ++i) delays[i] = std::max(delaysMs[i], 0);
        vips_image_set_array_int(image.get(), "delay", delays.data(), static_cast<int>(delays.size()));
    }
    // Save writes to the path that ReplaceFile passes to the callback, and its result decides
    // whether this call succeeds.
    return ReplaceFile(path, [&](const std::string& partial) { return Save(image.get(), format, options, partial); });
}

std::string VipsVersionText() {
    return std::string("libvips ") + vips_version_string();
}

}  // namespace qfhost
