/*
 * Turns qfhost pictures into what the page is shown. DescribePicture builds a JSON description,
 * walking the layer tree recursively and listing each animation frame's time. MakeImageMessage
 * moves an image's pixels behind a 32-byte little-endian header. Before that it halves any image
 * above kMaxPreviewPixels through the alpha-weighted block average in ReduceImage. PreviewFactor
 * picks the preview's reduction from the page's zoom. LayerImage changes a layer's visibility,
 * opacity and position only long enough to flatten it alone, then sets them back.
 */
#include "host/studio/picture_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qfjs_studio {

namespace {

picojson::value Number(std::int64_t n) {
    return picojson::value(n);
}

// Paths are dotted indices in the form LayerAt parses, so the first child of top-level layer 2
// gets "2.0". Width and height are given only for a layer that has a bitmap.
picojson::array DescribeLayers(const std::vector<qfhost::Layer*>& layers, const std::string& prefix) {
    picojson::array list;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const qfhost::Layer& layer = *layers[i];
        const std::string path = prefix + std::to_string(i);
        picojson::object o;
        o["path"] = picojson::value(path);
        o["name"] = picojson::value(layer.name());
        o["folder"] = picojson::value(layer.is_folder());
        o["hidden"] = picojson::value(layer.hidden());
        o["opacity"] = Number(layer.opacity());
        o["x"] = Number(layer.x());
        o["y"] = Number(layer.y());
        if (layer.bitmap()) {
            o["width"] = Number(layer.bitmap()->width());
            o["height"] = Number(layer.bitmap()->height());
        }
        o["children"] = picojson::value(DescribeLayers(layer.children(), path + "."));
        list.emplace_back(o);
    }
    return list;
}

// Milliseconds a frame is shown: its seconds fraction or its frame rate,
// whichever its time type says; 100 when the numbers give no time.
double FrameMilliseconds(const qfhost::AniFrame& frame) {
    // Example: time type 1 at 30/1 fps gives 1000 * 1 / 30 ≈ 33.3 ms, and any other type with 1/10
    // s gives 100 ms. A zero denominator or numerator leaves ms at 0, which falls back to 100.
    double ms = 0;
    if (frame.time_type() == 1) {
        if (frame.fps_numerator() > 0) ms = 1000.0 * frame.fps_denominator() / frame.fps_numerator();
    } else if (frame.sec_denominator() > 0) {
        ms = 1000.0 * frame.sec_numerator() / frame.sec_denominator();
    }
    return std::isfinite(ms) && ms > 0 ? ms : 100.0;
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    // Least significant byte first, the order the header promises: 0x01020304 is written as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

const qfhost::Layer* LayerAt(const qfhost::Picture& picture, const std::string& path) {
    const std::vector<qfhost::Layer*>* list = &picture.layers();
    const qfhost::Layer* layer = nullptr;
    std::size_t start = 0;
    // Each dot-separated part must be 1 to 6 digits. An empty path, a leading or trailing dot, or
    // two dots in a row give an empty part and so null.
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) {
            return nullptr;
        }
        // At most 6 digits, so the value is below 1000000 and stoul cannot overflow here.
        const std::size_t index = std::stoul(part);
        if (index >= list->size()) return nullptr;
        layer = (*list)[index];
        list = &layer->children();
        // The last part names the answer, even when that layer has children of its own.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return layer;
}

