#include "engine/debugger/debug_run.h"

#include <vector>

#include <boost/filesystem/path.hpp>

#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"
#include "engine/debugger/cpu_profile.h"
#include "engine/debugger/debug_agent.h"
#include "engine/debugger/devtools_server.h"
#include "engine/debugger/script_url.h"

namespace qfjsbinding::inspector {

namespace {

// Runs on the executing thread at the script's next interrupt check, after
// the server queued something. The run that asked may have ended since (an
// interrupt stays queued in the isolate), so the context's current run is
// looked up, if there is one.
void DispatchOnInterrupt(v8::Isolate* isolate, void*) {
    TJSFilterContext* context = ContextOf(isolate);
    if (context && context->debugging.run) context->debugging.run->DispatchEvents();
}

// V8 reports here an exception that reached a verbose catcher (the runner's,
// see WatchUncaughtExceptions) while the run is debugged.
void OnUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> exception) {
    TJSFilterContext* context = ContextOf(message->GetIsolate());
    if (!context || !context->debugging.run) return;
    try {
        context->debugging.run->ExceptionThrown(exception, message);
    } catch (...) {
        // Out of memory: the debugger misses the report, the run goes on.
    }
}

std::string TitleOf(const std::string& scriptFile) {
    if (scriptFile.empty()) return "QuillFrame filter script";
    const std::string name = boost::filesystem::path(scriptFile).filename().string();
    return name.empty() ? scriptFile : name;
}

}  // namespace

int DebugRun::Open(const DebugRequest& request, const std::string& scriptFile, std::unique_ptr<DebugRun>* out) {
    out->reset();
    if (!request.inspect && request.cpuProfilePath.empty()) return 0;
    std::unique_ptr<DebugRun> run(new DebugRun());
    run->scriptName_ = MainScriptName(scriptFile);
    run->breakOnStart_ = request.breakOnStart;
    run->readyProc_ = request.readyProc;
    if (!request.cpuProfilePath.empty()) {
        std::string error;
        run->profile_ = CpuProfileRecorder::Create(request.cpuProfilePath, &error);
        if (!run->profile_) return kCpuProfileUnwritable;
    }
    if (request.inspect) {
        std::string error;
        run->server_ = InspectorServer::Listen(
            request.host, request.port, TargetDescription{TitleOf(scriptFile), ScriptUrl(run->scriptName_)}, &error);
        if (!run->server_) return kInspectorCannotListen;
    }
    *out = std::move(run);
    return 0;
}

DebugRun::~DebugRun() = default;

void DebugRun::Begin(TJSFilterContext* context) {
    context_ = context;
    v8::Isolate* isolate = context->isolate;
    if (profile_) profile_->Start(isolate);
    if (!server_) return;
    agent_ = std::make_unique<InspectorAgent>(isolate, server_.get(), &context->terminateRequested);
    isolate->AddMessageListenerWithErrorLevel(OnUncaughtException, v8::Isolate::kMessageError);
    server_->Start([isolate] { isolate->RequestInterrupt(DispatchOnInterrupt, nullptr); });
    if (readyProc_) readyProc_(context->hostData, server_->webSocketUrl().c_str());
}

std::string DebugRun::End() {
    std::string error;
    try {
        if (profile_) profile_->Finish(&error);
    } catch (...) {
        // Out of memory for the profile's text: the profile's failure, not
        // the run's; the debugger below is closed all the same.
        try {
            error = "not enough memory to write the CPU profile";
        } catch (...) {}
    }
    profile_.reset();
    engineConsole_.Reset();
    // The sessions hear that the context is gone before the server closes
    // their connections.
    if (agent_) context_->isolate->RemoveMessageListeners(OnUncaughtException);
    agent_.reset();
    if (server_) server_->Stop();
    return error;
}

void DebugRun::ContextCreated(v8::Local<v8::Context> scriptContext) {
    if (agent_) agent_->ContextCreated(scriptContext, scriptName_);
}

