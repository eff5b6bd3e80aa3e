#include "tests/debugger/protocol_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/beast_names.h"

namespace inspector_test {

namespace {

using namespace qfjs_net;

}  // namespace

WebSocketAddress ParseWebSocketUrl(const std::string& url) {
    WebSocketAddress address;
    const std::string rest = url.rfind("ws://", 0) == 0 ? url.substr(5) : url;
    const std::size_t slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    address.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = hostPort.rfind(':');
    address.host = hostPort.substr(0, colon);
    address.port = colon == std::string::npos ? "" : hostPort.substr(colon + 1);
    return address;
}

HttpAnswer HttpGet(const WebSocketAddress& server, const std::string& target, const std::string& hostHeader) {
    HttpAnswer answer;
    net::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code error;
    tcp::resolver resolver(io);
    const auto addresses = resolver.resolve(server.host, server.port, error);
    if (error) return answer;
    // The tcp_stream fails a pending operation with a timeout once kPatience has passed, so io.run
    // always returns.
    stream.expires_after(kPatience);
    stream.async_connect(addresses, [&](beast::error_code e, const tcp::endpoint&) { error = e; });
    io.run();
    if (error) return answer;
    // 11 stands for HTTP/1.1.
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, hostHeader.empty() ? server.host + ":" + server.port : hostHeader);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    // The first run stopped when it ran out of work, and a stopped context must be restarted
    // before it can run the write and the read.
    io.restart();
    stream.expires_after(kPatience);
    http::async_write(stream, request, [&](beast::error_code e, std::size_t) {
        error = e;
        // The read starts only from the write's handler, so one run covers both steps, and error
        // ends up holding the result of the last step that ran.
        if (!e) http::async_read(stream, buffer, response, [&](beast::error_code r, std::size_t) { error = r; });
    });
    io.run();
    if (error) return answer;
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
    return answer;
}

class ProtocolClient::Connection {
public:
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool reading = false;
    bool failed = false;

    // Read re-arms itself after each message so that one read is always pending. The buffer is
    // emptied after copying so the next message does not include the previous one. After an error
    // nothing re-arms it, and failed stays true for good.
    void Read() {
        reading = true;
        ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
            reading = false;
            if (error) {
                failed = true;
                return;
            }
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
            Read();
        });
    }
};

ProtocolClient::ProtocolClient() : connection_(std::make_unique<Connection>()) {}

// Closes the socket directly, without a WebSocket close handshake. The error is ignored so
// destruction never throws.
ProtocolClient::~ProtocolClient() {
    beast::error_code ignored;
    beast::get_lowest_layer(connection_->ws).socket().close(ignored);
}

// run_one_for returns 0 when no handler ran in the time left. If the connection has also failed,
// nothing more can arrive, so Pump returns done()'s current value instead of spinning until the
// deadline. The restart is needed because the context stops whenever it runs out of work.
bool ProtocolClient::Pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (connection_->io.stopped()) connection_->io.restart();
        if (connection_->io.run_one_for(deadline - now) == 0 && connection_->failed) return done();
    }
    return true;
}

bool ProtocolClient::Connect(const std::string& webSocketUrl, std::string* error) {
    const WebSocketAddress address = ParseWebSocketUrl(webSocketUrl);
    beast::error_code failure;
    tcp::resolver resolver(connection_->io);
    const auto addresses = resolver.resolve(address.host, address.port, failure);
    if (failure) {
        *error = failure.message();
        return false;
    }
    bool finished = false;
    auto& lowest = beast::get_lowest_layer(connection_->ws);
    lowest.expires_after(kPatience);
    // The handlers chain connect, then handshake. finished is set only by a connect error or by
    // the end of the handshake.
    lowest.async_connect(addresses, [&](beast::error_code e, const tcp::endpoint&) {
        failure = e;
        if (e) {
            finished = true;
            return;
        }
        // The TCP timeout is cleared before the handshake because the WebSocket stream's own
        // suggested client timeouts govern the session from here on.
        lowest.expires_never();
        connection_->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        connection_->ws.async_handshake(address.host + ":" + address.port, address.path, [&](beast::error_code h) {
            failure = h;
            finished = true;
        });
    });
    Pump([&] { return finished; });
    // If Pump gives up at the deadline, finished is still false and the error says no answer came.
    if (!finished || failure) {
        *error = finished ? failure.message() : "no answer to the handshake";
        return false;
    }
    // Outgoing frames are marked as text, matching the JSON messages of the protocol.
    connection_->ws.text(true);
    connection_->Read();
    return true;
}

