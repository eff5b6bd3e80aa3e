// The version 8 "Picture" class: one host picture (a single bitmap, a layer
// tree or animation frames), its mipmaps, duplicates and host filters. Type
// dependent members ask the host for the type on every access.
#include <cstdint>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "model/model_v8/classes_v8.h"
#include "model/model_v8/host_wrap.h"

namespace qfjsbinding {

namespace {

// These values work like the layer members: each accessor row carries one of them, and the shared
// getter and setter switch on it.
enum PictureMember : int {
    kType,
    kBitmap,
    kCanvasWidth,
    kCanvasHeight,
    kAniFrameCount,
    kLayerCount,
    kCurrentLayer,
    kCurrentAniFrame,
    kIsLayer,
    kIsSingle,
    kIsAnimation,
    kMipmapLevel,
    kPixelType,
};

// The members Picture shares with other classes.
constexpr MethodCallback Picture_Equals = HostEquals<IQFPicture, &TJSFilterContext::pictureTemplate>;
constexpr MethodCallback Picture_Jsonize = HostJsonize<IQFPicture>;
// A frame wrapper is returned for the host's frame at the index, or null when the host gives none.
constexpr MethodCallback Picture_GetAniFrame =
    WrapOrNullAt<&IQFPicture::GetAniFrame, &TJSFilterContext::aniFrameTemplate>;
constexpr MethodCallback Picture_GetLayer = WrapOrNullAt<&IQFPicture::GetLayer, &TJSFilterContext::layerTemplate>;
// The host's answers are passed back to the script unchanged.
constexpr MethodCallback Picture_RemoveLayer = AnswerAt<&IQFPicture::RemoveLayer>;
// The host's mipmap at the given level is wrapped as a Bitmap, or null when the host gives none.
constexpr MethodCallback Picture_GetMipmap = WrapOrNullAt<&IQFPicture::GetMipmap, &TJSFilterContext::bitmapTemplate>;
constexpr MethodCallback Picture_RemoveAniFrame = AnswerAt<&IQFPicture::RemoveAniFrame>;

// Type-dependent members call GetType afresh on each read. For example, on a "SINGLE" picture,
// LayerCount, AniFrameCount, CurrentLayer and CurrentAniFrame all read null, while IsSingle reads
// true.
void Picture_GetMember(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOrNull<IQFPicture>(info);
    if (!picture) return;
    Isolate* isolate = info.GetIsolate();
    // The context is fetched up front only for its layer and frame templates, which the Current*
    // cases need to wrap host objects.
    TJSFilterContext* context = ContextOf(isolate);
    auto ret = info.GetReturnValue();
    Local<v8::String> text;
    switch (MemberOf(info.Data())) {
        case kType:
            if (js::NewHostString(isolate, picture->GetType(), &text)) ret.Set(text);
            return;
        case kBitmap: ReturnBitmapOf(picture, info); return;
        case kCanvasWidth: ret.Set(picture->GetCanvasWidth()); return;
        case kCanvasHeight: ret.Set(picture->GetCanvasHeight()); return;
        case kAniFrameCount:
            if (picture->GetType() == "ANIMATION") {
                ret.Set(picture->GetAniFrameCount());
            } else {
                ret.SetNull();
            }
            return;
        case kLayerCount:
            if (picture->GetType() == "LAYER") {
                ret.Set(picture->GetLayerCount());
            } else {
                ret.SetNull();
            }
            return;
        case kCurrentLayer:
            if (picture->GetType() == "LAYER") {
                // This stays null when the host reports no current layer, even on a layer picture.
                ReturnWrapperOrNull(info, context->layerTemplate, picture->GetCurrentLayer());
            } else {
                ret.SetNull();
            }
            return;
        case kCurrentAniFrame:
            if (picture->GetType() == "ANIMATION") {
                ReturnWrapperOrNull(info, context->aniFrameTemplate, picture->GetCurrentAniFrame());
            } else {
                ret.SetNull();
            }
            return;
        case kIsLayer: ret.Set(picture->GetType() == "LAYER"); return;
        case kIsSingle: ret.Set(picture->GetType() == "SINGLE"); return;
        case kIsAnimation: ret.Set(picture->GetType() == "ANIMATION"); return;
        case kMipmapLevel: ret.Set(picture->GetMipmapLevel()); return;
        // PixelType is passed on as host text; when the string cannot be made, no return value is
        // set.
        case kPixelType:
            if (js::NewHostString(isolate, picture->GetPixelType(), &text)) ret.Set(text);
            return;
    }
}

// Conversion failures leave the picture unchanged. Every read-only member, and any value not
// listed, lands in the default case.
void Picture_SetMember(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    if (!picture) return;
    Isolate* isolate = info.GetIsolate();
    Local<v8::Context> context = isolate->GetCurrentContext();
    const int member = MemberOf(info.Data());
    switch (member) {
        case kType: {
            std::string type;
            if (!js::ToHostText(isolate, context, value, &type)) return;
            // Type is uppercased, so the exact comparisons in the getter ("LAYER", "ANIMATION",
            // "SINGLE") match whatever case the script used.
            picture->SetType(UpperAscii(std::move(type)));
            return;
        }
        case kBitmap: AssignBitmapTo(picture, value, info); return;
        case kCanvasWidth:
        case kCanvasHeight: {
            // Only layer and animation pictures have a canvas of their own.
            if (picture->GetType() != "LAYER" && picture->GetType() != "ANIMATION") return;
            // The type test above reads the host's current type. A script that first sets Type to
            // "Layer" can therefore set the canvas size on its next write; on a "SINGLE" picture
            // the write is ignored.
            std::int32_t size = 0;
            if (!js::ToInt32(context, value, &size)) return;
            if (member == kCanvasWidth) {
                picture->SetCanvasWidth(size);
            } else {
                picture->SetCanvasHeight(size);
            }
            return;
        }
        default: return;
    }
}

// Picture_Duplicate takes no arguments, and the Args check fails when the wrapper has no host
// picture. The copy is wrapped with this context's Picture class, or null comes back when the host
// returns none.
void Picture_Duplicate(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    if (!Args(info, 0, picture != nullptr).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::pictureTemplate), picture->Duplicate());
}

// This returns the host's answer, or false when the argument is not an instance of this context's
// Layer class.
void Picture_AddLayer(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    IQFLayer* layer = nullptr;
    Args args(info, 1, picture != nullptr);
    if (!args.Instance(ClassOf(info, &TJSFilterContext::layerTemplate), &layer).OrFalse()) return;
    info.GetReturnValue().Set(picture->AddLayer(layer));
}

// The index comes first and the layer second; both must convert or the call returns false without
// reaching the host.
void Picture_InsertLayer(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    std::int32_t index = 0;
    IQFLayer* layer = nullptr;
    Args args(info, 2, picture != nullptr);
    if (!args.Int32(&index).Instance(ClassOf(info, &TJSFilterContext::layerTemplate), &layer).OrFalse()) return;
    info.GetReturnValue().Set(picture->InsertLayer(index, layer));
}

// The filter name is required, while the JSON settings are optional; when settings are omitted
// they stay empty. Both strings live until the end of this call, so the pointers from c_str are
// valid only for the duration of the host call.
void Picture_ApplyFilter(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    std::string name;
    std::string settings;
    if (!Args(info, 1, picture != nullptr).HostText(&name).OptionalJson(&settings).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::pictureTemplate),
                        picture->ApplyFilter(name.c_str(), settings.c_str()));
}

