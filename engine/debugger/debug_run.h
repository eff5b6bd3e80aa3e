// Debugging and profiling one execution, and the runner's hooks into it.
//
// QFJS_FilterExecute opens a DebugRun when the request asks for a debugger
// or a profile (before the isolate is locked, so that a port that is taken
// or a profile that cannot be written is a request status), and runs the
// execution inside a DebugScope. Without those keys there is no DebugRun,
// every hook below returns at once and the execution is exactly as before.
#ifndef QFJS_ENGINE_DEBUGGER_DEBUG_RUN_H
#define QFJS_ENGINE_DEBUGGER_DEBUG_RUN_H

#include <memory>
#include <string>

#include <v8.h>

#include "engine/context/debug_state.h"

namespace qfjsbinding {

struct TJSFilterContext;

namespace inspector {

class CpuProfileRecorder;
class InspectorAgent;
class InspectorServer;

class DebugRun {
public:
    // 0 and a null `out` when the request asks for nothing; 0 and the run
    // when what it asks for is ready; or the request status.
    static int Open(const DebugRequest& request, const std::string& scriptFile, std::unique_ptr<DebugRun>* out);
    ~DebugRun();
    DebugRun(const DebugRun&) = delete;
    DebugRun& operator=(const DebugRun&) = delete;

    // The main script's resource name.
    const std::string& scriptName() const { return scriptName_; }

    // Isolate locked and entered, before the environment is built: starts
    // the profile and the debugger, then tells the host where to connect.
    void Begin(TJSFilterContext* context);
    // Isolate locked and entered, after the run: stops the profile and
    // writes it, ends the debugger's sessions and closes the server. The
    // profile's failure, or an empty text.
    std::string End();

    void ContextCreated(v8::Local<v8::Context> scriptContext);
    void KeepEngineConsole(v8::Local<v8::Context> scriptContext);
    bool ForwardConsoleCall(const v8::FunctionCallbackInfo<v8::Value>& info);
    void ExceptionThrown(v8::Local<v8::Value> exception, v8::Local<v8::Message> message);
    bool debugging() const { return agent_ != nullptr; }
    bool WaitForDebugger();
    void DispatchEvents();

private:
    DebugRun() = default;

    std::string scriptName_;
    bool breakOnStart_ = false;
    QFJS_InspectorReadyProc readyProc_ = nullptr;
    TJSFilterContext* context_ = nullptr;
    std::unique_ptr<InspectorServer> server_;
    std::unique_ptr<InspectorAgent> agent_;
    std::unique_ptr<CpuProfileRecorder> profile_;
    // The engine's own console of the script context, while debugged.
    v8::Global<v8::Object> engineConsole_;
};

// The execution's DebugRun, current in the context while it lives.
class DebugScope {
public:
    DebugScope(TJSFilterContext* context, DebugRun* run);
    ~DebugScope();
    DebugScope(const DebugScope&) = delete;
    DebugScope& operator=(const DebugScope&) = delete;

private:
    TJSFilterContext* context_;
    DebugRun* run_;
};

// The runner's hooks; each does nothing when the execution is neither
// debugged nor profiled.

// The script context exists and holds every global: debuggers may list and
// evaluate in it from now on.
void OnScriptContextCreated(TJSFilterContext* context, v8::Local<v8::Context> scriptContext);
// The runner's catcher of the script's exceptions: while a debugger may
// attach, exceptions that reach it count as uncaught ("pause on uncaught
// exceptions" stops at them) and show in the debugger's console.
void WatchUncaughtExceptions(TJSFilterContext* context, v8::TryCatch& catcher);
// The script context's own console, the engine's, reports its calls to
// debuggers. Called before the script's console takes its place: while a
// debugger may attach, the engine's console is kept for the forwarding below.
void KeepEngineConsole(TJSFilterContext* context, v8::Local<v8::Context> scriptContext);
// A call of a member of the script's console (its name in `info.Data()`)
// goes also to the engine's own member of that name while a debugger may
// attach, so that debuggers see it (Runtime.consoleAPICalled) with its values
// and the place of the call. False when the execution is ending (the host
// terminated it): the member returns at once.
bool ForwardConsoleCall(TJSFilterContext* context, const v8::FunctionCallbackInfo<v8::Value>& info);
// With "Break": waits for a debugger before the script is compiled. False
// when the host's termination ended the wait (the script must not run).
bool WaitForDebuggerIfAsked(TJSFilterContext* context);
// Compiles the main script, under its resource name when it is debugged or
// profiled (without a name otherwise, as always).
v8::MaybeLocal<v8::Script> CompileMainScript(TJSFilterContext* context, v8::Local<v8::Context> scriptContext,
                                             v8::Local<v8::String> source);

}  // namespace inspector
}  // namespace qfjsbinding

#endif
