// The version 7 "Image" class: the script's one entry point ("Image"), with
// the picture's file name, the host's name, the input layer count and the
// three methods that hand out Layer objects.
//
// Input layers come from the host through the request's callbacks: a picture
// without layers ("SourcePicture"."Type" "SINGLE") through "GetV7Bitmap",
// each layer of "V7Layers" through "GetV7LayerData". Their bitmaps stay the
// host's. A layer is fetched into local values first and only given to a
// record once the host has delivered an image, so a failed fetch (missing or
// mistyped request members, a callback pointer of 0, a callback that stores
// no image or one the members cannot address) returns null and leaves no
// record behind that a Layer member or the result could dereference.
//
// Internal field: 0 the filter context.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/host_call.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"
#include "engine/context/filter_context.h"
#include "engine/context/pointer_text.h"
#include "libzkimg/core/src/dib.h"
#include "model/model_v7/classes_v7.h"
#include "model/model_v7/engine_blocks.h"

namespace qfjsbinding {

namespace {

enum ImageMember : int { kFileName, kHostName, kLayerCount, kActiveLayer };

constexpr const char* kHostNameText = "Velmor QuillFrame 8";

// CreateOutLayer's limits: each side up to 30000 pixels and an area below
// 99,980,002 pixels (9999 x 9999 is the largest square).
constexpr std::int32_t kMaxSide = 30000;
constexpr std::int64_t kAreaLimit = 99980002;

// What the host delivered for one input layer. `layered` marks a layer of
// "V7Layers", whose name, position, visibility and opacity come with it.
struct FetchedLayer {
    bool layered = false;
    std::optional<std::string> name;
    int x = 0;
    int y = 0;
    bool hidden = false;
    unsigned opacity = 100;
    BITMAPINFO* image = nullptr;
    BITMAPINFO* alpha = nullptr;
};

const picojson::value* Member(const picojson::object* object, const char* key) {
    if (!object) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

// A pointer string as the host writes it; null when it does not parse.
const void* HandleOf(const std::string& text) {
    const void* handle = nullptr;
    if (!str2ptr(text, &handle)) return nullptr;
    return handle;
}

// Only index 0 without "V7Layers"; otherwise an index of the list.
bool IsInputIndex(const TJSFilterContext* context, std::int32_t index) {
    if (!context->v7LayerHandles) return index == 0;
    return index >= 0 && static_cast<std::size_t>(index) < context->v7LayerHandles->size();
}

// A host bitmap the members can address without ever leaving it: the 40-byte
// header the layout describes, a positive width and height (rows stored
// bottom-up), and one of the bit counts the members handle (8-bit index or
// 24-bit direct colour; an alpha plane is 8-bit). Packed 1- and 4-bit
// pixels, 16 or 32 bits, or a larger header would make them read and write
// past the host's rows.
bool UsableHostBitmap(const BITMAPINFO* dib, bool alphaPlane) {
    const BITMAPINFOHEADER& header = dib->bmiHeader;
    const bool depth = header.biBitCount == 8 || (!alphaPlane && header.biBitCount == 24);
    return header.biSize == sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight > 0 && depth &&
           zkiDIBWidthBytes(dib) > 0;
}

// Asks the host for input layer `index` (already checked). False when the
// request or the host gives nothing usable.
bool FetchInputLayer(const TJSFilterContext* context, std::int32_t index, FetchedLayer* out) {
    const picojson::value* type = Member(context->sourcePictureInfo, "Type");
    if (!type || !type->is<std::string>()) return false;
    void* image = nullptr;
    void* alpha = nullptr;

    if (type->get<std::string>() == "SINGLE") {
        // The picture has no layers: every valid index fetches the picture.
        const picojson::value* bitmap = Member(context->sourcePictureInfo, "Bitmap");
        if (!bitmap || !bitmap->is<picojson::object>()) return false;
        const picojson::value* handle = Member(&bitmap->get<picojson::object>(), "Handle");
        if (!handle || !handle->is<std::string>() || !context->getV7BitmapProc) return false;
        const void* bitmapHandle = HandleOf(handle->get<std::string>());
        // The callback's own boolean is not consulted; one that throws
        // delivered nothing.
        const bool answered = HostAnswer(false, [&] {
            context->getV7BitmapProc(context->hostData, bitmapHandle, &image, &alpha);
            return true;
        });
        if (!answered) return false;
        out->layered = false;
    } else {
        if (!context->v7LayerHandles) return false;
        const picojson::value& handle = (*context->v7LayerHandles)[static_cast<std::size_t>(index)];
        if (!handle.is<std::string>() || !context->getV7LayerDataProc) return false;
        const char* name = nullptr;
        const void* layerHandle = HandleOf(handle.get<std::string>());
        const bool answered = HostAnswer(false, [&] {
            context->getV7LayerDataProc(context->hostData, layerHandle, &name, &out->x, &out->y, &out->hidden,
                                        &out->opacity, &image, &alpha);
            return true;
        });
        if (!answered) return false;
        // The host's text is only valid until the callback has returned.
        if (name) out->name.emplace(name);
        out->layered = true;
    }
    out->image = static_cast<BITMAPINFO*>(image);
    out->alpha = static_cast<BITMAPINFO*>(alpha);
    // A bitmap that cannot be used is refused as a missing one is.
    return out->image != nullptr && UsableHostBitmap(out->image, false) &&
           (out->alpha == nullptr || UsableHostBitmap(out->alpha, true));
}

// A layer of "V7Layers" brings all its values (the name only when the host
// gave one); the picture of a "SINGLE" source brings only its bitmaps.
void Assign(const FetchedLayer& layer, TV7LayerData* record) {
    record->image = layer.image;
    record->alpha = layer.alpha;
    if (!layer.layered) return;
    if (layer.name) record->name = *layer.name;
    record->posX = layer.x;
    record->posY = layer.y;
    record->hidden = layer.hidden;
    record->opacity = layer.opacity;
}

void ReturnLayer(const FunctionCallbackInfo<Value>& info, TJSFilterContext* context, TV7LayerData* record) {
    Local<Object> layer;
    if (NewV7LayerObject(info.GetIsolate()->GetCurrentContext(), context, record, &layer)) {
        info.GetReturnValue().Set(layer);
    }
}

// A new blank image: black direct colour, or index colour whose 256 entries
// are black with reserved 255 (every pixel index 0).
OwnedBlock<BITMAPINFO> NewBlankImage(std::int32_t width, std::int32_t height, bool indexColor) {
    OwnedBlock<BITMAPINFO> image(zkiDIBAlloc(width, height, indexColor ? 8 : 24, 256));
    if (!image) return image;
    if (indexColor) {
        image->bmiHeader.biClrUsed = 256;
        RGBQUAD* table = zkiDIBPalette(image.get());
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{0, 0, 0, 255};
    } else {
        image->bmiHeader.biClrUsed = 0;
    }
    return image;
}

// A new alpha plane that starts fully opaque.
OwnedBlock<BITMAPINFO> NewOpaquePlane(std::int32_t width, std::int32_t height, bool indexColor) {
    OwnedBlock<BITMAPINFO> plane(zkiDIBAllocAlpha(width, height, indexColor ? 8 : 24));
    if (!plane) return plane;
    if (indexColor) {
        RGBQUAD* table = zkiDIBPalette(plane.get());
        for (int i = 0; i < 256; ++i) table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = 255;
    } else {
        std::memset(zkiDIBBits(plane.get()), 255, plane->bmiHeader.biSizeImage);
    }
    return plane;
}

}  // namespace

namespace provided_functions {
namespace {

void Image_GetMember(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    const TJSFilterContext* context = ContextOf(isolate);
    switch (static_cast<ImageMember>(MemberOf(info.Data()))) {
        case kFileName: {
            Local<String> text;
            if (js::NewString(isolate, context->fileName, &text)) info.GetReturnValue().Set(text);
            return;
        }
        case kHostName: info.GetReturnValue().Set(js::Name(isolate, kHostNameText)); return;
        case kLayerCount:
            info.GetReturnValue().Set(context->v7LayerHandles ? static_cast<double>(context->v7LayerHandles->size())
                                                              : 1.0);
            return;
        case kActiveLayer: info.GetReturnValue().Set(context->v7ActiveLayerIndex); return;
    }
}

void Image_GetInLayer(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    std::int32_t index;
    if (!Args(info, 1).Int32(&index).ok() || !IsInputIndex(context, index)) return;

    // Every call makes a new record, also for an index fetched before. It is
    // made before the host is asked, so no memory means no host call.
    std::unique_ptr<TV7LayerData> record;
    try {
        record = std::make_unique<TV7LayerData>();
        context->v7LayerDataList.reserve(context->v7LayerDataList.size() + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!ChargeV7Memory(context, sizeof(TV7LayerData))) return;
    record->context = context;

    FetchedLayer fetched;
    if (!FetchInputLayer(context, index, &fetched)) return;
    Assign(fetched, record.get());
    TV7LayerData* layer = record.get();
    context->v7LayerDataList.push_back(std::move(record));
    ReturnLayer(info, context, layer);
}

// Result layer `index` works directly on the host's bitmaps of input layer
// `index`.
void Image_CreateCopyLayer(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    std::int32_t index;
    if (!Args(info, 1).Int32(&index).ok() || !IsInputIndex(context, index)) return;

    FetchedLayer fetched;
    if (!FetchInputLayer(context, index, &fetched)) return;
    TV7LayerData& record = context->v7ResultLayers[index];
    record.context = context;
    Assign(fetched, &record);
    ReturnLayer(info, context, &record);
}

void Image_CreateOutLayer(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    const int count = info.Length();
    TJSFilterContext* context = ContextOf(info.GetIsolate());

    std::int32_t index;
    std::int32_t width;
    std::int32_t height;
    bool alpha = false;
    bool indexColor = false;
    Args args(info, 3);
    if (!args.Int32(&index).Int32(&width).Int32(&height).ok()) return;
    if (count >= 4) args.Bool(&alpha);
    if (count >= 5) args.Bool(&indexColor);
    if (count >= 6) {
        // Converted like every argument, but a new index-colour layer always
        // starts with 256 entries; PaletteEntryCount changes that.
        std::int32_t paletteCount;
        if (!args.Int32(&paletteCount).ok()) return;
    }

    if (index < 0) return;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return;
    if (std::int64_t{width} * height >= kAreaLimit) return;

    OwnedBlock<BITMAPINFO> image = NewBlankImage(width, height, indexColor);
    if (!image) return;
    OwnedBlock<BITMAPINFO> plane;
    if (alpha) {
        plane = NewOpaquePlane(width, height, indexColor);
        if (!plane) return;
    }

    // Everything that can fail comes before the record changes: blocks the
    // context does not take (no memory, no budget left) are released on the
    // way out, and an existing record keeps its bitmaps.
    BITMAPINFO* imageBlock = image.get();
    BITMAPINFO* planeBlock = plane.get();
    if (!AdoptBlocks(context, image, plane)) return;
    TV7LayerData& record = context->v7ResultLayers[index];
    record.context = context;
    if (record.name) record.name->clear();
    record.image = imageBlock;
    record.alpha = planeBlock;
    ReturnLayer(info, context, &record);
}

}  // namespace
}  // namespace provided_functions

Local<v8::FunctionTemplate> NewImageClass(Isolate* isolate) {
    using namespace provided_functions;
    static constexpr AccessorRow kAccessors[] = {
        ReadOnly<Image_GetMember>("FileName", kFileName),
        ReadOnly<Image_GetMember>("HostName", kHostName),
        ReadOnly<Image_GetMember>("LayerCount", kLayerCount),
        ReadOnly<Image_GetMember>("ActiveLayer", kActiveLayer),
    };
    static constexpr MethodRow kMethods[] = {
        Method<Image_GetInLayer>("GetInLayer"),
        Method<Image_CreateOutLayer>("CreateOutLayer"),
        Method<Image_CreateCopyLayer>("CreateCopyLayer"),
    };
    return BuildClass(isolate, {"Image", 1, kAccessors, kMethods});
}

bool NewImageObject(Local<v8::Context> context, TJSFilterContext* filter, Local<Object>* out) {
    Local<Object> image;
    if (!NewInstance(context, filter->imageTemplate, &image)) return false;
    image->SetAlignedPointerInInternalField(kContextField, filter);
    *out = image;
    return true;
}

}  // namespace qfjsbinding
