/*
 * Copies pixels between a host bitmap's raw memory and RGBA byte buffers. HostPixelMemory must
 * succeed first and fill a QFJS_PIXEL_MEMORY; ReadMemoryRegion and WriteMemoryRegion then walk
 * that memory row by row from topRow, stepping rowBytes per row, and convert between the host's 3
 * or 4 channels and four bytes per pixel on the script side. Neither copy checks that its region
 * lies inside the bitmap, so callers must clip first.
 */
#include "model/model_v8/pixel_memory.h"

#include <cstddef>
#include <cstring>

#include "engine/context/filter_context.h"

namespace qfjsbinding {

namespace {

// The first byte of pixel (x, y).
unsigned char* PixelAt(const QFJS_PIXEL_MEMORY& memory, std::int32_t x, std::int32_t y) {
    // rowBytes is signed, so a bitmap stored bottom-up moves backwards from topRow. For example,
    // with 4 channels and rowBytes -400, pixel (2, 3) starts at topRow - 1200 + 8.
    return memory.topRow + memory.rowBytes * static_cast<std::ptrdiff_t>(y) +
           static_cast<std::ptrdiff_t>(memory.channels) * x;
}

}  // namespace

// A false answer means the caller stays with the per-pixel host calls. The memory is filled only
// when the host's own callback reports success.
bool HostPixelMemory(v8::Isolate* isolate, IQFBitmap* bitmap, bool forWriting, std::int32_t width,
                     QFJS_PIXEL_MEMORY* memory) {
    const TJSFilterContext* context = ContextOf(isolate);
    if (!context->bitmapPixelsProc) return false;
    *memory = QFJS_PIXEL_MEMORY{};
    // The struct is zeroed just before this call, so a host that fills in only some fields leaves
    // the others zero rather than holding stale values.
    if (!context->bitmapPixelsProc(context->hostData, bitmap, forWriting, memory)) return false;
    if (!memory->topRow || (memory->channels != 3 && memory->channels != 4)) return false;
    const std::ptrdiff_t used = static_cast<std::ptrdiff_t>(memory->channels) * width;
    // Both row directions are accepted. With width 100 and 3 channels, used is 300: a rowBytes of
    // 300 or -300 passes, while 299 fails because a row would then overlap the next one.
    return memory->rowBytes >= used || memory->rowBytes <= -used;
}

void ReadMemoryRegion(const QFJS_PIXEL_MEMORY& memory, const image_data::Region& region, bool alpha,
                      std::uint8_t* out) {
    // The output always uses four bytes per pixel, so the output row stride is fixed whatever
    // layout the host memory has.
    const std::size_t rowOut = std::size_t{4} * static_cast<std::size_t>(region.width);
    for (std::int32_t y = region.y; y < region.y + region.height; ++y, out += rowOut) {
        const unsigned char* in = PixelAt(memory, region.x, y);
        // One loop per layout, so the compiler sees a fixed stride.
        if (memory.channels == 4 && alpha) {
            std::memcpy(out, in, rowOut);
        } else if (memory.channels == 4) {
            // The host's first three bytes are copied in their stored order with no channel swap,
            // and the fourth byte is forced to 255 instead of taking the host's alpha.
            for (std::size_t i = 0; i < rowOut; i += 4) {
                std::memcpy(out + i, in + i, 3);
                out[i + 3] = 255;
            }
        } else {
            // The input index j steps by 3 while the output index i steps by 4, so a region 10
            // pixels wide reads 30 host bytes and writes 40.
            for (std::size_t i = 0, j = 0; i < rowOut; i += 4, j += 3) {
                out[i] = in[j];
                out[i + 1] = in[j + 1];
                out[i + 2] = in[j + 2];
                out[i + 3] = 255;
            }
        }
    }
}

void WriteMemoryRegion(const QFJS_PIXEL_MEMORY& memory, const image_data::Source& source, const image_data::Region& cut,
                       bool alpha) {
    // used counts RGBA source bytes; the three-channel branch below writes only three quarters of
    // that into the host row.
    const std::size_t used = std::size_t{4} * static_cast<std::size_t>(cut.width);
    for (std::int32_t y = cut.y; y < cut.y + cut.height; ++y) {
        const std::uint8_t* in = image_data::SourcePixelAt(source, cut.x, y);
        unsigned char* out = PixelAt(memory, cut.x, y);
        if (memory.channels == 4 && alpha) {
            std::memcpy(out, in, used);
        } else if (memory.channels == 4) {
            // When alpha is false on a four-channel bitmap, the host's existing fourth byte is
            // left untouched.
            for (std::size_t i = 0; i < used; i += 4) std::memcpy(out + i, in + i, 3);
        } else {
            for (std::size_t i = 0, j = 0; i < used; i += 4, j += 3) {
                out[j] = in[i];
                out[j + 1] = in[i + 1];
                out[j + 2] = in[i + 2];
            }
        }
    }
}

}  // namespace qfjsbinding
