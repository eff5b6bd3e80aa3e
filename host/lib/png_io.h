// PNG files through libpng, for picture_files.h and OpenRaster layers.
//
// Reading accepts every PNG colour type and bit depth: grey, grey + alpha,
// RGB and RGBA (16-bit samples are rounded to 8 bits, 1/2/4-bit grey is
// expanded, a tRNS chunk becomes alpha), interlaced or not, and palette
// images (kept as index colour with their palette and tRNS alphas, or
// expanded to RGB/RGBA). libpng is used rather than the image library
// because it hands over the palette and its transparency as the file has
// them.
//
// Writing makes an 8-bit RGB or RGBA PNG, or a palette PNG (with a tRNS
// chunk when an entry is not opaque).
#ifndef QFHOST_PNG_IO_H
#define QFHOST_PNG_IO_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/lib/pixel.h"
#include "host/lib/rgba_image.h"

namespace qfhost {

// A decoded picture file in the host's two raw forms.
struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;  // pixels are palette indices (1 byte), else RGBA (4 bytes)
    bool has_alpha = false;
    int palette_count = 0;
    std::array<std::uint8_t, 1024> palette{};  // RGBA per entry
    std::vector<std::uint8_t> pixels;
};

bool ReadPngFile(const std::string& path, bool keepIndex, PngImage* image);
bool ReadPngMemory(const void* data, std::size_t size, bool keepIndex, PngImage* image);

// Writes RGBA when `alpha`, else RGB (the alpha bytes are dropped as they
// are; composite first to keep the look). `compression` is a zlib level
// 0..9, -1 for libpng's default. The file is replaced only when complete.
bool WritePngFile(const std::string& path, const RgbaImage& image, bool alpha, int compression = -1);
// An index image (`indexed` set) as a palette PNG.
bool WritePalettePngFile(const std::string& path, const PngImage& image, int compression = -1);
// The same into memory.
bool EncodePng(const RgbaImage& image, bool alpha, int compression, std::vector<std::uint8_t>* out);
bool EncodePalettePng(const PngImage& image, int compression, std::vector<std::uint8_t>* out);

// "libpng 1.6.39".
std::string LibpngVersionText();

}  // namespace qfhost

#endif
