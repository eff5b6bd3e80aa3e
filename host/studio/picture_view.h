// What the page is shown of a picture: a description (type, size, layer
// tree, frames) as JSON, and images as binary WebSocket messages.
//
// An image message is a 32-byte header followed by the RGBA bytes (rows top
// to bottom, straight alpha, as a canvas's ImageData), all numbers
// little-endian 32-bit:
//   0 "QFPX"  4 kind  8 run id  12 tag (frame index, or the page's
//   number for a layer request)  16 width  20 height  24 the picture's
//   full width  28 its full height
// Pictures larger than kMaxPreviewPixels are sent scaled down, so a huge
// picture costs the page a bounded amount of memory. While the page shows a
// result zoomed out, the run's result goes first as a preview scaled down to
// about the size shown (fewer bytes for the browser to take in while the
// author waits), and the full picture follows when the page asks for it.
#ifndef QFJS_HOST_STUDIO_PICTURE_VIEW_H
#define QFJS_HOST_STUDIO_PICTURE_VIEW_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <picojson.h>

#include "host/lib/qfhost.h"

namespace qfjs_studio {

enum class ImageKind : std::uint32_t { kSource = 0, kResult = 1, kFrame = 2, kLayer = 3 };

constexpr std::int64_t kMaxPreviewPixels = std::int64_t{4096} * 4096;
constexpr std::size_t kImageHeaderBytes = 32;

// "type", "width", "height", "pixelType"; for a layered picture "layers"
// (each with "path", "name", "folder", "hidden", "opacity", "x", "y" and
// "children"), for an animation "frames" (each with its time in "ms") and
// "currentFrame".
picojson::object DescribePicture(const qfhost::Picture& picture);

// An image message: the header and the pixels, which the socket sends as
// one message without copying them once more (a preview of a megapixel
// picture is 4 MB, and the page waits for it while the author types).
struct ImageMessage {
    std::array<std::uint8_t, kImageHeaderBytes> header{};
    std::vector<std::uint8_t> pixels;
};

// The message of `image`, whose pixels it takes (scaled down when the
// image is too large). The header gives the size of `fullWidth` x
// `fullHeight` as the picture's size when the image is a reduced copy.
ImageMessage MakeImageMessage(ImageKind kind, std::uint64_t runId, std::int32_t tag, qfhost::RgbaImage image,
                              int fullWidth = 0, int fullHeight = 0);

// The power of two by which a picture shown at `scale` screen pixels per
// picture pixel can be reduced and still fill the screen (a little
// enlarged at most): 1 when it cannot.
int PreviewFactor(double scale);

// `image` reduced by `factor` in both directions, each pixel the average of
// the factor x factor pixels it covers (by their alpha, so transparent
// pixels add no colour); the blocks at the right and bottom edges may be
// smaller.
qfhost::RgbaImage ReduceImage(const qfhost::RgbaImage& image, int factor);

// The layer at `path` ("2" the third top-level layer, "2.0" its first
// child) drawn alone on the picture's canvas as its pixels are (even when
// it is hidden, at full opacity); false when there is no such layer.
bool LayerImage(const qfhost::Picture& picture, const std::string& path, qfhost::RgbaImage* image);

}  // namespace qfjs_studio

#endif
