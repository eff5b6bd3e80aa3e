// The version 7 "PaletteEntry" class: one colour-table entry of an
// index-colour layer and its alpha.
//
// The entry is looked up in the layer's current image and alpha plane at
// every access, so an object follows a resize of the colour table. An index
// that the current table no longer covers (after a shrinking resize, or once
// the layer holds a direct-colour image) reads 0 on every channel and ignores
// writes: nothing outside a table is ever touched.
//
// Internal fields: 0 the filter context, 1 the TV7PaletteEntryData record.
#include <cstdint>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/image_data.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"
#include "engine/context/filter_context.h"
#include "libzkimg/core/src/dib.h"
#include "model/model_v7/classes_v7.h"
#include "model/model_v7/engine_blocks.h"
#include "model/model_v7/v7_records.h"

namespace qfjsbinding {

namespace {

enum Channel : int { kBlue, kGreen, kRed, kAlpha };

struct EntryView {
    RGBQUAD* entry = nullptr;  // in the image's table; null outside it
    RGBQUAD* alpha = nullptr;  // in the alpha plane's table; null without
    bool hasPlane = false;

    template <typename Info>
    explicit EntryView(const Info& info) {
        const auto* data = static_cast<const TV7PaletteEntryData*>(HolderNative(info));
        const TV7LayerData* layer = data ? data->layer : nullptr;
        if (!layer) return;
        entry = TableEntry(layer->image, data->index);
        if (!entry) return;
        hasPlane = layer->alpha != nullptr;
        alpha = TableEntry(layer->alpha, data->index);
    }
};

std::uint8_t& ChannelOf(RGBQUAD* entry, int channel) {
    switch (channel) {
        case kBlue: return entry->rgbBlue;
        case kGreen: return entry->rgbGreen;
        default: return entry->rgbRed;
    }
}

template <int kChannel>
void GetChannel(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    const EntryView view(info);
    int value = 0;
    if (!view.entry) {
        value = 0;
    } else if constexpr (kChannel == kAlpha) {
        value = !view.hasPlane ? 255 : view.alpha ? view.alpha->rgbGreen : 0;
    } else {
        value = ChannelOf(view.entry, kChannel);
    }
    info.GetReturnValue().Set(value);
}

void WriteAlpha(RGBQUAD* alpha, std::uint8_t value) {
    alpha->rgbBlue = value;
    alpha->rgbGreen = value;
    alpha->rgbRed = value;
}

// The value is converted before the entry is looked up: its conversion may
// run script code that resizes the table.
template <int kChannel>
void SetChannel(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    std::int32_t v;
    if (!js::ToInt32(info.GetIsolate(), value, &v)) return;
    const EntryView view(info);
    if (!view.entry) return;
    if constexpr (kChannel == kAlpha) {
        if (view.alpha) WriteAlpha(view.alpha, image_data::ClampChannel(v));
    } else {
        ChannelOf(view.entry, kChannel) = image_data::ClampChannel(v);
    }
}

}  // namespace

namespace provided_functions {
namespace {

constexpr GetterCallback Entry_GetMemberR = GetChannel<kRed>;
constexpr GetterCallback Entry_GetMemberG = GetChannel<kGreen>;
constexpr GetterCallback Entry_GetMemberB = GetChannel<kBlue>;
constexpr GetterCallback Entry_GetMemberA = GetChannel<kAlpha>;
constexpr SetterCallback Entry_SetMemberR = SetChannel<kRed>;
constexpr SetterCallback Entry_SetMemberG = SetChannel<kGreen>;
constexpr SetterCallback Entry_SetMemberB = SetChannel<kBlue>;
constexpr SetterCallback Entry_SetMemberA = SetChannel<kAlpha>;

// One to four channels, each wrapped to its low eight bits; the alpha only
// with four arguments and an alpha plane.
void Entry_SetRGBA(const FunctionCallbackInfo<Value>& info) {
    std::int32_t rgba[4] = {0, 0, 0, 0};
    if (!ReadRgbaArguments(info, rgba)) return;
    const int count = info.Length();
    const EntryView view(info);
    if (view.entry) {
        view.entry->rgbRed = static_cast<std::uint8_t>(rgba[0]);
        view.entry->rgbGreen = static_cast<std::uint8_t>(rgba[1]);
        view.entry->rgbBlue = static_cast<std::uint8_t>(rgba[2]);
        if (count == 4 && view.alpha) WriteAlpha(view.alpha, static_cast<std::uint8_t>(rgba[3]));
    }
    info.GetReturnValue().Set(true);
}

}  // namespace
}  // namespace provided_functions

Local<v8::FunctionTemplate> NewPaletteEntryClass(Isolate* isolate) {
    using namespace provided_functions;
    static constexpr AccessorRow kAccessors[] = {
        Accessor<Entry_GetMemberR, Entry_SetMemberR>("r"),
        Accessor<Entry_GetMemberG, Entry_SetMemberG>("g"),
        Accessor<Entry_GetMemberB, Entry_SetMemberB>("b"),
        Accessor<Entry_GetMemberA, Entry_SetMemberA>("a"),
    };
    static constexpr MethodRow kMethods[] = {Method<Entry_SetRGBA>("SetRGBA")};
    return BuildClass(isolate, {"PaletteEntry", 2, kAccessors, kMethods});
}

bool NewPaletteEntryObject(Local<v8::Context> context, TJSFilterContext* filter, TV7LayerData* layer,
                           std::int32_t index, Local<Object>* out) {
    OwnedBlock<TV7PaletteEntryData> record = AllocRecord<TV7PaletteEntryData>();
    if (!record) return false;
    record->layer = layer;
    record->index = index;
    TV7PaletteEntryData* data = record.get();
    if (!AdoptBlocks(filter, record)) return false;
    return NewWrapper(context, filter->paletteEntryTemplate, filter, data, out);
}

}  // namespace qfjsbinding
