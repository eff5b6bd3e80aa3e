// No C++ exception may cross a script-engine frame: every callback the engine
// registers is wrapped by one of these templates, which ends the member at an
// escaping exception (a host operation that threw, an allocation or a
// filesystem call that failed) the way members report every failure: with a
// null result (unless the member had already set its failure answer, such
// as false), and no script exception of their own.
#ifndef QFJS_ENGINE_BINDING_CALLBACK_GUARD_H
#define QFJS_ENGINE_BINDING_CALLBACK_GUARD_H

#include <cstdint>

#include <v8.h>

namespace qfjsbinding {

// The result of a member that a C++ exception ended: null, unless the member
// had already set one.
inline void AnswerFailure(v8::ReturnValue<v8::Value> result) noexcept {
    if (result.Get()->IsUndefined()) result.SetNull();
}

template <void (*F)(const v8::FunctionCallbackInfo<v8::Value>&)>
void Guarded(const v8::FunctionCallbackInfo<v8::Value>& info) noexcept {
    try {
        F(info);
    } catch (...) {
        AnswerFailure(info.GetReturnValue());
    }
}

// The isolate's embedder data slot that holds, when the embedder keeps one,
// a std::atomic<bool> telling whether it has asked to terminate the running
// script (the engine sets it for every context).
constexpr std::uint32_t kTerminationFlagSlot = 1;

// Inside a callback: makes a termination just asked of the engine (by Quit,
// or by the host while the callback worked) take effect before the callback
// returns. The engine otherwise acts on it only at the script's next
// interrupt check, so a surrounding catch or finally block, or the next
// statement calling the host, would still run first.
void StopScriptNow(v8::Isolate* isolate) noexcept;

// StopScriptNow when the flag of kTerminationFlagSlot says the embedder has
// asked to terminate the script.
void StopIfTerminated(v8::Isolate* isolate) noexcept;

// Guarded, for members that may work or wait long (file calls, picture
// files, host filters, whole-bitmap copies): a termination the host asked for
// meanwhile takes effect as the member returns. The engine would act on it
// only at an interrupt check of the script, which a loop around such a call
// may reach seconds later.
template <void (*F)(const v8::FunctionCallbackInfo<v8::Value>&)>
void GuardedLong(const v8::FunctionCallbackInfo<v8::Value>& info) noexcept {
    Guarded<F>(info);
    StopIfTerminated(info.GetIsolate());
}

template <void (*F)(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>&)>
void GuardedGetter(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info) noexcept {
    try {
        F(name, info);
    } catch (...) {
        AnswerFailure(info.GetReturnValue());
    }
}

template <void (*F)(v8::Local<v8::Name>, v8::Local<v8::Value>, const v8::PropertyCallbackInfo<void>&)>
void GuardedSetter(v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                   const v8::PropertyCallbackInfo<void>& info) noexcept {
    try {
        F(name, value, info);
    } catch (...) {
        // The assignment did not happen; a setter has no result to give.
    }
}

template <void (*F)(std::uint32_t, const v8::PropertyCallbackInfo<v8::Value>&)>
void GuardedIndexedGetter(std::uint32_t index, const v8::PropertyCallbackInfo<v8::Value>& info) noexcept {
    try {
        F(index, info);
    } catch (...) {
        AnswerFailure(info.GetReturnValue());
    }
}

template <void (*F)(std::uint32_t, v8::Local<v8::Value>, const v8::PropertyCallbackInfo<v8::Value>&)>
void GuardedIndexedSetter(std::uint32_t index, v8::Local<v8::Value> value,
                          const v8::PropertyCallbackInfo<v8::Value>& info) noexcept {
    try {
        F(index, value, info);
    } catch (...) {
        // The interceptor has already answered for the assignment.
    }
}

}  // namespace qfjsbinding

#endif
