// Shared pieces of the version 8 classes: reaching the host object behind a
// wrapper, wrapping host results, and the members several classes have in
// common (Equals, Jsonize, Bitmap, the operations by index).
#ifndef QFJS_MODEL_V8_HOST_WRAP_H
#define QFJS_MODEL_V8_HOST_WRAP_H

#include <cstdint>
#include <string>

#include <v8.h>

#include "engine/binding/arguments.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"
#include "engine/context/filter_context.h"
#include "tools/text_convert.h"

namespace qfjsbinding {

// The host object behind the holder of an accessor or method (may be null:
// the document and the two pictures are wrapped even when the factory has
// none for them).
template <typename Interface, typename Info>
inline Interface* HostOf(const Info& info) {
    return static_cast<Interface*>(HolderNative(info));
}

// Makes a new wrapper of `host` (which may be null) in class `tmpl` and sets
// it as the return value; on failure an exception is already pending.
template <typename Info>
inline void ReturnWrapper(const Info& info, v8::Local<v8::FunctionTemplate> tmpl, void* host) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Object> wrapper;
    if (!NewWrapper(isolate->GetCurrentContext(), tmpl, ContextOf(isolate), host, &wrapper)) return;
    info.GetReturnValue().Set(wrapper);
}

// Like ReturnWrapper, but a null host result gives the script null.
template <typename Info>
inline void ReturnWrapperOrNull(const Info& info, v8::Local<v8::FunctionTemplate> tmpl, void* host) {
    if (!host) {
        info.GetReturnValue().SetNull();
        return;
    }
    ReturnWrapper(info, tmpl, host);
}

// The host object behind an accessor's holder; when there is none the
// member reads null and the caller returns.
template <typename Interface>
inline Interface* HostOrNull(const v8::PropertyCallbackInfo<v8::Value>& info) {
    Interface* host = HostOf<Interface>(info);
    if (!host) info.GetReturnValue().SetNull();
    return host;
}

// The "Bitmap" members of Picture, Layer and AniFrame: read, a new wrapper of
// the host's bitmap (null without one); assigned, only a genuine Bitmap
// wrapper with a host bitmap reaches the host, anything else (null included)
// is ignored without a script error or a host call.
template <typename Interface>
void ReturnBitmapOf(Interface* host, const v8::PropertyCallbackInfo<v8::Value>& info) {
    ReturnWrapperOrNull(info, ContextOf(info.GetIsolate())->bitmapTemplate, host->GetBitmap());
}
template <typename Interface>
void AssignBitmapTo(Interface* host, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
    void* bitmap = UnwrapNative(ContextOf(info.GetIsolate())->bitmapTemplate, value);
    if (bitmap) host->SetBitmap(static_cast<IQFBitmap*>(bitmap));
}

// The class template of the context a callback runs in, by its field.
using ClassField = v8::Local<v8::FunctionTemplate> TJSFilterContext::*;

template <typename Info>
v8::Local<v8::FunctionTemplate> ClassOf(const Info& info, ClassField field) {
    return ContextOf(info.GetIsolate())->*field;
}

// The interface a host operation belongs to.
template <typename Operation>
struct HostOfOperation;
template <typename Interface, typename Result, typename... Arguments>
struct HostOfOperation<Result (Interface::*)(Arguments...)> {
    using type = Interface;
};

// Equals(other) of Document, Picture, Layer and Bitmap: false without an
// argument, for an object of another class or without a host object;
// otherwise the host's answer. Null and undefined raise the TypeError of
// their object conversion.
template <typename Interface, ClassField kOwn>
void HostEquals(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Interface* self = HostOf<Interface>(info);
    Interface* other = nullptr;
    if (!Args(info, 1).Instance(ClassOf(info, kOwn), &other).RefuseIf(!self).OrFalse()) return;
    info.GetReturnValue().Set(self->Equals(other));
}

// Jsonize() of Document, Picture, Layer and Bitmap: the host's text as it
// comes (not parsed); null for a wrapper without a host object.
template <typename Interface>
void HostJsonize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Interface* self = HostOf<Interface>(info);
    if (!self) {
        info.GetReturnValue().SetNull();
        return;
    }
    v8::Local<v8::String> text;
    if (!js::NewHostString(info.GetIsolate(), self->Jsonize(), &text)) return;
    info.GetReturnValue().Set(text);
}

// The members that pass one Int32 argument to a host operation: null (or
// false for a boolean answer) without a host object or an argument; then the
// host's answer, an object wrapped in the class kept in field `kResult` (null
// when the host has none).
//
// A class names these shared members as its own callbacks:
//     constexpr MethodCallback Picture_GetLayer =
//         WrapOrNullAt<&IQFPicture::GetLayer, &TJSFilterContext::layerTemplate>;
template <auto Get, ClassField kResult>
void WrapOrNullAt(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* self = HostOf<typename HostOfOperation<decltype(Get)>::type>(info);
    std::int32_t index = 0;
    if (!Args(info, 1, self != nullptr).Int32(&index).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, kResult), (self->*Get)(index));
}
template <auto Test>
void AnswerAt(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* self = HostOf<typename HostOfOperation<decltype(Test)>::type>(info);
    std::int32_t index = 0;
    if (!Args(info, 1, self != nullptr).Int32(&index).OrFalse()) return;
    info.GetReturnValue().Set((self->*Test)(index));
}

}  // namespace qfjsbinding

#endif
