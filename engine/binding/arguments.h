// The one way a member reads its arguments, and the one outcome of reading.
//
// A member checks the argument count first (and whatever else must hold
// before anything is converted, such as a host object behind the receiver),
// then converts its arguments one by one in its documented order. The first
// conversion that throws, or the first argument that cannot be used, ends the
// reading; nothing after it is converted:
//
//     std::int32_t index = 0;
//     IQFLayer* layer = nullptr;
//     Args args(info, 2, picture != nullptr);
//     if (!args.Int32(&index).Instance(layerClass, &layer).OrFalse()) return;
//     // every argument read: call the host
#ifndef QFJS_ENGINE_BINDING_ARGUMENTS_H
#define QFJS_ENGINE_BINDING_ARGUMENTS_H

#include <cstdint>
#include <string>

#include <v8.h>

#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"

namespace qfjsbinding {

enum class Outcome {
    kOk,       // every argument read
    kRefused,  // missing or unusable: the member answers its failure value (null or false)
    kThrown,   // a conversion threw: a script exception is pending, the member returns at once
};

class Args {
public:
    // Refused at once unless `usable` holds and at least `required` arguments
    // were passed.
    explicit Args(const v8::FunctionCallbackInfo<v8::Value>& info, int required = 0, bool usable = true)
        : info_(info), outcome_(usable && info.Length() >= required ? Outcome::kOk : Outcome::kRefused) {}

    Outcome outcome() const { return outcome_; }
    bool ok() const { return outcome_ == Outcome::kOk; }
    v8::Isolate* isolate() const { return info_.GetIsolate(); }

    // True when every argument was read. Otherwise false, and a refused call
    // answers null (OrNull) or false (OrFalse).
    bool OrNull() {
        if (outcome_ == Outcome::kRefused) info_.GetReturnValue().SetNull();
        return ok();
    }
    bool OrFalse() {
        if (outcome_ == Outcome::kRefused) info_.GetReturnValue().Set(false);
        return ok();
    }

    // The next argument read is the one at `index` (for members whose
    // documented order of conversions is not left to right).
    Args& At(int index) {
        next_ = index;
        return *this;
    }

    // A test of the member's own: refused when `refused` holds (and nothing
    // failed before).
    Args& RefuseIf(bool refused) {
        if (refused && ok()) outcome_ = Outcome::kRefused;
        return *this;
    }

    // ECMAScript ToInt32 and ToNumber.
    Args& Int32(std::int32_t* out) {
        if (ok() && !js::ToInt32(info_.GetIsolate(), info_[next_++], out)) outcome_ = Outcome::kThrown;
        return *this;
    }
    Args& Number(double* out) {
        if (ok() && !js::ToNumber(info_.GetIsolate(), info_[next_++], out)) outcome_ = Outcome::kThrown;
        return *this;
    }

    // ECMAScript ToString as UTF-8; HostText cuts it before the first NUL,
    // as the host receives text.
    Args& Text(std::string* out) {
        if (ok() && !js::ToUtf8(info_.GetIsolate(), Context(), info_[next_++], out)) outcome_ = Outcome::kThrown;
        return *this;
    }
    // An optional text: a missing or undefined argument leaves *out as it is,
    // so a wrapper function that passes its own optional parameters on
    // unchanged gets the default rather than the text "undefined".
    Args& OptionalText(std::string* out) {
        if (ok() && (next_ >= info_.Length() || info_[next_]->IsUndefined())) {
            ++next_;
            return *this;
        }
        return Text(out);
    }
    Args& HostText(std::string* out) {
        if (ok() && !js::ToHostText(info_.GetIsolate(), Context(), info_[next_++], out)) {
            outcome_ = Outcome::kThrown;
        }
        return *this;
    }

    // ECMAScript ToBoolean; runs no script code.
    Args& Bool(bool* out) {
        if (ok()) *out = js::ToBool(info_.GetIsolate(), info_[next_++]);
        return *this;
    }

    // ECMAScript ToObject: null and undefined throw the engine's TypeError.
    Args& Object(v8::Local<v8::Object>* out) {
        if (ok() && !js::ToObject(Context(), info_[next_++], out)) outcome_ = Outcome::kThrown;
        return *this;
    }

    // An object of the class `cls` with a native pointer: converted with
    // ToObject, then refused when it is not an instance of the class (the
    // template is asked; nothing is read from any other object) or holds no
    // native pointer.
    template <typename T>
    Args& Instance(v8::Local<v8::FunctionTemplate> cls, T** native) {
        v8::Local<v8::Object> object;
        if (!Object(&object).ok()) return *this;
        *native = static_cast<T*>(UnwrapNative(cls, object));
        if (!*native) outcome_ = Outcome::kRefused;
        return *this;
    }

    // An optional settings or options object as compact JSON text ("" when
    // the argument is absent). Thrown: converting it to an object or
    // serialising it threw (a cyclic object, a BigInt, a throwing toJSON).
    // Refused: it serialises to nothing (a function, a toJSON that returns
    // undefined); the engine then writes the word "undefined", which is no
    // JSON text and must not reach the host as one.
    Args& OptionalJson(std::string* out);

private:
    v8::Local<v8::Context> Context() const { return info_.GetIsolate()->GetCurrentContext(); }

    const v8::FunctionCallbackInfo<v8::Value>& info_;
    int next_ = 0;
    Outcome outcome_;
};

}  // namespace qfjsbinding

#endif
