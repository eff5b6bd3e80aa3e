/*
 * Calls StopScriptNow when the isolate's filter context has a termination requested and the
 * isolate is not already terminating.
 */
#include "engine/callback_guard.h"

#include "engine/filter_context.h"
#include "engine/run_control.h"

namespace qfjsbinding {

void StopIfTerminated(v8::Isolate* isolate) noexcept {
    const TJSFilterContext* context = ContextOf(isolate);
    if (context && context->terminateRequested && !isolate->IsExecutionTerminating()) StopScriptNow(isolate);
}

}  // namespace qfjsbinding