// Bad arguments give null here instead of false, matching the method's wrapper result.
void Picture_GetParentLayer(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    IQFLayer* layer = nullptr;
    Args args(info, 1, picture != nullptr);
    if (!args.Instance(ClassOf(info, &TJSFilterContext::layerTemplate), &layer).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::layerTemplate), picture->GetParentLayer(layer));
}

// This uses ReturnWrapper, not ReturnWrapperOrNull, so a missing host frame still yields an
// object.
void Picture_AddAniFrame(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    if (!Args(info, 0, picture != nullptr).OrNull()) return;
    // The new frame is wrapped as it comes; a null frame reads null everywhere.
    ReturnWrapper(info, ClassOf(info, &TJSFilterContext::aniFrameTemplate), picture->AddAniFrame());
}

// A bad or missing index gives false, while a successful call gives a frame wrapper.
void Picture_InsertAniFrame(const FunctionCallbackInfo<Value>& info) {
    IQFPicture* picture = HostOf<IQFPicture>(info);
    std::int32_t index = 0;
    if (!Args(info, 1, picture != nullptr).Int32(&index).OrFalse()) return;
    // Wrapped as it comes, like AddAniFrame's frame.
    ReturnWrapper(info, ClassOf(info, &TJSFilterContext::aniFrameTemplate), picture->InsertAniFrame(index));
}

}  // namespace

// Four properties can be written; the remaining nine are read-only.
Local<v8::FunctionTemplate> NewPictureClass(Isolate* isolate) {
    static constexpr AccessorRow kAccessors[] = {
        Accessor<Picture_GetMember, Picture_SetMember>("Type", kType),
        Accessor<Picture_GetMember, Picture_SetMember>("Bitmap", kBitmap),
        Accessor<Picture_GetMember, Picture_SetMember>("CanvasWidth", kCanvasWidth),
        Accessor<Picture_GetMember, Picture_SetMember>("CanvasHeight", kCanvasHeight),
        ReadOnly<Picture_GetMember>("AniFrameCount", kAniFrameCount),
        ReadOnly<Picture_GetMember>("LayerCount", kLayerCount),
        ReadOnly<Picture_GetMember>("CurrentLayer", kCurrentLayer),
        ReadOnly<Picture_GetMember>("CurrentAniFrame", kCurrentAniFrame),
        ReadOnly<Picture_GetMember>("IsLayer", kIsLayer),
        ReadOnly<Picture_GetMember>("IsSingle", kIsSingle),
        ReadOnly<Picture_GetMember>("IsAnimation", kIsAnimation),
        ReadOnly<Picture_GetMember>("MipmapLevel", kMipmapLevel),
        ReadOnly<Picture_GetMember>("PixelType", kPixelType),
    };
    // Duplicate and ApplyFilter are registered with LongMethod, and every other method uses
    // Method.
    static constexpr MethodRow kMethods[] = {
        Method<Picture_Equals>("Equals"),
        Method<Picture_Jsonize>("Jsonize"),
        LongMethod<Picture_Duplicate>("Duplicate"),
        Method<Picture_GetAniFrame>("GetAniFrame"),
        Method<Picture_GetLayer>("GetLayer"),
        Method<Picture_RemoveLayer>("RemoveLayer"),
        Method<Picture_AddLayer>("AddLayer"),
        Method<Picture_InsertLayer>("InsertLayer"),
        LongMethod<Picture_ApplyFilter>("ApplyFilter"),
        Method<Picture_GetParentLayer>("GetParentLayer"),
        Method<Picture_GetMipmap>("GetMipmap"),
        Method<Picture_RemoveAniFrame>("RemoveAniFrame"),
        Method<Picture_AddAniFrame>("AddAniFrame"),
        Method<Picture_InsertAniFrame>("InsertAniFrame"),
    };
    // As with Layer, the 2 internal fields hold the context and the host picture pointer.
    return BuildClass(isolate, {"Picture", 2, kAccessors, kMethods});
}

}  // namespace qfjsbinding
