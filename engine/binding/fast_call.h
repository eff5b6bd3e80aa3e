// Fast calls: a method may carry C functions that the engine's optimised code
// calls directly, without the callback machinery, when the receiver is known
// to be an instance of the class and every argument is already a number.
// Everything else (the first runs, arguments that need a conversion, a
// rejected call) goes through the guarded callback as before, so a script
// sees exactly the same answers either way.
//
// A fast function takes the receiver's fields and then the arguments of the
// call V8 makes:
//
//     double Fast_GetPixelR(FastSelf self, std::int32_t x, std::int32_t y,
//                           v8::FastApiCallbackOptions& options);
//
// The engine makes the call only on a receiver it has checked against the
// method's receiver signature, so the receiver is an instance of the class,
// and the guard around the fast function reads its two fields straight away
// (FieldOfKnownWrapper, wrapper.h); an instance whose fields were never set
// falls back before the fast function runs. A fast function must neither
// allocate on the script heap nor run script code. When it cannot give the
// guarded callback's answer it sets `options.fallback` (see FallBack) before
// it has asked the host anything, and the engine then makes the guarded call
// instead. When it finds out only after asking the host that
// the call is refused, it calls RefuseAfterHostCalls: the guarded call the
// engine makes next answers the refusal without asking the host again, so the
// host sees each call once. A C++ exception is handled the same way: the
// guarded call answers it as the callback would have.
//
// A row with fast functions (one per number of arguments):
//
//     FastMethod<Bitmap_SetPixel, Refusal::kFalse, Fast_SetPixelIndex, Fast_SetPixelRgb>("SetPixel")
#ifndef QFJS_ENGINE_BINDING_FAST_CALL_H
#define QFJS_ENGINE_BINDING_FAST_CALL_H

#include <cassert>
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
// shared by threads would cost every pixel a contended write. Like the
// setting above it applies to classes built from then on: they get fast
// functions that count.
void SetFastCallCounting(bool on);
std::uint64_t FastCallCount();

// The answer of a refused call, as the guarded callback gives it.
enum class Refusal { kNull, kFalse };

// For the fast function: hand this call to the guarded callback (nothing
// asked of the host yet).
inline void FallBack(v8::FastApiCallbackOptions& options) {
    options.fallback = true;
}

// For the fast function: the call on the wrapper of `native` is refused,
// and the host was already asked (see above).
void RefuseAfterHostCalls(v8::FastApiCallbackOptions& options, const void* native);

// The receiver of a fast call: its context and native object, both set.
// (The receiver itself is there for the checks of builds with assertions.)
struct FastSelf {
    void* context;
    void* native;
    v8::Local<v8::Object> receiver;
};

namespace fast_call_detail {

// What a fast call left for the guarded call that follows it.
enum class Left { kNothing, kRefused, kThrew };

// Records the outcome of the fast call that just fell back, for the guarded
// call on the wrapper of `native` (with the exception of kThrew). The
// engine makes that call right after the fast one returns, on the same
// receiver, for the same member, with no script code between them: what is
// left is taken by the very next guarded call (the native pointer is
// checked as well).
struct Leftover {
    Left what = Left::kNothing;
    const void* native = nullptr;
    std::exception_ptr error;
};
void Leave(Leftover left);
// The outcome left for this call (and forgets it whatever it was).
Leftover Take(const void* native);
extern bool g_countFastCalls;
void CountFastCall();

template <MethodCallback F, auto Fast, bool kCount>
struct Guard;

// Reads the receiver's fields and runs the fast function; an exception is
// left for the guarded call that the engine makes when the fast one falls
// back. (The options come last in every fast function's arguments.) Nothing
// else happens around the fast function: with the host's own calls it is the
// whole cost of a pixel.
template <MethodCallback F, typename R, typename... A, R (*Fast)(FastSelf, A...), bool kCount>
struct Guard<F, Fast, kCount> {
    // The engine reads the call's shape from a plain function pointer type.
    using Pointer = R (*)(v8::Local<v8::Object>, A...);

    static R Call(v8::Local<v8::Object> receiver, A... args) noexcept {
        if constexpr (kCount) CountFastCall();
        v8::FastApiCallbackOptions& options = std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
        const FastSelf self{FieldOfKnownWrapper(receiver, kContextField), FieldOfKnownWrapper(receiver, kNativeField),
                            receiver};
        assert(self.context == receiver->GetAlignedPointerFromInternalField(kContextField));
        assert(self.native == receiver->GetAlignedPointerFromInternalField(kNativeField));
        if (!self.context || !self.native) {
            FallBack(options);
            return R{};
        }
        try {
            return Fast(self, args...);
        } catch (...) {
            Leave({Left::kThrew, self.native, std::current_exception()});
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
        Leftover left = Take(HolderNative(info));
        switch (left.what) {
            case Left::kRefused:
                if (kRefusal == Refusal::kNull) {
                    info.GetReturnValue().SetNull();
                } else {
                    info.GetReturnValue().Set(false);
                }
                return;
            case Left::kThrew: std::rethrow_exception(left.error);
            case Left::kNothing: break;
        }
        F(info);
    } catch (...) {
        AnswerFailure(info.GetReturnValue());
    }
}

// The fast functions of a row, counting their calls while counting is on
// (the plain ones do not even test for it).
template <MethodCallback F, auto... Fast>
v8::MemorySpan<const v8::CFunction> Overloads() {
    static const v8::CFunction plain[] = {
        v8::CFunction::Make(static_cast<typename Guard<F, Fast, false>::Pointer>(&Guard<F, Fast, false>::Call))...};
    static const v8::CFunction counting[] = {
        v8::CFunction::Make(static_cast<typename Guard<F, Fast, true>::Pointer>(&Guard<F, Fast, true>::Call))...};
    return {g_countFastCalls ? counting : plain, sizeof...(Fast)};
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
