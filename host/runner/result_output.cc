/*
 * Writes a run's result picture to a file. A V8ResultPicture key in the result picks the version 8
 * path, which resolves the named picture through the factory. Otherwise the version 7 path
 * composes the result layers into a new bitmap. Both end in Write, which refuses a missing or
 * empty picture and maps the factory's write result to an OutputOutcome kind with its message.
 */
#include "host/runner/result_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qfjs_runner {

namespace {

using Kind = OutputOutcome::Kind;

// True when the picture has something to draw: a bitmap, a canvas, a frame.
bool HasPixels(const qfhost::Picture& picture) {
    // A layer picture counts by its canvas size alone, and an animation by the bitmap of its
    // current frame; any other type falls through to false.
    switch (picture.type()) {
        case qfhost::PictureType::kSingle: return picture.bitmap() != nullptr;
        case qfhost::PictureType::kLayer: return qfhost::ValidSize(picture.canvas_width(), picture.canvas_height());
        case qfhost::PictureType::kAnimation: {
            const qfhost::AniFrame* frame = picture.CurrentFrame();
            return frame && frame->bitmap();
        }
    }
    return false;
}

OutputOutcome Write(qfhost::Factory& factory, qfhost::Picture* picture, const std::string& path,
                    const std::string& saveOptions, std::string note) {
    // A null picture, such as a failed NewSinglePicture, ends here as kNoPicture rather than
    // reaching the factory.
    if (!picture || !HasPixels(*picture)) return {Kind::kNoPicture, "the result picture has no pixels to write"};
    if (!factory.WritePicture(picture, path, saveOptions)) {
        return {Kind::kWriteFailed, "cannot write the picture " + path};
    }
    return {Kind::kWritten, std::move(note)};
}

OutputOutcome WriteVersion8(const picojson::value& address, qfhost::Factory& factory, const std::string& path,
                            const std::string& saveOptions) {
    const void* pointer = nullptr;
    qfhost::Picture* picture = nullptr;
    // A value that is not a string, does not parse as a pointer, or names no picture of the
    // factory leaves picture null.
    if (address.is<std::string>() && qfhost::ParsePointerString(address.get<std::string>(), &pointer)) {
        picture = qfhost::AsPicture(factory.GetPicture(pointer));
    }
    if (!picture) return {Kind::kNoPicture, "the script left no picture in ResultPicture; nothing was written"};
    return Write(factory, picture, path, saveOptions, std::string());
}

OutputOutcome WriteVersion7(const picojson::value& result, qfhost::Factory& factory, qfhost::Picture& source,
                            const std::string& path, const std::string& saveOptions) {
    std::vector<qfhost::V7LayerView> layers;
    if (!qfhost::ParseV7ResultLayers(result, &layers)) {
        return {Kind::kNoPicture, "the script engine reported unreadable result layers; nothing was written"};
    }
    // The canvas is the bounding box, counted from (0, 0), of the visible layers that have an
    // image: a layer at x 10 that is 100 wide and one at x 0 that is 50 wide give a width of 110.
    // 64-bit values keep x + w and width * height from overflowing before the limit check.
    std::int64_t width = 0;
    std::int64_t height = 0;
    for (const qfhost::V7LayerView& layer : layers) {
        if (layer.hidden || !layer.image) continue;
        const std::int64_t w = layer.image->bmiHeader.biWidth;
        // biHeight is negative for a top-down bitmap, so its absolute value is the height.
        const std::int64_t h = std::llabs(static_cast<long long>(layer.image->bmiHeader.biHeight));
        width = std::max(width, layer.x + w);
        height = std::max(height, layer.y + h);
    }
    if (width <= 0 || height <= 0) {
        return Write(factory, &source, path, saveOptions,
                     "qfjs: the script made no visible result layer; " + path + " is the source picture unchanged");
    }
    if (width > qfhost::kMaxSide || height > qfhost::kMaxSide || width * height > qfhost::kMaxArea) {
        return {Kind::kNoPicture, "the result layers reach beyond the largest picture (" + std::to_string(width) +
                                      " x " + std::to_string(height) + "); nothing was written"};
    }
    qfhost::Bitmap* bitmap = qfhost::V7ResultBitmap(factory, layers, static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) return {Kind::kNoPicture, "not enough memory for the result picture; nothing was written"};
    return Write(factory, factory.NewSinglePicture(bitmap), path, saveOptions, std::string());
}

}  // namespace

OutputOutcome WriteResultPicture(const picojson::value& result, qfhost::Factory& factory, qfhost::Picture& source,
                                 const std::string& path, const std::string& saveOptions) {
    if (result.contains("V8ResultPicture")) {
        return WriteVersion8(result.get("V8ResultPicture"), factory, path, saveOptions);
    }
    return WriteVersion7(result, factory, source, path, saveOptions);
}

}  // namespace qfjs_runner