void DebugRun::KeepEngineConsole(v8::Local<v8::Context> scriptContext) {
    if (!agent_) return;
    v8::Isolate* isolate = context_->isolate;
    v8::Local<v8::Value> console;
    // Without it the debugger only misses the console calls.
    if (!scriptContext->Global()->Get(scriptContext, js::Name(isolate, "console")).ToLocal(&console) ||
        !console->IsObject()) {
        return;
    }
    engineConsole_.Reset(isolate, console.As<v8::Object>());
}

bool DebugRun::ForwardConsoleCall(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (engineConsole_.IsEmpty() || !info.Data()->IsString()) return true;
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> scriptContext = isolate->GetCurrentContext();
    v8::Local<v8::Object> console = engineConsole_.Get(isolate);
    v8::TryCatch catcher(isolate);
    v8::Local<v8::Value> member;
    if (console->Get(scriptContext, info.Data()).ToLocal(&member) && member->IsFunction()) {
        std::vector<v8::Local<v8::Value>> arguments;
        arguments.reserve(static_cast<std::size_t>(info.Length()));
        for (int i = 0; i < info.Length(); ++i) arguments.push_back(info[i]);
        // The engine's console formats nothing and calls no script code: it
        // hands the values to the debuggers. The call site it reports is the
        // script's, since this callback adds no script frame.
        v8::Local<v8::Value> ignored;
        if (!member.As<v8::Function>()
                 ->Call(scriptContext, console, info.Length(), arguments.data())
                 .ToLocal(&ignored)) {
            // Only the host's termination ends it (below); the script's
            // member goes on either way.
        }
    }
    if (catcher.HasTerminated()) {
        catcher.ReThrow();
        return false;
    }
    return true;
}

bool DebugRun::WaitForDebugger() {
    if (!agent_ || !breakOnStart_) return true;
    return agent_->WaitForDebugger();
}

void DebugRun::ExceptionThrown(v8::Local<v8::Value> exception, v8::Local<v8::Message> message) {
    if (agent_) agent_->ExceptionThrown(exception, message);
}

void DebugRun::DispatchEvents() {
    if (agent_) agent_->DispatchEvents();
}

DebugScope::DebugScope(TJSFilterContext* context, DebugRun* run) : context_(context), run_(run) {
    context_->debugging.profileError.clear();
    if (!run_) return;
    run_->Begin(context_);
    context_->debugging.run = run_;
}

DebugScope::~DebugScope() {
    if (!run_) return;
    context_->debugging.run = nullptr;
    std::string error = run_->End();
    context_->debugging.profileError.swap(error);
}

void OnScriptContextCreated(TJSFilterContext* context, v8::Local<v8::Context> scriptContext) {
    if (context->debugging.run) context->debugging.run->ContextCreated(scriptContext);
}

void WatchUncaughtExceptions(TJSFilterContext* context, v8::TryCatch& catcher) {
    if (context->debugging.run && context->debugging.run->debugging()) catcher.SetVerbose(true);
}

void KeepEngineConsole(TJSFilterContext* context, v8::Local<v8::Context> scriptContext) {
    if (context->debugging.run) context->debugging.run->KeepEngineConsole(scriptContext);
}

bool ForwardConsoleCall(TJSFilterContext* context, const v8::FunctionCallbackInfo<v8::Value>& info) {
    return !context->debugging.run || context->debugging.run->ForwardConsoleCall(info);
}

bool WaitForDebuggerIfAsked(TJSFilterContext* context) {
    return !context->debugging.run || context->debugging.run->WaitForDebugger();
}

v8::MaybeLocal<v8::Script> CompileMainScript(TJSFilterContext* context, v8::Local<v8::Context> scriptContext,
                                             v8::Local<v8::String> source) {
    if (!context->debugging.run) return v8::Script::Compile(scriptContext, source);
    v8::Isolate* isolate = context->isolate;
    v8::Local<v8::String> name;
    if (!js::NewString(isolate, context->debugging.run->scriptName(), &name)) return v8::MaybeLocal<v8::Script>();
    v8::ScriptOrigin origin(isolate, name);
    return v8::Script::Compile(scriptContext, source, &origin);
}

}  // namespace qfjsbinding::inspector
