// JPEG, TIFF, WebP and GIF files through libvips (picture_files.h decides
// which format goes where).
//
// libvips was chosen by measurement: decoding a 12-megapixel JPEG into
// memory and encoding it again took 0.18 s of processor time and 77 MiB at
// the peak, against 0.42 s and 298 MiB for GraphicsMagick's Magick++ (whole
// processes, medians of 7 runs; docs/reference-host.md has the figures).
// It also reads and writes multi-page images (animated GIF and WebP,
// multi-page TIFF) with their frame delays.
//
// Only the four loaders named here are ever used, whatever the file holds,
// so a file cannot reach the library's other loaders. The library's
// operation cache is off: a file that changes between two loads is read
// again.
#ifndef QFHOST_VIPS_IO_H
#define QFHOST_VIPS_IO_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/lib/picture_files.h"

namespace qfhost {

// The pages of a file, each width x height, RGB (3 bytes a pixel) or RGBA
// (4 bytes) as `has_alpha` says.
struct DecodedPages {
    int width = 0;
    int height = 0;
    bool has_alpha = false;
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<int> delays_ms;  // one per page; 0 where the file has none
};

// The number of pages of a file in `format` (1 for a still picture), or 0
// when the file cannot be read in that format.
int CountPages(const std::string& path, FileFormat format);

// Decodes the file: every page when `allPages`, else the first. Refused
// (false) when a page is larger than pixel.h allows or the pages together
// would take more than `budgetBytes` at 4 bytes a pixel. Pages of another
// size than the first (possible in TIFF) are drawn at (0, 0) on a
// transparent canvas as large as the largest page.
bool DecodePages(const std::string& path, FileFormat format, bool allPages, std::uint64_t budgetBytes,
                 DecodedPages* out);

// Pixels to write: rows top to bottom, `bands` bytes a pixel (3 RGB or
// 4 RGBA), no padding.
struct PixelView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bands = 4;
};

// Writes frames of one size in `format` (JPEG, TIFF, WebP or GIF): one
// frame as a still picture, several as an animation (TIFF: pages) with
// the delays. With `alpha` the file keeps an alpha channel (not JPEG);
// without, alpha bytes are dropped as they are (composite first to keep
// the look). The file is replaced only when complete.
bool EncodeFrames(const std::vector<PixelView>& frames, const std::vector<int>& delaysMs, bool alpha, FileFormat format,
                  const SaveOptions& options, const std::string& path);

// "libvips 8.14.1".
std::string VipsVersionText();

}  // namespace qfhost

#endif
