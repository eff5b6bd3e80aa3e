#include "engine/debugger/debug_agent.h"

#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include <unicode/ustring.h>

#include "engine/debugger/devtools_server.h"
#include "engine/debugger/script_url.h"

namespace qfjsbinding::inspector {

using v8_inspector::StringBuffer;
using v8_inspector::StringView;

namespace {

// All sessions share one group: the execution has one script context.
constexpr int kContextGroupId = 1;
// The longest the executing thread waits for a message before it looks at
// the host's termination request again.
constexpr std::chrono::milliseconds kPollInterval{20};

StringView ViewOf(const std::string& ascii) {
    return StringView(reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size());
}

// The inspector takes protocol text as UTF-16 (its 8-bit form is Latin-1),
// and gives it back as UTF-8 JSON in 8 bits or as UTF-16.
std::u16string Utf16Of(const std::string& utf8) {
    if (utf8.empty()) return std::u16string();
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), &length,
                         utf8.data(), static_cast<std::int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::u16string();
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string Utf8Of(const StringView& view) {
    if (view.is8Bit()) return std::string(reinterpret_cast<const char*>(view.characters8()), view.length());
    if (view.length() == 0) return std::string();
    std::string out(view.length() * 3, '\0');  // at most three bytes per unit
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(view.characters16()), static_cast<std::int32_t>(view.length()),
                       0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string();
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

// Hands a session's answers and notifications to the server.
class InspectorAgent::Channel final : public v8_inspector::V8Inspector::Channel {
public:
    Channel(InspectorServer* server, int session) : server_(server), session_(session) {}

    void sendResponse(int, std::unique_ptr<StringBuffer> message) override { Send(std::move(message)); }
    void sendNotification(std::unique_ptr<StringBuffer> message) override { Send(std::move(message)); }
    void flushProtocolNotifications() override {}

private:
    void Send(std::unique_ptr<StringBuffer> message) {
        // Called from inside the engine: nothing may be thrown back into it.
        try {
            server_->Send(session_, Utf8Of(message->string()));
        } catch (...) {}
    }

    InspectorServer* server_;
    int session_;
};

// The session goes before its channel, which it may still use as it ends.
InspectorAgent::Session::~Session() {
    session.reset();
}

InspectorAgent::InspectorAgent(v8::Isolate* isolate, InspectorServer* server,
                               const std::atomic<bool>* terminateRequested)
    : isolate_(isolate),
      server_(server),
      terminateRequested_(terminateRequested),
      inspector_(v8_inspector::V8Inspector::create(isolate, this)) {}

InspectorAgent::~InspectorAgent() {
    ContextDestroyed();
    sessions_.clear();
    inspector_.reset();
}

void InspectorAgent::ContextCreated(v8::Local<v8::Context> context, const std::string& name) {
    context_.Reset(isolate_, context);
    v8_inspector::V8ContextInfo info(context, kContextGroupId, ViewOf(name));
    // The context debuggers evaluate console input in (DevTools chooses the
    // one marked as default).
    static const std::string kAuxData = "{\"isDefault\":true}";
    info.auxData = ViewOf(kAuxData);
    inspector_->contextCreated(info);
}

void InspectorAgent::ContextDestroyed() {
    if (context_.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    inspector_->contextDestroyed(context_.Get(isolate_));
    context_.Reset();
}

void InspectorAgent::ExceptionThrown(v8::Local<v8::Value> exception, v8::Local<v8::Message> message) {
    if (context_.IsEmpty() || message.IsEmpty()) return;
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = context_.Get(isolate_);
    v8::String::Value text(isolate_, message->Get());
    v8::String::Value resource(isolate_, message->GetScriptResourceName());
    v8::Local<v8::StackTrace> stack = message->GetStackTrace();
    std::unique_ptr<v8_inspector::V8StackTrace> trace;
    if (!stack.IsEmpty() && stack->GetFrameCount() > 0) trace = inspector_->createStackTrace(stack);
    static const std::string kDetails = "Uncaught";
    const int line = message->GetLineNumber(context).FromMaybe(0);
    const int column = message->GetStartColumn(context).FromMaybe(0);
    inspector_->exceptionThrown(
        context, ViewOf(kDetails), exception,
        StringView(reinterpret_cast<const std::uint16_t*>(*text), static_cast<std::size_t>(text.length())),
        StringView(reinterpret_cast<const std::uint16_t*>(*resource), static_cast<std::size_t>(resource.length())),
        static_cast<unsigned>(line), static_cast<unsigned>(column), std::move(trace),
        message->GetScriptOrigin().ScriptId());
}

bool InspectorAgent::WaitForDebugger() {
    isolate_->SetIdle(true);
    while (!released_ && !Terminated()) {
        server_->WaitForEvents(kPollInterval);
        Dispatch();
    }
    isolate_->SetIdle(false);
    if (Terminated()) return false;
    static const std::string kReason = "Break on start";
    static const std::string kDetails = "{}";
    for (auto& [id, session] : sessions_)
        session->session->schedulePauseOnNextStatement(ViewOf(kReason), ViewOf(kDetails));
    return true;
}

void InspectorAgent::DispatchEvents() {
    // From an interrupt: not while a message is being handled (a script the
    // debugger evaluates reaches interrupt checks) nor while paused (the
    // pause loop handles them).
    if (depth_ > 0 || paused_) return;
    Dispatch();
}

void InspectorAgent::Dispatch() {
    ++depth_;
    try {
        // One queue for the nested rounds too (a breakpoint hit by an
        // expression the debugger evaluates pauses inside a message), so the
        // messages are handled in the order they came.
        for (ServerEvent& event : server_->TakeEvents()) pending_.push_back(std::move(event));
        while (!pending_.empty()) {
            const ServerEvent event = std::move(pending_.front());
            pending_.pop_front();
            Handle(event);
        }
    } catch (...) {
        // Out of memory while queueing or converting: the messages of this
        // round are lost, the run goes on.
    }
    if (--depth_ == 0) {
        for (const int id : closing_) sessions_.erase(id);
        closing_.clear();
    }
}

void InspectorAgent::Handle(const ServerEvent& event) {
    switch (event.kind) {
        case ServerEvent::Kind::kConnected: {
            auto session = std::make_unique<Session>();
            session->channel = std::make_unique<Channel>(server_, event.session);
            session->session = inspector_->connect(kContextGroupId, session->channel.get(), StringView());
            sessions_[event.session] = std::move(session);
            break;
        }
        case ServerEvent::Kind::kMessage: {
            auto found = sessions_.find(event.session);
            if (found == sessions_.end() || closing_.count(event.session)) break;
            const std::u16string text = Utf16Of(event.text);
            found->second->session->dispatchProtocolMessage(
                StringView(reinterpret_cast<const std::uint16_t*>(text.data()), text.size()));
            break;
        }
        case ServerEvent::Kind::kDisconnected:
            // Ending a session resumes a script it had paused. A session that
            // is handling a message further up the stack ends when that
            // returns.
            if (sessions_.count(event.session) == 0) break;
            if (depth_ > 1) {
                closing_.insert(event.session);
            } else {
                sessions_.erase(event.session);
            }
            if (sessions_.size() == closing_.size()) quitPause_ = true;
            break;
    }
}

void InspectorAgent::runMessageLoopOnPause(int) {
    // Also when a step lands in the next pause after the host's request:
    // the termination takes effect once the engine runs script code again.
    if (Terminated() || paused_) return;
    paused_ = true;
    quitPause_ = false;
    isolate_->SetIdle(true);
    // Messages that came while the script ran are answered first.
    Dispatch();
    while (!quitPause_ && !Terminated()) {
        server_->WaitForEvents(kPollInterval);
        Dispatch();
    }
    isolate_->SetIdle(false);
    paused_ = false;
}

void InspectorAgent::quitMessageLoopOnPause() {
    quitPause_ = true;
}

void InspectorAgent::runIfWaitingForDebugger(int) {
    released_ = true;
}

v8::Local<v8::Context> InspectorAgent::ensureDefaultContextInGroup(int) {
    if (context_.IsEmpty()) return v8::Local<v8::Context>();
    return context_.Get(isolate_);
}

double InspectorAgent::currentTimeMS() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

std::unique_ptr<StringBuffer> InspectorAgent::resourceNameToUrl(const StringView& resourceName) {
    try {
        const std::string name = Utf8Of(resourceName);
        const std::string url = ScriptUrl(name);
        if (url == name) return nullptr;  // the name serves as it is
        // Percent-encoded: plain ASCII, which the 8-bit form carries as it is.
        return StringBuffer::create(ViewOf(url));
    } catch (...) {
        return nullptr;  // the name stays as it is
    }
}

}  // namespace qfjsbinding::inspector
