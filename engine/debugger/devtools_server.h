// The debugger's network side for one execution: HTTP discovery
// (/json/list, /json/version) and the DevTools protocol sessions over
// WebSocket, served as Node.js serves them, on a thread of its own.
//
// The server never touches the script engine. What debuggers send is queued
// as events that the executing thread takes (InspectorAgent); what the engine
// answers is handed to Send from that thread and written by the server's
// thread. A wake-up function, called on the server's thread after each new
// event, lets the executing thread notice messages while a script runs.
#ifndef QFJS_ENGINE_DEBUGGER_DEVTOOLS_SERVER_H
#define QFJS_ENGINE_DEBUGGER_DEVTOOLS_SERVER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qfjsbinding::inspector {

// What the discovery list says about the one target, the execution.
struct TargetDescription {
    std::string title;  // the script's file name, or a general name
    std::string url;    // the main script's URL
};

// Something a debugger did, for the executing thread.
struct ServerEvent {
    enum class Kind { kConnected, kMessage, kDisconnected };
    Kind kind = Kind::kMessage;
    int session = 0;
    std::string text;  // the protocol message (kMessage), UTF-8
};

class InspectorServer {
public:
    // Resolves `host` and listens on the first of its addresses that accepts
    // (port 0 picks a free port). Null with `error` set when it cannot.
    static std::unique_ptr<InspectorServer> Listen(const std::string& host, std::uint16_t port,
                                                   TargetDescription target, std::string* error);
    // Stops the server (as Stop).
    ~InspectorServer();
    InspectorServer(const InspectorServer&) = delete;
    InspectorServer& operator=(const InspectorServer&) = delete;

    // Starts serving; `wake` is called on the server's thread after an
    // event was queued (it must be thread-safe and quick).
    void Start(std::function<void()> wake);

    // ws://HOST:PORT/ID, with the port actually listened on and an id that
    // cannot be guessed.
    const std::string& webSocketUrl() const;

    // Queues a message to a session; dropped when the session is gone. Any
    // thread.
    void Send(int session, std::string message);
    // Takes the queued events in their order. Any thread.
    std::vector<ServerEvent> TakeEvents();
    // Returns when an event is queued or `timeout` has passed.
    void WaitForEvents(std::chrono::milliseconds timeout);

    // Stops listening at once (the port is free when this returns), lets
    // the messages already queued go out and closes the sessions (for at
    // most a short grace period), then ends the server's thread.
    void Stop();

    // The server's workings, defined and used in devtools_server.cc only.
    class Impl;

private:
    explicit InspectorServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qfjsbinding::inspector

#endif
