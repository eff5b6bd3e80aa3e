// The engine's side of debugging one execution: V8's inspector on the
// executing thread's isolate, one protocol session per connected debugger.
//
// Every call into the inspector happens on the executing thread: while the
// script runs (an interrupt the server's wake-up requests), while it is
// paused (the pause loop below) and while the run waits for a debugger. The
// waits end on the host's termination request, which the agent checks
// between short waits for messages.
#ifndef QFJS_ENGINE_DEBUGGER_DEBUG_AGENT_H
#define QFJS_ENGINE_DEBUGGER_DEBUG_AGENT_H

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <v8-inspector.h>
#include <v8.h>

#include "engine/debugger/devtools_server.h"

namespace qfjsbinding::inspector {

class InspectorAgent final : public v8_inspector::V8InspectorClient {
public:
    // `server` and `terminateRequested` outlive the agent. Called with the
    // isolate locked and entered.
    InspectorAgent(v8::Isolate* isolate, InspectorServer* server, const std::atomic<bool>* terminateRequested);
    // Ends the sessions and the engine's inspector (isolate locked).
    ~InspectorAgent() override;
    InspectorAgent(const InspectorAgent&) = delete;
    InspectorAgent& operator=(const InspectorAgent&) = delete;

    // The script context of the execution, named for the debugger's list of
    // contexts. Once per execution, before the script is compiled.
    void ContextCreated(v8::Local<v8::Context> context, const std::string& name);
    // Tells the debuggers the context is gone (the execution has ended).
    void ContextDestroyed();

    // Shows an exception that nothing in the script caught in the
    // debuggers' consoles, with where it was thrown.
    void ExceptionThrown(v8::Local<v8::Value> exception, v8::Local<v8::Message> message);

    // Waits until a debugger has attached and asked the run to go on
    // (Runtime.runIfWaitingForDebugger), then has every session pause at the
    // script's first statement. False when the host terminated the run.
    bool WaitForDebugger();

    // Hands the debuggers' queued messages to their sessions while the
    // script runs (from an interrupt). Does nothing while a message is being
    // handled or the script is paused: the pause loop handles them then.
    void DispatchEvents();

    // V8InspectorClient.
    void runMessageLoopOnPause(int contextGroupId) override;
    void quitMessageLoopOnPause() override;
    void runIfWaitingForDebugger(int contextGroupId) override;
    v8::Local<v8::Context> ensureDefaultContextInGroup(int contextGroupId) override;
    double currentTimeMS() override;
    std::unique_ptr<v8_inspector::StringBuffer> resourceNameToUrl(
        const v8_inspector::StringView& resourceName) override;

private:
    class Channel;
    struct Session {
        std::unique_ptr<Channel> channel;
        std::unique_ptr<v8_inspector::V8InspectorSession> session;
        ~Session();
    };

    bool Terminated() const { return terminateRequested_->load(); }
    // Handles the queued events in order; may be re-entered from the pause
    // loop when a message makes the script pause.
    void Dispatch();
    void Handle(const ServerEvent& event);

    v8::Isolate* isolate_;
    InspectorServer* server_;
    const std::atomic<bool>* terminateRequested_;
    std::unique_ptr<v8_inspector::V8Inspector> inspector_;
    v8::Global<v8::Context> context_;
    std::map<int, std::unique_ptr<Session>> sessions_;
    // Sessions whose debugger left while one of their messages was being
    // handled; they end when the outermost round of messages ends.
    std::set<int> closing_;
    std::deque<ServerEvent> pending_;
    int depth_ = 0;  // rounds of Dispatch on the stack
    bool paused_ = false;
    bool quitPause_ = false;
    bool released_ = false;  // a debugger sent Runtime.runIfWaitingForDebugger
};

}  // namespace qfjsbinding::inspector

#endif
