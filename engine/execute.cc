// QFJS_FilterExecute: one execution from request to result.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/context/filter_context.h"
#include "engine/debugger/debug_run.h"
#include "engine/heap_guard.h"
#include "engine/request.h"
#include "engine/script_runner.h"
#include "engine/stack_limit.h"

namespace qfjsbinding {

namespace {

char* HeapCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The request's JSON objects are referenced from the context only while the
// call runs.
struct RequestReferences {
    TJSFilterContext* context;
    ~RequestReferences() {
        context->sourcePictureInfo = nullptr;
        context->v7LayerHandles = nullptr;
    }
};

int Run(TJSFilterContext* context, std::string& message, inspector::DebugRun* debugRun) {
    v8::Isolate* isolate = context->isolate;
    // Lock first, then enter: entering an isolate another thread holds would
    // race with that thread.
    v8::Locker locker(isolate);
    v8::Isolate::Scope isolateScope(isolate);
    // Executions may come on any thread of the host, each with its own stack.
    FitStackLimitToThisThread(isolate);
    context->runControl.StartScript(context);
    // The debugger and the profile (when asked for) span the whole run.
    inspector::DebugScope debugging(context, debugRun);
    int status;
    {
        v8::HandleScope handleScope(isolate);
        status = ExecuteScriptMain(context, message);  // closes the run
    }
    RestoreHeapLimit(context);
    return status;
}

// The run a termination request aims at lasts from the start of the call
// until the runner closes it; on the paths that never reach the runner (a
// request error, a failure to allocate) it closes as the call returns.
class OpenRun {
public:
    explicit OpenRun(TJSFilterContext* context) : context_(context) { context_->runControl.Open(context_); }
    ~OpenRun() { context_->runControl.Close(context_, false); }
    OpenRun(const OpenRun&) = delete;
    OpenRun& operator=(const OpenRun&) = delete;

private:
    TJSFilterContext* context_;
};

int Execute(TJSFilterContext* context, const char* script, const char* request, char** result) {
    OpenRun run(context);
    picojson::value parsed;
    std::string error = ParseRequest(request, &parsed);
    if (error.empty() && !parsed.is<picojson::object>()) error = "The request is not a JSON object";
    if (!error.empty()) {
        char* text = HeapCopy(BuildParseFailureJson(error));
        if (!text) return 1;
        *result = text;
        return 2;
    }

    RequestReferences references{context};
    context->scriptSource = script;
    const int status = ApplyRequest(parsed, context);
    if (status != 0) return status;

    // A debugger's port that is taken or a profile that cannot be written is
    // a request status, known before the isolate is locked.
    std::unique_ptr<inspector::DebugRun> debugRun;
    const int debugStatus = inspector::DebugRun::Open(context->debugging.request, context->scriptFile, &debugRun);
    if (debugStatus != 0) return debugStatus;

    std::string message;
    const int runStatus = Run(context, message, debugRun.get());

    char* text = HeapCopy(BuildResultJson(context, runStatus, message));
    if (!text) return 1;
    *result = text;
    return 0;
}

}  // namespace

}  // namespace qfjsbinding

int QFJS_FilterExecute(QFJS_HANDLE handle, const char* script, const char* request, char** result) {
    using namespace qfjsbinding;
    if (handle == 0 || !script || !request || !result) return 1;
    TJSFilterContext* context = reinterpret_cast<TJSFilterContext*>(static_cast<std::uintptr_t>(handle));
    try {
        return Execute(context, script, request, result);
    } catch (...) {
        // Nothing may leave the library: an allocation failure outside the
        // script (or anything else) is a failed call.
        return 1;
    }
}
