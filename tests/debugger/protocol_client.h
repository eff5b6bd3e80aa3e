// A DevTools protocol client for the tests: HTTP requests to the discovery
// addresses and one WebSocket session, every wait bounded so that a broken
// server fails a test instead of hanging it.
#ifndef QFJS_TESTS_DEBUGGER_PROTOCOL_CLIENT_H
#define QFJS_TESTS_DEBUGGER_PROTOCOL_CLIENT_H

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <picojson.h>

namespace inspector_test {

// Generous bound for anything a debugger waits for; only a hung server or a
// hung run reaches it.
constexpr std::chrono::seconds kPatience{30};

// host:port and path of ws://HOST:PORT/PATH.
struct WebSocketAddress {
    std::string host;
    std::string port;
    std::string path;
};
WebSocketAddress ParseWebSocketUrl(const std::string& url);

struct HttpAnswer {
    int status = 0;  // 0 when there was no answer
    std::string body;
};
// GET http://HOST:PORT<target>; `hostHeader` replaces the Host header.
HttpAnswer HttpGet(const WebSocketAddress& server, const std::string& target, const std::string& hostHeader = "");

class ProtocolClient {
public:
    ProtocolClient();
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // Opens the session at ws://...; false with `error` set when it cannot.
    bool Connect(const std::string& webSocketUrl, std::string* error);

    // Sends a command and waits for its answer: the whole answer object
    // ({"id", "result"} or {"id", "error"}), null when none came.
    picojson::value Call(const std::string& method, picojson::object params = {});
    // Sends a command without waiting; its id (0 when it could not be sent).
    int Send(const std::string& method, picojson::object params = {});
    // Waits for the answer to the command with this id, as Call.
    picojson::value WaitForAnswer(int id);
    // Waits for a notification (skipping and keeping others); its "params",
    // null when none came. `match` picks among several of the same name.
    picojson::value WaitFor(const std::string& method,
                            const std::function<bool(const picojson::value&)>& match = nullptr);
    // True once the server has closed the session.
    bool WaitForClose();
    bool closed() const { return closed_; }

private:
    class Connection;
    // Runs the client's I/O until `done` or the deadline; false on timeout.
    bool Pump(const std::function<bool()>& done);

    std::unique_ptr<Connection> connection_;
    std::deque<picojson::value> notifications_;
    std::deque<picojson::value> answers_;  // to commands sent with Send
    int nextId_ = 1;
    bool closed_ = false;
};

}  // namespace inspector_test

#endif
