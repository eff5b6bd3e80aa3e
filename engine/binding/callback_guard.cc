/*
 * Makes a termination asked of the engine take effect inside a callback by running a tiny compiled
 * script, first checking the embedder's flag when asked to.
 */
#include "engine/binding/callback_guard.h"

#include <atomic>

namespace qfjsbinding {

void StopScriptNow(v8::Isolate* isolate) noexcept {
    // Entering a tiny script makes the engine check for interrupts.
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Script> probe;
    if (v8::Script::Compile(context, v8::String::NewFromUtf8Literal(isolate, "0")).ToLocal(&probe)) {
        v8::MaybeLocal<v8::Value> ignored = probe->Run(context);
        static_cast<void>(ignored);
    }
}

void StopIfTerminated(v8::Isolate* isolate) noexcept {
    const auto* requested = static_cast<const std::atomic<bool>*>(isolate->GetData(kTerminationFlagSlot));
    // Does nothing when no flag is kept, the flag is unset, or the engine is already terminating.
    if (requested && requested->load() && !isolate->IsExecutionTerminating()) StopScriptNow(isolate);
}

}  // namespace qfjsbinding
