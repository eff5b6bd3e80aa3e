/*
 * Paints images with source-over blending at a percent opacity. BlendOver is the per-pixel rule,
 * CompositeImage paints one RGBA image onto a canvas clipped to the canvas bounds, and DrawLayers
 * walks a layer tree onto a canvas. FlattenLayers and FlattenPicture turn a picture into one RGBA
 * image, and OverBackground flattens an image onto an opaque colour.
 */
#include "host/lib/compositing.h"

#include <algorithm>
#include <cstdint>

#include "host/lib/ani_frame.h"
#include "host/lib/bitmap.h"
#include "host/lib/layer.h"
#include "host/lib/picture.h"

namespace qfhost {

namespace {

// The overlap of an image placed at (x, y) with the canvas, in image
// coordinates [x0, x1) x [y0, y1); computed in 64 bits so far-off positions
// cannot overflow.
struct Overlap {
    long long x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Example: a 10-wide image at x = -3 on an 8-wide canvas gives x0 = 3 and x1 = min(10, 11) = 10,
// so image columns 3..9 land on canvas columns 0..6. At x >= canvasWidth, x1 <= 0 <= x0 and the
// overlap is empty.
Overlap OverlapOf(int canvasWidth, int canvasHeight, int width, int height, long long x, long long y) {
    return Overlap{std::max(0LL, -x), std::max(0LL, -y), std::min<long long>(width, canvasWidth - x),
                   std::min<long long>(height, canvasHeight - y)};
}

// Layers are drawn in vector order, so later layers cover earlier ones. The offsets add up the
// positions of the enclosing folders, and a hidden folder skips its whole subtree.
void DrawLayers(RgbaImage& canvas, const std::vector<Layer*>& layers, long long offsetX, long long offsetY) {
    for (const Layer* layer : layers) {
        if (layer->hidden()) continue;
        const long long x = offsetX + layer->x();
        const long long y = offsetY + layer->y();
        if (layer->is_folder()) {
            if (layer->children().empty() || layer->opacity() == 0) continue;
            // A folder is drawn as a group: its children are composited
            // together first, then the group with the folder's opacity.
            RgbaImage group(canvas.width, canvas.height, true);
            DrawLayers(group, layer->children(), x, y);
            CompositeImage(canvas, group, 0, 0, layer->opacity());
            continue;
        }
        const Bitmap* bitmap = layer->bitmap();
        if (!bitmap || layer->opacity() == 0) continue;
        const Overlap o = OverlapOf(canvas.width, canvas.height, bitmap->width(), bitmap->height(), x, y);
        if (o.empty()) continue;
        const int opacity = layer->opacity();
        for (long long sy = o.y0; sy < o.y1; ++sy) {
            std::uint8_t* row = canvas.Row(static_cast<int>(sy + y));
            for (long long sx = o.x0; sx < o.x1; ++sx) {
                std::uint8_t* d = row + (sx + x) * 4;
                // Each source pixel comes from PixelColor, with the palette resolved and alpha 255
                // when the bitmap has no alpha.
                const Rgba out = BlendOver(Rgba{d[0], d[1], d[2], d[3]},
                                           bitmap->PixelColor(static_cast<int>(sx), static_cast<int>(sy)), opacity);
                d[0] = out.r;
                d[1] = out.g;
                d[2] = out.b;
                d[3] = out.a;
            }
        }
    }
}

}  // namespace

Rgba BlendOver(Rgba dst, Rgba src, int opacityPercent) {
    // Exact in integers: with S = source alpha x opacity (0..255 x 0..100),
    // sa = S / 25500 and da = D / 255, the formula's terms share the
    // denominator 255 x 25500, so both weights below are whole numbers and
    // only the final quotients are rounded (halves up).
    const std::int64_t s = static_cast<std::int64_t>(src.a) * std::clamp(opacityPercent, 0, 100);
    // An opaque source at 100% opacity replaces the destination outright. Example of the general
    // case: source alpha 255 at 50% gives s = 12750, and on an opaque destination both weights are
    // 3251250, so red 200 over red 100 gives 150 and alpha 255.
    if (s == 25500) return Rgba{src.r, src.g, src.b, 255};
    const std::int64_t sourceWeight = 255 * s;
    const std::int64_t targetWeight = static_cast<std::int64_t>(dst.a) * (25500 - s);
    const std::int64_t total = sourceWeight + targetWeight;  // out alpha x 255 x 25500
    // Only when both weights are zero, as when a fully transparent source meets a transparent
    // destination, is the result transparent black.
    if (total == 0) return Rgba{};
    const auto mix = [&](std::uint8_t source, std::uint8_t target) {
        const std::int64_t numerator = source * sourceWeight + target * targetWeight;
        // (2n + t) / (2t) is n / t rounded with halves up.
        return static_cast<std::uint8_t>((2 * numerator + total) / (2 * total));
    };
    return Rgba{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b),
                static_cast<std::uint8_t>((2 * total + 25500) / (2 * 25500))};
}

void CompositeImage(RgbaImage& canvas, const RgbaImage& image, int x, int y, int opacityPercent) {
    const Overlap o = OverlapOf(canvas.width, canvas.height, image.width, image.height, x, y);
    // Nothing is drawn when the image lies wholly off the canvas or the canvas has no pixels.
    if (o.empty() || canvas.empty()) return;
    const int opacity = std::clamp(opacityPercent, 0, 100);
    for (long long sy = o.y0; sy < o.y1; ++sy) {
        const std::uint8_t* src = image.Row(static_cast<int>(sy));
        std::uint8_t* dst = canvas.Row(static_cast<int>(sy + y));
        for (long long sx = o.x0; sx < o.x1; ++sx) {
            const std::uint8_t* s = src + sx * 4;
            std::uint8_t* d = dst + (sx + x) * 4;
            const Rgba out = BlendOver(Rgba{d[0], d[1], d[2], d[3]}, Rgba{s[0], s[1], s[2], s[3]}, opacity);
            d[0] = out.r;
            d[1] = out.g;
            d[2] = out.b;
            d[3] = out.a;
        }
    }
}

void CompositeBitmap(RgbaImage& canvas, const Bitmap& bitmap, int x, int y, int opacityPercent) {
    // The whole bitmap is converted to RGBA first, even when only part of it overlaps the canvas.
    CompositeImage(canvas, bitmap.ToRgba(), x, y, opacityPercent);
}

RgbaImage FlattenLayers(const std::vector<Layer*>& layers, int width, int height) {
    RgbaImage canvas(width, height, true);
    if (!canvas.empty()) DrawLayers(canvas, layers, 0, 0);
    // has_alpha reflects the drawn result, so a canvas covered fully by opaque layers reports no
    // alpha.
    canvas.has_alpha = canvas.AnyTransparent();
    return canvas;
}

RgbaImage FlattenPicture(const Picture& picture, int frame) {
    switch (picture.type()) {
        // A single picture gives its bitmap's pixels unchanged, or an empty image when it has no
        // bitmap.
        case PictureType::kSingle: return picture.bitmap() ? picture.bitmap()->ToRgba() : RgbaImage();
        case PictureType::kLayer:
            if (!ValidSize(picture.canvas_width(), picture.canvas_height())) return RgbaImage();
            return FlattenLayers(picture.layers(), picture.canvas_width(), picture.canvas_height());
        case PictureType::kAnimation: {
            const std::vector<AniFrame*>& frames = picture.frames();
            const AniFrame* chosen = nullptr;
            // A negative frame selects the picture's current frame; an index past the last frame
            // gives an empty image.
            if (frame < 0) {
                chosen = picture.CurrentFrame();
            } else if (frame < static_cast<int>(frames.size())) {
                chosen = frames[static_cast<std::size_t>(frame)];
            }
            if (!chosen || !chosen->bitmap()) return RgbaImage();
            const Bitmap& bitmap = *chosen->bitmap();
            int width = picture.canvas_width(), height = picture.canvas_height();
            // Without a valid canvas size, the frame's own bitmap size is used. The bitmap is
            // always drawn at the origin.
            if (!ValidSize(width, height)) {
                width = bitmap.width();
                height = bitmap.height();
            }
            RgbaImage canvas(width, height, true);
            CompositeBitmap(canvas, bitmap, 0, 0, 100);
            // has_alpha follows the bitmap's format, not whether any pixel is transparent.
            canvas.has_alpha = bitmap.has_alpha();
            return canvas;
        }
    }
    return RgbaImage();
}

RgbaImage OverBackground(const RgbaImage& image, Rgba background) {
    RgbaImage out(image.width, image.height, false);
    // The background is forced opaque, so every output pixel is opaque and the result is created
    // without alpha.
    const Rgba base{background.r, background.g, background.b, 255};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) out.Set(x, y, BlendOver(base, image.At(x, y), 100));
    }
    return out;
}

}  // namespace qfhost