// ReduceImage with sums of type Sum: per block, the colour weighted by
// alpha, the alpha and the pixel count.
template <typename Sum>
qfhost::RgbaImage ReduceBy(const qfhost::RgbaImage& image, int factor) {
    // Rounded up so a partial edge block still gets a pixel: a width of 10 with factor 4 gives 3
    // columns, the last covering 2 pixels.
    const int width = (image.width + factor - 1) / factor;
    const int height = (image.height + factor - 1) / factor;
    qfhost::RgbaImage reduced(width, height, image.has_alpha);
    // Sums for one row of output pixels, four channels each. They are cleared for each output row
    // and gathered over the up to `factor` input rows it covers.
    std::vector<Sum> sums(static_cast<std::size_t>(width) * 4);
    for (int by = 0; by < height; ++by) {
        std::fill(sums.begin(), sums.end(), Sum{0});
        const int rowStart = by * factor;
        const int rowEnd = std::min(image.height, rowStart + factor);
        for (int y = rowStart; y < rowEnd; ++y) {
            const std::uint8_t* p = image.Row(y);
            Sum* s = sums.data();
            for (int bx = 0; bx < width; ++bx, s += 4) {
                const int columns = std::min(factor, image.width - bx * factor);
                Sum r = 0;
                Sum g = 0;
                Sum b = 0;
                Sum a = 0;
                for (int i = 0; i < columns; ++i, p += 4) {
                    // Weighting by alpha keeps a transparent pixel's colour out: opaque red beside
                    // transparent green averages to red, not brown.
                    const Sum alpha = p[3];
                    r += p[0] * alpha;
                    g += p[1] * alpha;
                    b += p[2] * alpha;
                    a += alpha;
                }
                s[0] += r;
                s[1] += g;
                s[2] += b;
                s[3] += a;
            }
        }
        std::uint8_t* out = reduced.Row(by);
        // Input rows in this block: `factor`, except in a bottom block that may be shorter.
        const Sum rows = static_cast<Sum>(rowEnd - rowStart);
        for (int bx = 0; bx < width; ++bx, out += 4) {
            const Sum* s = &sums[static_cast<std::size_t>(bx) * 4];
            if (s[3] == 0) continue;  // transparent black
            // The real pixel count of this block, so edge blocks are not darkened by pixels they
            // do not have.
            const Sum count = rows * static_cast<Sum>(std::min(factor, image.width - bx * factor));
            // Colour is the weighted sum over the total alpha, rounded by adding half the divisor.
            // Alpha is the plain mean: a 2x2 block with alphas 255, 255, 0, 0 gives (510 + 2) / 4
            // = 128.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((s[c] + s[3] / 2) / s[3]);
            out[3] = static_cast<std::uint8_t>((s[3] + count / 2) / count);
        }
    }
    return reduced;
}

}  // namespace

picojson::object DescribePicture(const qfhost::Picture& picture) {
    picojson::object o;
    o["type"] = picojson::value(qfhost::PictureTypeName(picture.type()));
    const qfhost::Bitmap* bitmap = picture.bitmap();
    // Size from the bitmap when there is one, else from the canvas.
    const int width = bitmap ? bitmap->width() : picture.canvas_width();
    const int height = bitmap ? bitmap->height() : picture.canvas_height();
    o["width"] = Number(width);
    o["height"] = Number(height);
    o["pixelType"] = picojson::value(picture.PixelType());
    if (picture.type() == qfhost::PictureType::kLayer) {
        o["layers"] = picojson::value(DescribeLayers(picture.layers(), ""));
    }
    if (picture.type() == qfhost::PictureType::kAnimation) {
        picojson::array frames;
        for (const qfhost::AniFrame* frame : picture.frames()) {
            picojson::object f;
            f["ms"] = picojson::value(FrameMilliseconds(*frame));
            frames.emplace_back(f);
        }
        o["frames"] = picojson::value(frames);
        o["currentFrame"] = Number(picture.current_frame_index());
    }
    return o;
}

int PreviewFactor(double scale) {
    // A preview up to a quarter larger on screen than its pixels still
    // looks like the picture; the full one replaces it moments later.
    if (!(scale > 0)) return 1;
    // Doubles while the preview would be shown at most 1.25 screen pixels per pixel. At scale 0.3:
    // 2*1*0.3 = 0.6 gives 2, 2*2*0.3 = 1.2 gives 4, and 2.4 stops there. Any scale of 0.625 or
    // more keeps 1.
    int factor = 1;
    while (factor < 1024 && 2.0 * factor * scale <= 1.25) factor *= 2;
    return factor;
}

