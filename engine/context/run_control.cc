#include "engine/context/run_control.h"

#include "engine/context/filter_context.h"

namespace qfjsbinding {

void RunControl::Open(TJSFilterContext* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::kPreparing;
    context->terminateRequested = false;
    context->quitRequested = false;
}

void RunControl::StartScript(TJSFilterContext* context) {
    // Nothing can be pending here (every run cancels what it leaves when it
    // closes), but a host that called TerminateExecution on the isolate
    // itself must not stop this run.
    context->isolate->CancelTerminateExecution();
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::kRunning;
    if (context->terminateRequested) context->isolate->TerminateExecution();
}

bool RunControl::Close(TJSFilterContext* context, bool scriptStarted) {
    bool terminated = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = Phase::kIdle;
        terminated = context->terminateRequested;
    }
    // Any termination the engine still holds was asked for before the close:
    // by this run's Quit or heap guard, or by the host for this run.
    if (scriptStarted) context->isolate->CancelTerminateExecution();
    return terminated;
}

void RunControl::RequestTermination(TJSFilterContext* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    context->terminateRequested = true;
    // Asked under the lock, so a run that closes after this call has already
    // seen the request, and one that closed before it gets no engine request.
    if (phase_ == Phase::kRunning) context->isolate->TerminateExecution();
    requested_.notify_all();
}

bool RunControl::ResumeAfterScriptStop(TJSFilterContext* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (context->terminateRequested) return false;
    context->isolate->CancelTerminateExecution();
    return true;
}

bool RunControl::WaitForTermination(const TJSFilterContext* context, std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return requested_.wait_for(lock, timeout, [context] { return context->terminateRequested.load(); });
}

}  // namespace qfjsbinding
