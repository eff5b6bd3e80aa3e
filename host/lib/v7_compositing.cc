/*
 * Turns the "V7ResultLayers" list of a parsed version 7 result into V7LayerView records, and those
 * into one picture. ParseV7ResultLayers checks each element strictly and turns the "Image" and
 * "Alpha" decimal strings into DIB addresses with ParsePointerString. CompositeV7Layers converts
 * each visible layer with DibToRgba and draws it with CompositeImage. V7ResultBitmap chooses
 * between one index-colour layer as it is and that composite. The addresses are used as parsed, so
 * the DIBs they name must still exist when the layers are drawn.
 */
#include "host/lib/v7_compositing.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "host/lib/compositing.h"
#include "host/lib/dib_convert.h"
#include "host/lib/factory.h"

namespace qfhost {

namespace {

// A 32-bit integer member; absent leaves `out` alone, anything else that is
// not an integral number in range fails.
bool ReadInt(const picojson::object& o, const char* key, int* out) {
    const auto it = o.find(key);
    if (it == o.end()) return true;
    if (!it->second.is<double>()) return false;
    const double v = it->second.get<double>();
    // The negated range test also rejects NaN; 2.5 fails the floor test and 2147483648.0 fails the
    // range test.
    if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::floor(v)) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParsePointerString(const std::string& text, const void** pointer) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // A sign is refused here, although strtoull would accept "-1" and wrap it. Parsing ends at the
    // first non-digit, so "123 x" gives 123.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    // strtoull sets errno only on failure, so errno is cleared first; ERANGE means the number
    // exceeds unsigned long long.
    errno = 0;
    const unsigned long long value = std::strtoull(p, nullptr, 10);
    if (errno == ERANGE) return false;
    *pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value));
    return true;
}

bool ParseV7ResultLayers(const picojson::value& result, std::vector<V7LayerView>* layers) {
    // Cleared first, but on failure the elements parsed before the bad one stay in *layers.
    layers->clear();
    if (!result.is<picojson::object>()) return false;
    const picojson::object& root = result.get<picojson::object>();
    const auto list = root.find("V7ResultLayers");
    if (list == root.end() || !list->second.is<picojson::array>()) return false;
    for (const picojson::value& element : list->second.get<picojson::array>()) {
        if (!element.is<picojson::object>()) return false;
        const picojson::object& o = element.get<picojson::object>();
        V7LayerView view;
        const auto image = o.find("Image");
        // ReadInt accepts an absent key, so the explicit lookup is what makes "Index" required.
        if (o.find("Index") == o.end() || !ReadInt(o, "Index", &view.index)) return false;
        if (image == o.end() || !image->second.is<std::string>()) return false;
        const void* pointer = nullptr;
        if (!ParsePointerString(image->second.get<std::string>(), &pointer)) return false;
        view.image = static_cast<const BITMAPINFO*>(pointer);
        if (const auto alpha = o.find("Alpha"); alpha != o.end()) {
            if (!alpha->second.is<std::string>() || !ParsePointerString(alpha->second.get<std::string>(), &pointer)) {
                return false;
            }
            view.alpha = static_cast<const BITMAPINFO*>(pointer);
        }
        if (const auto name = o.find("Name"); name != o.end()) {
            if (!name->second.is<std::string>()) return false;
            view.name = name->second.get<std::string>();
        }
        if (!ReadInt(o, "PosX", &view.x) || !ReadInt(o, "PosY", &view.y)) return false;
        if (const auto hidden = o.find("Hidden"); hidden != o.end()) {
            if (!hidden->second.is<bool>()) return false;
            view.hidden = hidden->second.get<bool>();
        }
        if (const auto opacity = o.find("Opacity"); opacity != o.end()) {
            if (!opacity->second.is<double>()) return false;
            const double v = opacity->second.get<double>();
            // Opacity must lie in the unsigned range; fractions are truncated, so 50.7 becomes 50.
            if (!(v >= 0 && v <= 4294967295.0)) return false;
            view.opacity = static_cast<unsigned>(v);
        }
        layers->push_back(std::move(view));
    }
    return true;
}

RgbaImage CompositeV7Layers(const std::vector<V7LayerView>& layers, int width, int height) {
    RgbaImage canvas(width, height, true);
    // A canvas of zero size skips every layer, so no DIB is read.
    if (canvas.empty()) return canvas;
    for (const V7LayerView& layer : layers) {
        if (layer.hidden || !layer.image) continue;
        RgbaImage pixels;
        if (!DibToRgba(layer.image, layer.alpha, &pixels)) continue;
        // Opacity above 100 is drawn as 100. Layers are drawn in list order, each over the ones
        // before it.
        CompositeImage(canvas, pixels, layer.x, layer.y, static_cast<int>(std::min(layer.opacity, 100u)));
    }
    canvas.has_alpha = canvas.AnyTransparent();
    return canvas;
}

Bitmap* V7ResultBitmap(Factory& factory, const std::vector<V7LayerView>& layers, int width, int height) {
    const V7LayerView* only = nullptr;
    int visible = 0;
    for (const V7LayerView& layer : layers) {
        if (layer.hidden || !layer.image) continue;
        ++visible;
        only = &layer;
    }
    // Hidden layers do not count, so one shown layer among hidden ones still qualifies. The height
    // test takes the absolute value, so top-down DIBs with a negative biHeight match too. If
    // DibToBitmap fails, the composite is used instead.
    if (visible == 1 && only->x == 0 && only->y == 0 && only->opacity >= 100 &&
        only->image->bmiHeader.biBitCount <= 8 && only->image->bmiHeader.biWidth == width &&
        std::llabs(static_cast<long long>(only->image->bmiHeader.biHeight)) == height) {
        if (Bitmap* index = DibToBitmap(factory, only->image, only->alpha)) return index;
    }
    return factory.NewBitmapFromRgba(CompositeV7Layers(layers, width, height));
}

}  // namespace qfhost