qfhost::RgbaImage ReduceImage(const qfhost::RgbaImage& image, int factor) {
    // Factor 1 or an empty image gives the image back unreduced.
    if (factor <= 1 || image.empty()) return image;
    // 32-bit sums hold a block of up to 64 x 64 pixels (64 * 64 * 255 * 255
    // < 2^32) and keep the loop fast: the preview is on the way from the run
    // to the screen.
    return factor <= 64 ? ReduceBy<std::uint32_t>(image, factor) : ReduceBy<std::uint64_t>(image, factor);
}

ImageMessage MakeImageMessage(ImageKind kind, std::uint64_t runId, std::int32_t tag, qfhost::RgbaImage image,
                              int fullWidth, int fullHeight) {
    // A missing full size means the image is the whole picture, so its own size is reported.
    if (fullWidth <= 0 || fullHeight <= 0) {
        fullWidth = image.empty() ? 0 : image.width;
        fullHeight = image.empty() ? 0 : image.height;
    }
    // Halved per dimension until the pixel count fits: 8192 x 8192 needs factor 2, since 4096 x
    // 4096 equals the limit and is not above it.
    int factor = 1;
    while (static_cast<std::int64_t>(image.width / factor) * (image.height / factor) > kMaxPreviewPixels) factor *= 2;
    if (factor > 1) image = ReduceImage(image, factor);
    ImageMessage message;
    const int width = image.empty() ? 0 : image.width;
    const int height = image.empty() ? 0 : image.height;
    std::memcpy(message.header.data(), "QFPX", 4);
    PutU32(message.header.data() + 4, static_cast<std::uint32_t>(kind));
    // Only the low 32 bits of the 64-bit run id fit the field.
    PutU32(message.header.data() + 8, static_cast<std::uint32_t>(runId));
    PutU32(message.header.data() + 12, static_cast<std::uint32_t>(tag));
    PutU32(message.header.data() + 16, static_cast<std::uint32_t>(width));
    PutU32(message.header.data() + 20, static_cast<std::uint32_t>(height));
    PutU32(message.header.data() + 24, static_cast<std::uint32_t>(fullWidth));
    PutU32(message.header.data() + 28, static_cast<std::uint32_t>(fullHeight));
    // The pixels are moved out of the by-value image. An empty image leaves them empty, so the
    // message is the header alone.
    if (width > 0 && height > 0) message.pixels = std::move(image.pixels);
    return message;
}

bool LayerImage(const qfhost::Picture& picture, const std::string& path, qfhost::RgbaImage* image) {
    const qfhost::Layer* found = LayerAt(picture, path);
    if (!found) return false;
    // The layer's own settings are changed below and put back before returning, so the picture is
    // edited while the call lasts.
    auto* layer = const_cast<qfhost::Layer*>(found);
    // Shown alone as its pixels are, so also when hidden and at full
    // opacity: both are restored at once.
    const bool hidden = layer->hidden();
    const int opacity = layer->opacity();
    layer->set_hidden(false);
    layer->set_opacity(100);
    // A child is drawn where its folders put it.
    int x = 0;
    int y = 0;
    for (const qfhost::Layer* parent = layer->parent(); parent; parent = parent->parent()) {
        x += parent->x();
        y += parent->y();
    }
    const int savedX = layer->x();
    const int savedY = layer->y();
    layer->set_position(savedX + x, savedY + y);
    *image = qfhost::FlattenLayers({layer}, picture.canvas_width(), picture.canvas_height());
    // Set back in the reverse order of the changes, so the layer returns to its earlier state.
    layer->set_position(savedX, savedY);
    layer->set_opacity(opacity);
    layer->set_hidden(hidden);
    return true;
}

}  // namespace qfjs_studio
