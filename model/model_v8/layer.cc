// The version 8 "Layer" class: one node of a picture's layer tree (a folder
// with children or a bitmap layer), read and edited on the host directly.
#include <cstdint>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "model/model_v8/classes_v8.h"
#include "model/model_v8/host_wrap.h"

namespace qfjsbinding {

namespace {

// Each accessor row in NewLayerClass stores one of these values as its data. Layer_GetMember and
// Layer_SetMember read it back with MemberOf and switch on it, so a single getter and a single
// setter serve all ten properties.
enum LayerMember : int { kType, kBitmap, kName, kX, kY, kOpacity, kHidden, kChildCount, kIsFolder, kIsBitmap };

// When NewHostString fails, no return value is set at all.
void ReturnHostText(const PropertyCallbackInfo<Value>& info, const std::string& text) {
    Local<v8::String> str;
    if (js::NewHostString(info.GetIsolate(), text, &str)) info.GetReturnValue().Set(str);
}

// Every read goes to the host layer, and nothing is cached, so a property shows host-side changes
// made between two reads.
void Layer_GetMember(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    IQFLayer* layer = HostOrNull<IQFLayer>(info);
    if (!layer) return;
    auto ret = info.GetReturnValue();
    switch (MemberOf(info.Data())) {
        case kType: ReturnHostText(info, layer->GetType()); return;
        case kBitmap: ReturnBitmapOf(layer, info); return;
        case kName: ReturnHostText(info, layer->GetName()); return;
        case kX: ret.Set(layer->GetX()); return;
        case kY: ret.Set(layer->GetY()); return;
        case kOpacity: ret.Set(layer->GetOpacity()); return;
        case kHidden: ret.Set(layer->GetHidden()); return;
        case kChildCount: ret.Set(layer->GetChildCount()); return;
        // The comparisons are exact and case-sensitive. They still match a script that wrote
        // "folder" to Type, because the setter passes that text on as "FOLDER".
        case kIsFolder: ret.Set(layer->GetType() == "FOLDER"); return;
        case kIsBitmap: ret.Set(layer->GetType() == "BITMAP"); return;
    }
}

// Values that fail to convert are dropped silently and the layer keeps its old value. ChildCount,
// IsFolder and IsBitmap are never given a setter, and any other member falls through to the
// default case.
void Layer_SetMember(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    IQFLayer* layer = HostOf<IQFLayer>(info);
    if (!layer) return;
    Isolate* isolate = info.GetIsolate();
    Local<v8::Context> context = isolate->GetCurrentContext();
    const int member = MemberOf(info.Data());
    switch (member) {
        case kType:
        case kName: {
            std::string text;
            if (!js::ToHostText(isolate, context, value, &text)) return;
            if (member == kType) {
                // Only Type is uppercased; Name reaches the host exactly as the script gave it.
                layer->SetType(UpperAscii(std::move(text)));
            } else {
                layer->SetName(text);
            }
            return;
        }
        case kBitmap: AssignBitmapTo(layer, value, info); return;
        case kX:
        case kY:
        case kOpacity: {
            std::int32_t v = 0;
            // X, Y and Opacity go to the host as 32-bit integers. No range is checked here, so any
            // limit on opacity is left to the host.
            if (!js::ToInt32(context, value, &v)) return;
            if (member == kX) {
                layer->SetX(v);
            } else if (member == kY) {
                layer->SetY(v);
            } else {
                layer->SetOpacity(v);
            }
            return;
        }
        // This conversion has no failure path, so every assignment to Hidden reaches the host.
        case kHidden: layer->SetHidden(js::ToBool(isolate, value)); return;
        default: return;
    }
}

// The members Layer shares with other classes.
constexpr MethodCallback Layer_Equals = HostEquals<IQFLayer, &TJSFilterContext::layerTemplate>;
constexpr MethodCallback Layer_Jsonize = HostJsonize<IQFLayer>;
// The host child at the given index is wrapped with this context's layer template; when the host
// gives no child, the result is null.
constexpr MethodCallback Layer_GetChild = WrapOrNullAt<&IQFLayer::GetChild, &TJSFilterContext::layerTemplate>;
// The host's RemoveChild answer is returned to the script as given.
constexpr MethodCallback Layer_RemoveChild = AnswerAt<&IQFLayer::RemoveChild>;

// Args takes layer != nullptr as a condition, so a wrapper without a host layer fails the check.
// The dereference on the last line is therefore reached only with a real layer and a child that is
// an instance of this context's Layer class.
void Layer_InsertChild(const FunctionCallbackInfo<Value>& info) {
    IQFLayer* layer = HostOf<IQFLayer>(info);
    std::int32_t index = 0;
    IQFLayer* child = nullptr;
    Args args(info, 2, layer != nullptr);
    if (!args.Int32(&index).Instance(ClassOf(info, &TJSFilterContext::layerTemplate), &child).OrFalse()) return;
    info.GetReturnValue().Set(layer->InsertChild(index, child));
}

// Follows the same checks as InsertChild but takes only the child. On bad arguments the script
// gets false.
void Layer_AddChild(const FunctionCallbackInfo<Value>& info) {
    IQFLayer* layer = HostOf<IQFLayer>(info);
    IQFLayer* child = nullptr;
    Args args(info, 1, layer != nullptr);
    if (!args.Instance(ClassOf(info, &TJSFilterContext::layerTemplate), &child).OrFalse()) return;
    info.GetReturnValue().Set(layer->AddChild(child));
}

}  // namespace

// The 2 passed to BuildClass is the internal field count: the context plus the host pointer. This
// differs from System and Path, which carry the context alone.
Local<v8::FunctionTemplate> NewLayerClass(Isolate* isolate) {
    // Seven properties are read-write; ChildCount, IsFolder and IsBitmap are read-only.
    static constexpr AccessorRow kAccessors[] = {
        Accessor<Layer_GetMember, Layer_SetMember>("Type", kType),
        Accessor<Layer_GetMember, Layer_SetMember>("Bitmap", kBitmap),
        Accessor<Layer_GetMember, Layer_SetMember>("Name", kName),
        Accessor<Layer_GetMember, Layer_SetMember>("X", kX),
        Accessor<Layer_GetMember, Layer_SetMember>("Y", kY),
        Accessor<Layer_GetMember, Layer_SetMember>("Opacity", kOpacity),
        Accessor<Layer_GetMember, Layer_SetMember>("Hidden", kHidden),
        ReadOnly<Layer_GetMember>("ChildCount", kChildCount),
        ReadOnly<Layer_GetMember>("IsFolder", kIsFolder),
        ReadOnly<Layer_GetMember>("IsBitmap", kIsBitmap),
    };
    static constexpr MethodRow kMethods[] = {
        Method<Layer_Equals>("Equals"),           Method<Layer_Jsonize>("Jsonize"),
        Method<Layer_GetChild>("GetChild"),       Method<Layer_RemoveChild>("RemoveChild"),
        Method<Layer_InsertChild>("InsertChild"), Method<Layer_AddChild>("AddChild"),
    };
    return BuildClass(isolate, {"Layer", 2, kAccessors, kMethods});
}

}  // namespace qfjsbinding