picojson::value ProtocolClient::Call(const std::string& method, picojson::object params) {
    const int id = Send(method, std::move(params));
    // When Send reports 0, Call returns null at once instead of waiting for an answer that cannot
    // come.
    return id == 0 ? picojson::value() : WaitForAnswer(id);
}

int ProtocolClient::Send(const std::string& method, picojson::object params) {
    // Ids start at 1 and only grow, which leaves 0 free to mean "not sent". The first command
    // serializes as {"id":1,"method":...,"params":{...}}.
    const int id = nextId_++;
    picojson::object command;
    command["id"] = picojson::value(static_cast<std::int64_t>(id));
    command["method"] = picojson::value(method);
    command["params"] = picojson::value(std::move(params));
    const std::string text = picojson::value(std::move(command)).serialize();
    bool written = false;
    // net::buffer refers to text without copying it, so Send must wait for the write to finish,
    // via Pump, while text is still alive.
    connection_->ws.async_write(net::buffer(text), [&](beast::error_code error, std::size_t) {
        written = true;
        if (error) connection_->failed = true;
    });
    // A timeout and a write error both give 0, and failed also ends every later wait.
    if (!Pump([&] { return written; }) || connection_->failed) return 0;
    return id;
}

picojson::value ProtocolClient::WaitForAnswer(int id) {
    picojson::value answer;
    // Messages that do not parse are dropped. picojson stores numbers as double, so an id is
    // compared after conversion to int. Other answers go to answers_ and notifications to
    // notifications_. When the awaited answer is found in inbox, the rest of inbox is left for
    // later calls.
    Pump([&] {
        while (!connection_->inbox.empty()) {
            picojson::value message;
            const std::string syntax = picojson::parse(message, connection_->inbox.front());
            connection_->inbox.pop_front();
            if (!syntax.empty()) continue;
            if (!message.contains("id")) {
                notifications_.push_back(message);
            } else if (message.get("id").is<double>() && static_cast<int>(message.get("id").get<double>()) == id) {
                answer = message;
                return true;
            } else {
                answers_.push_back(message);
            }
        }
        // Also finds an answer that an earlier wait, or WaitFor, already moved into answers_.
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (static_cast<int>(it->get("id").get<double>()) == id) {
                answer = *it;
                answers_.erase(it);
                return true;
            }
        }
        // On failure the wait ends with answer still null, which is also the result on timeout.
        return connection_->failed;
    });
    return answer;
}

picojson::value ProtocolClient::WaitFor(const std::string& method,
                                        const std::function<bool(const picojson::value&)>& match) {
    picojson::value found;
    // Unlike WaitForAnswer, this drains the whole inbox first and then searches notifications_ in
    // arrival order. The oldest match is taken, match sees only its params, and non-matching
    // notifications stay.
    auto take = [&] {
        while (!connection_->inbox.empty()) {
            picojson::value message;
            if (picojson::parse(message, connection_->inbox.front()).empty()) {
                (message.contains("id") ? answers_ : notifications_).push_back(message);
            }
            connection_->inbox.pop_front();
        }
        for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
            if (it->get("method").to_str() == method && (!match || match(it->get("params")))) {
                found = it->get("params");
                notifications_.erase(it);
                return true;
            }
        }
        return connection_->failed;
    };
    Pump(take);
    return found;
}

// The pending read fails when the server closes the session, so failed is the only sign of a close
// here. Any other read error also counts as closed. A timeout returns false.
bool ProtocolClient::WaitForClose() {
    Pump([&] { return connection_->failed; });
    closed_ = connection_->failed;
    return closed_;
}

}  // namespace inspector_test
