// Script objects that stand for native objects (host objects, engine records).
//
// A wrapper is an instance of one of the class templates a model built. Its
// internal field 0 holds its owner (the filter context) and field 1 the
// native pointer, both as aligned pointers. Nothing is read from an object's fields unless the
// class template confirms the object is one of its instances: a plain object,
// or a script constructor that merely carries a class's name, never is.
#ifndef QFJS_ENGINE_BINDING_WRAPPER_H
#define QFJS_ENGINE_BINDING_WRAPPER_H

#include <v8.h>

#include "engine/binding/v8_names.h"

namespace qfjsbinding {

enum WrapperField : int { kContextField = 0, kNativeField = 1 };

// A new instance of `tmpl` in `context` whose field 0 is `owner` and field 1
// is `native`. False when the engine could not make it (an exception or a
// termination is pending).
bool NewWrapper(v8::Local<v8::Context> context, v8::Local<v8::FunctionTemplate> tmpl, void* owner, void* native,
                v8::Local<v8::Object>* out);

// A new instance of `tmpl` with no fields set yet (for objects with their own
// field layout).
bool NewInstance(v8::Local<v8::Context> context, v8::Local<v8::FunctionTemplate> tmpl, v8::Local<v8::Object>* out);

// True when `value` is an instance of `tmpl`; asks the template, runs no script.
inline bool IsInstance(v8::Local<v8::FunctionTemplate> tmpl, v8::Local<v8::Value> value) {
    return !tmpl.IsEmpty() && value->IsObject() && tmpl->HasInstance(value);
}

// The native pointer of `value` when it is an instance of `tmpl`, else null.
inline void* UnwrapNative(v8::Local<v8::FunctionTemplate> tmpl, v8::Local<v8::Value> value) {
    if (!IsInstance(tmpl, value)) return nullptr;
    return value.As<v8::Object>()->GetAlignedPointerFromInternalField(kNativeField);
}

// The native pointer of the holder of an accessor or a method. The engine
// guarantees the holder is an instance of the class the member was
// registered on: accessors live on the instance template, so their holder is
// always the instance itself, and methods carry a receiver signature, so a
// call on anything else (a plain object, another class, the prototype, an
// object made with Reflect.construct and the class as new.target) fails with
// a TypeError before our code runs. This is on every per-pixel path, so it
// reads the field without asking again.
template <typename Info>
inline void* HolderNative(const Info& info) {
    return info.Holder()->GetAlignedPointerFromInternalField(kNativeField);
}

// The aligned pointer in internal field `index` of `object`, which the engine
// has already confirmed is an instance of one of our classes (an API object
// with that field). The same read as the fast path of
// Object::GetAlignedPointerFromInternalField, without first asking the
// engine, out of line, whether the object can have fields at all: the fast
// pixel calls read two fields per call, and that question cost as much as
// the host's own work. Builds with the engine's checks on take the API call.
inline void* FieldOfKnownWrapper(v8::Local<v8::Object> object, int index) {
#if !defined(V8_ENABLE_CHECKS)
    using Address = v8::internal::Address;
    using I = v8::internal::Internals;
    const Address raw = *reinterpret_cast<const Address*>(*object);
    int offset = I::kJSObjectHeaderSize + I::kEmbedderDataSlotSize * index;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
    offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
    return reinterpret_cast<void*>(I::ReadExternalPointerField(I::GetIsolateForSandbox(raw), raw, offset,
                                                               v8::internal::kEmbedderDataSlotPayloadTag));
#else
    return object->GetAlignedPointerFromInternalField(index);
#endif
}

}  // namespace qfjsbinding

#endif
