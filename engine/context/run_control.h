// Which run a termination request belongs to.
//
// QFJS_Terminate may come from any thread at any moment: before an execution
// starts, while its request is read, while its script runs, as it ends, or
// while the context is idle. Its effect must be exactly this: a request made
// while an execution is in progress ends that execution with -1, unless the
// run had already ended by itself; a request made while no execution is in
// progress, or one that comes after the run has ended, touches no run at all.
//
// The phases of one execution, and what a termination request does in each:
//
//   idle       no execution in progress: only terminateRequested is set,
//              which the next execution clears as it opens;
//   preparing  QFJS_FilterExecute reads the request and locks the isolate:
//              the request is recorded (terminateRequested) and taken up as
//              soon as the script may run;
//   running    the isolate is locked and script code may run: recorded and
//              the engine is asked to stop the script at once;
//   (back to idle) when the run closes.
//
// Every transition and every request take one mutex, held for a few
// instructions and never while script code or a host call runs, so the
// order of a request and the closing of a run is always defined: the run's
// outcome is -1 exactly when a request was recorded before it closed. When
// the run has closed, the engine's pending termination (from the host, from
// Quit or from heap exhaustion) is cancelled; no request can reach the
// engine after that, so nothing of it is left for the next execution.
#ifndef QFJS_ENGINE_CONTEXT_RUN_CONTROL_H
#define QFJS_ENGINE_CONTEXT_RUN_CONTROL_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

class RunControl {
public:
    // QFJS_FilterExecute begins: a termination from now on aims at this call.
    void Open(TJSFilterContext* context);
    // The isolate is locked and entered and no script code has run yet: a
    // termination recorded while preparing stops the script as it starts.
    void StartScript(TJSFilterContext* context);
    // Ends the run: no termination reaches it afterwards, and the engine's
    // pending termination is cancelled (when the isolate is locked, that is
    // when `scriptStarted`). True when the host asked to terminate it.
    bool Close(TJSFilterContext* context, bool scriptStarted);
    // QFJS_Terminate.
    void RequestTermination(TJSFilterContext* context);

    // After Quit or heap exhaustion stopped the script, lets the runner use
    // the engine again for its own reading of the script's globals, unless
    // the host has asked to terminate the run, which then stays in force
    // (false). Called with the isolate locked while running.
    bool ResumeAfterScriptStop(TJSFilterContext* context);

    // Waits at most `timeout` for a termination request of the running
    // execution; true when there is one. For host calls that would otherwise
    // block past the host's request (a child process the script waits for).
    bool WaitForTermination(const TJSFilterContext* context, std::chrono::nanoseconds timeout);

private:
    enum class Phase { kIdle, kPreparing, kRunning };

    std::mutex mutex_;
    std::condition_variable requested_;
    Phase phase_ = Phase::kIdle;
};

}  // namespace qfjsbinding

#endif
