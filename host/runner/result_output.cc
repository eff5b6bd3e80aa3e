#include "host/runner/result_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qfjs_runner {

namespace {

using Kind = OutputOutcome::Kind;

ResultPicture Version8Picture(const picojson::value& address, qfhost::Factory& factory) {
    const void* pointer = nullptr;
    qfhost::Picture* picture = nullptr;
    if (address.is<std::string>() && qfhost::ParsePointerString(address.get<std::string>(), &pointer)) {
        picture = qfhost::AsPicture(factory.GetPicture(pointer));
    }
    if (!picture) return {nullptr, false, "the script left no picture in ResultPicture"};
    return {picture, false, std::string()};
}

ResultPicture Version7Picture(const picojson::value& result, qfhost::Factory& factory, qfhost::Picture& source) {
    std::vector<qfhost::V7LayerView> layers;
    if (!qfhost::ParseV7ResultLayers(result, &layers)) {
        return {nullptr, false, "the script engine reported unreadable result layers"};
    }
    std::int64_t width = 0;
    std::int64_t height = 0;
    for (const qfhost::V7LayerView& layer : layers) {
        if (layer.hidden || !layer.image) continue;
        const std::int64_t w = layer.image->bmiHeader.biWidth;
        const std::int64_t h = std::llabs(static_cast<long long>(layer.image->bmiHeader.biHeight));
        width = std::max(width, layer.x + w);
        height = std::max(height, layer.y + h);
    }
    if (width <= 0 || height <= 0) return {&source, true, std::string()};
    if (width > qfhost::kMaxSide || height > qfhost::kMaxSide || width * height > qfhost::kMaxArea) {
        return {nullptr, false,
                "the result layers reach beyond the largest picture (" + std::to_string(width) + " x " +
                    std::to_string(height) + ")"};
    }
    qfhost::Bitmap* bitmap = qfhost::V7ResultBitmap(factory, layers, static_cast<int>(width), static_cast<int>(height));
    qfhost::Picture* picture = bitmap ? factory.NewSinglePicture(bitmap) : nullptr;
    if (!picture) return {nullptr, false, "not enough memory for the result picture"};
    return {picture, false, std::string()};
}

}  // namespace

bool HasPixels(const qfhost::Picture& picture) {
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

ResultPicture FindResultPicture(const picojson::value& result, qfhost::Factory& factory, qfhost::Picture& source) {
    if (result.contains("V8ResultPicture")) return Version8Picture(result.get("V8ResultPicture"), factory);
    return Version7Picture(result, factory, source);
}

OutputOutcome WriteResultPicture(const picojson::value& result, qfhost::Factory& factory, qfhost::Picture& source,
                                 const std::string& path, const std::string& saveOptions) {
    const ResultPicture found = FindResultPicture(result, factory, source);
    if (!found.picture) return {Kind::kNoPicture, found.message + "; nothing was written"};
    if (!HasPixels(*found.picture)) return {Kind::kNoPicture, "the result picture has no pixels to write"};
    if (!factory.WritePicture(found.picture, path, saveOptions)) {
        return {Kind::kWriteFailed, "cannot write the picture " + path};
    }
    if (!found.sourceUnchanged) return {Kind::kWritten, std::string()};
    return {Kind::kWritten,
            "qfjs: the script made no visible result layer; " + path + " is the source picture unchanged"};
}

}  // namespace qfjs_runner
