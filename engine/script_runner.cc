#include "engine/script_runner.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/binding/fast_call.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"
#include "engine/context/filter_context.h"
#include "engine/debugger/debug_run.h"
#include "engine/diagnostics.h"
#include "engine/extension_globals.h"
#include "engine/global_functions.h"
#include "engine/heap_guard.h"
#include "engine/model_registrars.h"
#include "engine/result_picture.h"
#include "engine/template_cache.h"

namespace qfjsbinding {

using v8::Context;
using v8::ObjectTemplate;
using v8::TryCatch;

namespace {

constexpr int kDiagnosticFrames = 64;

std::string FormatPosition(const char* heading, const std::string& text, int line, int column) {
    // "<heading>\n<text>\nPosition: line <n>, column <m> " (the trailing blank
    // is part of the established message format).
    std::string out = heading;
    out += "\n";
    out += text;
    char position[64];
    std::snprintf(position, sizeof position, "\nPosition: line %d, column %d ", line, column);
    out += position;
    return out;
}

std::string Utf8Of(Isolate* isolate, Local<Value> value) {
    if (value.IsEmpty()) return std::string();
    std::string text;
    Local<Context> context = isolate->GetCurrentContext();
    TryCatch guard(isolate);  // a throwing toString must not escape here
    if (!js::ToUtf8(isolate, context, value, &text)) return std::string();
    return text;
}

// Line and start column of a caught message (0 when unknown).
void PositionOf(Isolate* isolate, const TryCatch& catcher, int* line, int* column) {
    *line = 0;
    *column = 0;
    Local<v8::Message> message = catcher.Message();
    if (message.IsEmpty()) return;
    *line = message->GetLineNumber(isolate->GetCurrentContext()).FromMaybe(0);
    *column = message->GetStartColumn(isolate->GetCurrentContext()).FromMaybe(0);
}

// How the script's own part of a run ended, before anyone asks whether the
// host stopped it.
enum class ScriptEnd {
    kFinished,      // the script and its promise jobs ran to their end
    kQuit,          // Quit, or the heap guard's stop (scriptResult or 9999 tell)
    kCompileError,  // `message` holds the compilation message
    kException,     // uncaught, also left unhandled by a promise job; `message`
                    // holds its text (empty when the engine gave none)
    kIncomplete,    // stopped without an outcome of its own (the host's stop)
};

struct ScriptRun {
    ScriptEnd end = ScriptEnd::kIncomplete;
    std::string message;
    // The host picture behind the global "ResultPicture", read after a run
    // that would report success; null when it is none.
    void* resultPicture = nullptr;
};

// The end of a run in which the engine stopped before the script produced a
// value (environment, compilation or script): by Quit, the heap guard, the
// host, or an exception.
ScriptEnd StoppedEnd(const TJSFilterContext* context, const TryCatch& catcher) {
    if (context->quitRequested) return ScriptEnd::kQuit;
    if (catcher.HasTerminated()) return ScriptEnd::kIncomplete;
    return ScriptEnd::kException;
}

// Runs the compiled script and then its promise jobs.
void RunScript(TJSFilterContext* context, Local<Context> scriptContext, Local<v8::Script> script,
               v8::MicrotaskQueue* jobs, TryCatch& catcher, ScriptRun* run) {
    Isolate* isolate = context->isolate;
    if (script->Run(scriptContext).IsEmpty()) {
        run->end = StoppedEnd(context, catcher);
        if (run->end != ScriptEnd::kException) return;
        RecordException(context, catcher.Exception(), catcher.Message());
        Local<v8::Message> caught = catcher.Message();
        if (caught.IsEmpty()) return;
        const std::string text = Utf8Of(isolate, caught->Get());
        if (text.empty()) return;
        int line = 0;
        int column = 0;
        PositionOf(isolate, catcher, &line, &column);
        run->message = FormatPosition("Exception in script", text, line, column);
        return;
    }
    if (context->quitRequested) {
        run->end = ScriptEnd::kQuit;
        return;
    }
    if (catcher.HasCaught()) {
        run->end = catcher.HasTerminated() ? ScriptEnd::kIncomplete : ScriptEnd::kException;
        if (run->end == ScriptEnd::kException) {
            run->message = Utf8Of(isolate, catcher.Exception());
            RecordException(context, catcher.Exception(), catcher.Message());
        }
        return;
    }
    // Promise jobs belong to the script and run after its last statement,
    // unless the host has already asked to stop it. A job that quits or is
    // terminated ends them all: the engine drops the rest of the queue.
    if (!context->terminateRequested) jobs->PerformCheckpoint(isolate);
    if (context->quitRequested) {
        run->end = ScriptEnd::kQuit;
        return;
    }
    if (isolate->IsExecutionTerminating()) return;  // the host's stop
    // An exception thrown in a promise reaction or an async function that
    // nothing handled is the run's uncaught exception.
    std::string text;
    int line = 0;
    int column = 0;
    if (context->promiseRejections.FirstUnhandled(isolate, &text, &line, &column)) {
        run->end = ScriptEnd::kException;
        run->message = FormatPosition("Exception in script", text, line, column);
        RecordException(context, context->promiseRejections.FirstUnhandledValue(isolate), Local<v8::Message>());
        return;
    }
    run->end = ScriptEnd::kFinished;
}

// Reads the global "ResultPicture" of a run that would report success in
// version 8. Anything but a picture wrapper means no result picture: a
// picture of an earlier execution must never be reported again, since the
// host may have released it since. A getter of the script's own runs here
// and may change the outcome (set Result, Quit) or never return, which the
// host's termination then ends.
void ReadResultPicture(TJSFilterContext* context, Local<Context> scriptContext, ScriptRun* run) {
    Isolate* isolate = context->isolate;
    // Quit and the heap guard leave the engine stopped; a host's termination
    // keeps it so (the run then reports -1 and needs no picture).
    if (run->end == ScriptEnd::kQuit && !context->runControl.ResumeAfterScriptStop(context)) return;
    TryCatch guard(isolate);  // the getter's exceptions mean no picture
    Local<Value> picture;
    void* host = nullptr;
    if (scriptContext->Global()->Get(scriptContext, js::Name(isolate, "ResultPicture")).ToLocal(&picture) &&
        ResultPictureOf(context, picture, &host)) {
        run->resultPicture = host;
    }
}

// Everything of the run that runs script code: the environment, the script,
// its promise jobs and the result picture's getter.
void RunInNewContext(TJSFilterContext* context, Local<ObjectTemplate> global, Local<ObjectTemplate> userParamTemplate,
                     v8::MicrotaskQueue* jobs, ScriptRun* run) {
    Isolate* isolate = context->isolate;
    TryCatch catcher(isolate);
    inspector::WatchUncaughtExceptions(context, catcher);
    Local<Context> scriptContext =
        Context::New(isolate, nullptr, global, v8::MaybeLocal<Value>(), v8::DeserializeInternalFieldsCallback(), jobs);
    if (scriptContext.IsEmpty()) {
        // The engine could not build the environment: the host's termination
        // arrived first, the heap ran out, or there was no memory at all.
        run->end = StoppedEnd(context, catcher);
        return;
    }
    Context::Scope contextScope(scriptContext);

    Local<v8::Object> userParam;
    if (!RegisterModelContextData(global, scriptContext, context) ||
        !userParamTemplate->NewInstance(scriptContext).ToLocal(&userParam) ||
        !scriptContext->Global()->Set(scriptContext, js::Name(isolate, "UserParam"), userParam).FromMaybe(false) ||
        !InstallExtensionContextData(context, scriptContext)) {
        run->end = StoppedEnd(context, catcher);
        return;
    }

    // Debuggers may list and evaluate in the context from now on; with
    // "Break" the script waits for one here, before it is compiled.
    inspector::OnScriptContextCreated(context, scriptContext);
    if (!inspector::WaitForDebuggerIfAsked(context)) {
        // The host's termination ended the wait: the script never runs, and
        // the run's close finds the request (-1).
        run->end = ScriptEnd::kIncomplete;
        return;
    }

    Local<String> source;
    Local<v8::Script> script;
    if (!js::NewString(isolate, context->scriptSource, &source) ||
        !inspector::CompileMainScript(context, scriptContext, source).ToLocal(&script)) {
        run->end = ScriptEnd::kCompileError;
        int line = 0;
        int column = 0;
        PositionOf(isolate, catcher, &line, &column);
        run->message = FormatPosition("Script compilation error", Utf8Of(isolate, catcher.Exception()), line, column);
        RecordCompileError(context, catcher);
        return;
    }
    context->diagnostics.mainScriptId = script->GetUnboundScript()->GetId();

    RunScript(context, scriptContext, script, jobs, catcher, run);
    const bool success = (run->end == ScriptEnd::kFinished || run->end == ScriptEnd::kQuit) &&
                         context->scriptResult == 0 && !HeapExhausted(context);
    if (success && context->isVersion8) ReadResultPicture(context, scriptContext, run);
}

// The run status and message: the one place where a run's outcome is
// decided, after the run has closed.
int DecideStatus(TJSFilterContext* context, const ScriptRun& run, bool terminated, std::string& message) {
    // The host's stop, recorded before the run closed, wins over whatever the
    // script did meanwhile.
    if (terminated) {
        message.clear();
        return kRunNegativeResult;
    }
    // The code an exhausted heap gives a run describes this run only:
    // scriptResult keeps the script's own value for the next execution.
    const std::int32_t result = HeapExhausted(context) ? kHeapExhaustedResult : context->scriptResult;
    const bool ok = run.end == ScriptEnd::kFinished || run.end == ScriptEnd::kQuit;
    if (result < 0) {
        message = run.end == ScriptEnd::kException ? run.message : std::string();
        return kRunNegativeResult;
    }
    if (ok && result == 0) {
        message.clear();
        if (context->isVersion8) context->resultPicture = run.resultPicture;
        return kRunOk;
    }
    if (run.end == ScriptEnd::kCompileError) {
        message = run.message;
        return kRunCompileError;
    }
    if (run.end == ScriptEnd::kException) {
        message = run.message.empty() ? "Script execution error" : run.message;
        return kRunUncaughtException;
    }
    message = "Script result code " + std::to_string(result);
    if (!context->scriptErrorMessage.empty()) {
        message += "\n" + context->scriptErrorMessage;
        return kRunResultWithMessage;
    }
    return kRunResultCode;
}

// The extensions' share of a new run: no modules yet, and error objects
// carry their call chain only when the request asked for diagnostics.
void StartRunExtensions(TJSFilterContext* context) {
    context->modules.Clear();
    context->isolate->SetCaptureStackTraceForUncaughtExceptions(context->diagnostics.requested, kDiagnosticFrames,
                                                                v8::StackTrace::kDetailed);
}

}  // namespace

// One run, in one sequence: everything that runs script code, then the close
// of the run (after which no termination request reaches it, run_control.h),
// then the outcome decided from what the script produced and whether the
// host's request came before the close. The script's promise jobs live in a
// queue of this execution alone: whatever Quit or a termination leaves in it
// is dropped with it, never run later in this execution or in the next.
int ExecuteScriptMain(TJSFilterContext* context, std::string& message) {
    context->promiseRejections.Clear();
    // A fast call of an earlier run that was stopped before its fallback
    // leaves nothing for this one.
    ForgetFastCallOutcome();
    Isolate* isolate = context->isolate;
    StartRunExtensions(context);

    Local<ObjectTemplate> global;
    Local<ObjectTemplate> userParamTemplate;
    PrepareTemplates(context, &global, &userParamTemplate);

    ScriptRun run;
    {
        std::unique_ptr<v8::MicrotaskQueue> jobs = v8::MicrotaskQueue::New(isolate, v8::MicrotasksPolicy::kExplicit);
        RunInNewContext(context, global, userParamTemplate, jobs.get(), &run);
        context->promiseRejections.Clear();
    }
    const bool terminated = context->runControl.Close(context, true);
    const int status = DecideStatus(context, run, terminated, message);
    RecordRunEnd(context, status, terminated, HeapExhausted(context));
    context->modules.Clear();
    context->ClearTemplates();
    return status;
}

}  // namespace qfjsbinding
