/*
 * Collects the error details of a run when the request asked for them, and does nothing otherwise.
 * While exceptions are caught, RecordCompileError or RecordException fill in the position and call
 * chain. RecordRunEnd then sets the kind, and for termination, memory exhaustion or a non-failure
 * it resets everything else. AddErrorDetails writes the result into the result JSON. Frames and
 * positions count only when ScriptFileOf places them in the main script, matched by id, or in a
 * file listed in context->modules.files.
 */
#include "engine/diagnostics.h"

#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"
#include "engine/context/filter_context.h"
#include "engine/script_runner.h"

namespace qfjsbinding {

namespace {

// An empty handle or a non-string, such as an anonymous function's name, gives an empty text,
// which callers read as "no name".
std::string Utf8(Isolate* isolate, Local<Value> value) {
    std::string text;
    if (value.IsEmpty() || !value->IsString()) return text;
    js::ToUtf8(isolate, isolate->GetCurrentContext(), value, &text);
    return text;
}

// The file of a script by its id and name: a module's path, the main
// script's "ScriptFile"; false for anything else (eval'd text, a text given
// to JSON.parse, the engine's own scripts).
bool ScriptFileOf(const TJSFilterContext* context, int scriptId, const std::string& name, std::string* file) {
    // The main script is recognized by its id, and its file is reported as context->scriptFile,
    // whatever name the frame carries.
    if (scriptId == context->diagnostics.mainScriptId) {
        *file = context->scriptFile;
        return true;
    }
    // Any other script counts only when its name is a key of modules.files, so an empty name never
    // does.
    if (name.empty() || context->modules.files.count(name) == 0) return false;
    *file = name;
    return true;
}

// The keys here are those of each entry in the "Stack" array.
picojson::value FrameJson(const ScriptFrame& frame) {
    picojson::object object;
    object["Function"] = picojson::value(frame.function);
    object["File"] = picojson::value(frame.file);
    object["Line"] = picojson::value(static_cast<std::int64_t>(frame.line));
    object["Column"] = picojson::value(static_cast<std::int64_t>(frame.column));
    return picojson::value(std::move(object));
}

}  // namespace

std::vector<ScriptFrame> ScriptFrames(const TJSFilterContext* context, Local<v8::StackTrace> trace) {
    std::vector<ScriptFrame> frames;
    if (trace.IsEmpty()) return frames;
    Isolate* isolate = context->isolate;
    for (int i = 0; i < trace->GetFrameCount(); ++i) {
        Local<v8::StackFrame> frame = trace->GetFrame(isolate, static_cast<std::uint32_t>(i));
        ScriptFrame entry;
        // Skipping, rather than stopping, keeps the remaining frames innermost first. An eval
        // frame is dropped even when its origin is the script, so the script's calling frame
        // becomes the innermost one.
        if (frame->IsEval() ||
            !ScriptFileOf(context, frame->GetScriptId(), Utf8(isolate, frame->GetScriptName()), &entry.file)) {
            continue;
        }
        entry.function = Utf8(isolate, frame->GetFunctionName());
        // Stack frame lines and columns are already 1-based, so unlike message positions they need
        // no adjustment.
        entry.line = frame->GetLineNumber();
        entry.column = frame->GetColumn();
        frames.push_back(std::move(entry));
    }
    return frames;
}

std::string FrameLine(const ScriptFrame& frame) {
    // For function "f" in "/a.js" at 3:5 this gives "    at f (/a.js:3:5)". With no function name
    // it gives "    at /a.js:3:5", and an empty file is shown as "<anonymous>".
    const std::string place = (frame.file.empty() ? std::string("<anonymous>") : frame.file) + ":" +
                              std::to_string(frame.line) + ":" + std::to_string(frame.column);
    return "    at " + (frame.function.empty() ? place : frame.function + " (" + place + ")");
}

void RecordCompileError(TJSFilterContext* context, const v8::TryCatch& catcher) {
    DiagnosticsState& diagnostics = context->diagnostics;
    if (!diagnostics.requested) return;
    // The file is set before the message check, so it is reported even when line and column cannot
    // be.
    diagnostics.details.file = context->scriptFile;
    Local<v8::Message> message = catcher.Message();
    if (message.IsEmpty()) return;
    Local<v8::Context> scriptContext = context->isolate->GetCurrentContext();
    diagnostics.details.line = message->GetLineNumber(scriptContext).FromMaybe(0);
    // The start column is 0-based, hence +1; when it is unknown, -1 + 1 leaves 0, just as an
    // unknown line leaves 0.
    diagnostics.details.column = message->GetStartColumn(scriptContext).FromMaybe(-1) + 1;
}

void RecordException(TJSFilterContext* context, Local<Value> exception, Local<v8::Message> message) {
    DiagnosticsState& diagnostics = context->diagnostics;
    if (!diagnostics.requested) return;
    Isolate* isolate = context->isolate;
    ErrorDetails& details = diagnostics.details;
    // The call chain where the error was made (an Error's own), else where
    // it was thrown.
    Local<v8::StackTrace> trace =
        exception.IsEmpty() ? Local<v8::StackTrace>() : v8::Exception::GetStackTrace(exception);
    if (trace.IsEmpty() && !message.IsEmpty()) trace = message->GetStackTrace();
    details.stack = ScriptFrames(context, trace);

    // Where it was thrown, when that is in the script or a module (a syntax
    // error of a module is found here too); otherwise the innermost frame
    // of the script, which is the caller of eval or JSON.parse.
    if (!message.IsEmpty()) {
        Local<v8::Context> scriptContext = isolate->GetCurrentContext();
        const v8::ScriptOrigin origin = message->GetScriptOrigin();
        // A throw site inside the script or a module wins, and returning here skips the stack
        // fallback below.
        if (ScriptFileOf(context, origin.ScriptId(), Utf8(isolate, message->GetScriptResourceName()), &details.file)) {
            details.line = message->GetLineNumber(scriptContext).FromMaybe(0);
            details.column = message->GetStartColumn(scriptContext).FromMaybe(-1) + 1;
            return;
        }
    }
    // With no usable frame either, the file, line and column keep whatever they held before.
    if (!details.stack.empty()) {
        details.file = details.stack.front().file;
        details.line = details.stack.front().line;
        details.column = details.stack.front().column;
    }
}

void RecordRunEnd(TJSFilterContext* context, int runStatus, bool hostTerminated, bool heapExhausted) {
    ErrorDetails& details = context->diagnostics.details;
    if (!context->diagnostics.requested) return;
    // Host termination takes precedence over heap exhaustion, and both over the run status. These
    // kinds, like "result", discard any recorded position, while "compile" and "exception" keep
    // it.
    if (hostTerminated) {
        details = ErrorDetails();
        details.kind = "terminated";
    } else if (heapExhausted) {
        details = ErrorDetails();
        details.kind = "memory";
        const std::size_t limit = context->initialHeapLimit;
        details.detail = "The script ran out of script memory: its heap is limited to " +
                         std::to_string((limit + (std::size_t{1} << 19)) >> 20) + " MiB.";
    } else if (runStatus == kRunCompileError) {
        details.kind = "compile";
    } else if (runStatus == kRunUncaughtException) {
        details.kind = "exception";
    } else {
        details = ErrorDetails();
        details.kind = "result";
    }
}

void AddErrorDetails(const TJSFilterContext* context, int runStatus, picojson::object* result) {
    const DiagnosticsState& diagnostics = context->diagnostics;
    // A successful run gets no "ErrorDetails" even though RecordRunEnd marked it "result".
    if (!diagnostics.requested || runStatus == kRunOk) return;
    const ErrorDetails& details = diagnostics.details;
    picojson::object object;
    object["Kind"] = picojson::value(details.kind);
    object["File"] = picojson::value(details.file);
    object["Line"] = picojson::value(static_cast<std::int64_t>(details.line));
    object["Column"] = picojson::value(static_cast<std::int64_t>(details.column));
    picojson::array stack;
    for (const ScriptFrame& frame : details.stack) stack.push_back(FrameJson(frame));
    object["Stack"] = picojson::value(std::move(stack));
    // "Detail" is left out when empty.
    if (!details.detail.empty()) object["Detail"] = picojson::value(details.detail);
    (*result)["ErrorDetails"] = picojson::value(std::move(object));
}

}  // namespace qfjsbinding
