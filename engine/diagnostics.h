// Error details for the host (an extension): with the request key
// "Diagnostics": true the result JSON of a failed run carries "ErrorDetails"
// with the file, the 1-based line and column where the error arose in the
// script or one of its modules, the call chain and the kind of failure.
// Positions inside a text handed to eval or JSON.parse are never reported:
// the frame of the script that called them is.
#ifndef QFJS_ENGINE_DIAGNOSTICS_H
#define QFJS_ENGINE_DIAGNOSTICS_H

#include <string>
#include <vector>

#include <picojson.h>
#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// One frame of the call chain, in the main script or a module.
struct ScriptFrame {
    std::string function;  // empty for top-level code
    std::string file;      // the module's path, or the main script's "ScriptFile"
    int line = 0;          // 1-based
    int column = 0;        // 1-based
};

// What a failed run reports, filled by the runner where the failure is seen.
struct ErrorDetails {
    std::string kind;  // "compile", "exception", "result", "memory", "terminated"
    std::string file;
    int line = 0;
    int column = 0;
    std::vector<ScriptFrame> stack;  // innermost first, outermost last
    std::string detail;  // a sentence for "memory"
};

// The per-execution state: whether the request asked, the id of the main
// script (its frames carry no file name) and what was found.
struct DiagnosticsState {
    bool requested = false;
    int mainScriptId = -1;
    ErrorDetails details;

    void Start(bool asked);
};

// The frames of `trace` that lie in the main script or a module, innermost
// first (frames of eval'd text and of the engine are left out).
std::vector<ScriptFrame> ScriptFrames(const TJSFilterContext* context, v8::Local<v8::StackTrace> trace);

// "    at function (file:line:column)", as a stack line reads.
std::string FrameLine(const ScriptFrame& frame);

// Called with the caught exception of a failed compilation of the main
// script, and of an uncaught exception ("exception").
void RecordCompileError(TJSFilterContext* context, const v8::TryCatch& catcher);
void RecordException(TJSFilterContext* context, v8::Local<v8::Value> exception, v8::Local<v8::Message> message);

// Called once the run status is decided: sets the kind of failure.
void RecordRunEnd(TJSFilterContext* context, int runStatus, bool hostTerminated, bool heapExhausted);

// Adds "ErrorDetails" to the result object when the request asked for it
// and the run failed.
void AddErrorDetails(const TJSFilterContext* context, int runStatus, picojson::object* result);

}  // namespace qfjsbinding

#endif
