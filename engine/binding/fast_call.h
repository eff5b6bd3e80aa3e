// Fast calls: a method may carry C functions that the engine's optimised code
// calls directly, without the callback machinery, when the receiver is known
// to be an instance of the class and every argument is already a number.
// Everything else (the first runs, arguments that need a conversion, a
// rejected call) goes through the guarded callback as before, so a script
// sees exactly the same answers either way.
//
// A fast function has the signature V8 derives its call from:
//
//     double Fast_GetPixelR(v8::Local<v8::Object> receiver, std::int32_t x, std::int32_t y,
//                           v8::FastApiCallbackOptions& options);
//
// The engine makes the call only on a receiver it has checked against the
// method's receiver signature, so the receiver is an instance of the class
// and its fields can be read with FieldOfKnownWrapper (wrapper.h). It must
// neither allocate on the script heap nor run script code. When it
// cannot give the guarded callback's answer it sets `options.fallback` (see
// FallBack) before it has asked the host anything, and the engine then makes
// the guarded call instead. When it finds out only after asking the host that
// the call is refused, it calls RefuseAfterHostCalls: the guarded call the
// engine makes next answers the refusal without asking the host again, so the
// host sees each call once. A C++ exception is handled the same way: the
// guarded call raises it as the script Error the callback would have raised.
//
// A row with fast functions (one per number of arguments):
//
//     FastMethod<Bitmap_SetPixel, Refusal::kFalse, Fast_SetPixelIndex, Fast_SetPixelRgb>("SetPixel")
#ifndef QFJS_ENGINE_BINDING_FAST_CALL_H
#define QFJS_ENGINE_BINDING_FAST_CALL_H

#include <cstdint>
#include <exception>
#include <tuple>

#include <v8-fast-api-calls.h>
#include <v8.h>

#include "engine/binding/callback_guard.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/wrapper.h"

namespace qfjsbinding {

// Whether classes built from now on carry their fast functions. On by
// default; QFJS_Initialize turns it off when the environment variable
// QFJS_FAST_API_CALLS is "0" (and then leaves the engine's flag off too).
// Each context builds its classes at its first execution, so a change
// applies to contexts that have not run yet (the tests and the benchmarks
// compare both paths in one process this way).
bool FastCallsEnabled();
void SetFastCallsEnabled(bool enabled);

// Counting the fast calls made (tests use it to check that optimised code
// really took the fast path); off unless a test turns it on, since a counter
// shared by threads would cost every pixel a contended write.
void SetFastCallCounting(bool on);
std::uint64_t FastCallCount();

// The answer of a refused call, as the guarded callback gives it.
enum class Refusal { kNull, kFalse };

// For the fast function: hand this call to the guarded callback (nothing
// asked of the host yet).
inline void FallBack(v8::FastApiCallbackOptions& options) {
    options.fallback = true;
}

// For the fast function: the call is refused, and the host was already
// asked (see above).
void RefuseAfterHostCalls(v8::FastApiCallbackOptions& options);

namespace fast_call_detail {

// What a fast call left for the guarded call that follows it.
enum class Left { kNothing, kRefused, kThrew };

// Records the outcome of the fast call that just fell back, for the guarded
// call of member `member` on the wrapper of `native`.
void Leave(Left what, const void* native, MethodCallback member, std::exception_ptr error);
// The outcome left for this call (and forgets it whatever it was).
Left Take(const void* native, MethodCallback member, std::exception_ptr* error);
// What the fast function itself asked for with RefuseAfterHostCalls.
bool TakeRefusalRequest();
extern bool g_countFastCalls;
void CountFastCall();

template <MethodCallback F, auto Fast>
struct Guard;

// Runs the fast function; an exception or a refusal after host calls is left
// for the guarded call that the engine makes when the fast one falls back.
// (The options come last in every fast function's arguments.)
template <MethodCallback F, typename R, typename... A, R (*Fast)(v8::Local<v8::Object>, A...)>
struct Guard<F, Fast> {
    // The engine reads the call's shape from a plain function pointer type.
    using Pointer = R (*)(v8::Local<v8::Object>, A...);

    static R Call(v8::Local<v8::Object> receiver, A... args) noexcept {
        v8::FastApiCallbackOptions& options = std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
        if (g_countFastCalls) CountFastCall();
        try {
            R answer = Fast(receiver, args...);
            if (options.fallback && TakeRefusalRequest()) {
                Leave(Left::kRefused, receiver->GetAlignedPointerFromInternalField(kNativeField), F, nullptr);
            }
            return answer;
        } catch (...) {
            // Only a fast function that has checked its receiver asks the
            // host anything, so the native field is there to be read.
            TakeRefusalRequest();
            Leave(Left::kThrew, receiver->GetAlignedPointerFromInternalField(kNativeField), F,
                  std::current_exception());
            options.fallback = true;
            return R{};
        }
    }
};

// The guarded callback of a row with fast functions: first what a fast call
// that fell back left for it, then the member itself.
template <MethodCallback F, Refusal kRefusal>
void GuardedAfterFast(const v8::FunctionCallbackInfo<v8::Value>& info) noexcept {
    try {
        std::exception_ptr error;
        switch (Take(HolderNative(info), F, &error)) {
            case Left::kRefused:
                if (kRefusal == Refusal::kNull) {
                    info.GetReturnValue().SetNull();
                } else {
                    info.GetReturnValue().Set(false);
                }
                return;
            case Left::kThrew: std::rethrow_exception(error);
            case Left::kNothing: break;
        }
        F(info);
    } catch (...) {
        AnswerFailure(info.GetReturnValue());
    }
}

template <MethodCallback F, auto... Fast>
v8::MemorySpan<const v8::CFunction> Overloads() {
    static const v8::CFunction overloads[] = {
        v8::CFunction::Make(static_cast<typename Guard<F, Fast>::Pointer>(&Guard<F, Fast>::Call))...};
    return {overloads, sizeof...(Fast)};
}

}  // namespace fast_call_detail

struct FastRows {
    template <MethodCallback F, Refusal kRefusal, auto... Fast>
    static constexpr MethodRow Guarding(const char* name) {
        return MethodRow(name, &fast_call_detail::GuardedAfterFast<F, kRefusal>,
                         &fast_call_detail::Overloads<F, Fast...>);
    }
};

template <MethodCallback F, Refusal kRefusal, auto... Fast>
constexpr MethodRow FastMethod(const char* name) {
    static_assert(sizeof...(Fast) > 0, "a fast method needs at least one fast function");
    return FastRows::Guarding<F, kRefusal, Fast...>(name);
}

// Forgets what a fast call left behind (a new execution starts clean).
void ForgetFastCallOutcome();

}  // namespace qfjsbinding

#endif
