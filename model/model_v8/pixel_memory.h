// GetImageData and PutImageData straight from and to a bitmap's memory,
// when the host offers it through the request's "BitmapPixels" callback (an
// extension: without it every pixel goes through the host's per-pixel
// calls). A host call per channel costs more than the whole copy of a pixel
// here, so for whole-picture work this is what makes bulk access pay.
#ifndef QFJS_MODEL_V8_PIXEL_MEMORY_H
#define QFJS_MODEL_V8_PIXEL_MEMORY_H

#include <cstdint>

#include <v8.h>

#include "engine/binding/image_data.h"
#include "qfjs/qfjs.h"

namespace qfjsbinding {

// Asks the host for the memory of a bitmap `width` pixels wide. False (keep
// to the per-pixel calls) when the request names no callback, the host
// declines, or what it answers is not a layout the copies below know: no
// memory, other than 3 or 4 channels, or rows shorter than the width.
bool HostPixelMemory(v8::Isolate* isolate, IQFBitmap* bitmap, bool forWriting, std::int32_t width,
                     QFJS_PIXEL_MEMORY* memory);

// Reads `region` (inside the bitmap) into RGBA bytes, rows top to bottom;
// alpha is 255 where the bitmap has none (`alpha` false or three channels).
void ReadMemoryRegion(const QFJS_PIXEL_MEMORY& memory, const image_data::Region& region, bool alpha, std::uint8_t* out);

// Writes `cut` (inside the bitmap) from RGBA bytes laid out as `source`: R,
// G and B, and A only when the bitmap has alpha and the memory holds it.
void WriteMemoryRegion(const QFJS_PIXEL_MEMORY& memory, const image_data::Source& source, const image_data::Region& cut,
                       bool alpha);

}  // namespace qfjsbinding

#endif
