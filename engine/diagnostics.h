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

#include "engine/context/diagnostics_state.h"

namespace qfjsbinding {

struct TJSFilterContext;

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
