/*
 * Serves the debugging protocol over HTTP and WebSocket on a thread of its own. The acceptor hands
 * each TCP connection to an HttpConnection, which answers discovery requests for the single target
 * or upgrades to a WebSocketSession at the target's random path. Sessions push connect, message
 * and disconnect events into a vector guarded by a mutex, which the executing thread drains with
 * TakeEvents; they wake it through the condition variable and the wake callback. Replies go the
 * other way by posting onto the io_context. Listen binds before Start launches the thread, and
 * Stop posts BeginClose and then joins.
 */
#include "engine/debugger/devtools_server.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <picojson.h>

#include "qfjs/version.h"
#include "tools/beast_names.h"

namespace qfjsbinding::inspector {

namespace {

using namespace qfjs_net;

// How long the end of an execution waits for debuggers to take the last
// messages and answer the close; a debugger that does not is cut off.
constexpr std::chrono::milliseconds kCloseGrace{300};
// An HTTP client that sends nothing is dropped after this.
constexpr std::chrono::seconds kHttpIdle{30};
// The largest protocol message taken from a debugger (a script source set
// with Debugger.setScriptSource can be large; anything beyond is refused).
constexpr std::size_t kMaxMessageBytes = 64u << 20;
// A failed accept (out of descriptors, say) is retried after this pause
// rather than at once, which would spin.
constexpr std::chrono::milliseconds kAcceptRetry{100};

// Only requests that name the server by an IP address or as localhost are
// served, as Node.js does: a web page cannot then reach the debugger through
// a host name of its own that resolves to this machine (DNS rebinding).
bool IsAllowedHost(std::string_view host) {
    if (host.empty()) return true;  // HTTP/1.0 without a Host header
    boost::system::error_code error;
    // The bracketed IPv6 form: in "[::1]:9229" the text between the brackets is "::1" and ":9229"
    // follows it. Anything after the bracket other than a port part is refused.
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        net::ip::make_address_v6(std::string(host.substr(1, close - 1)), error);
        return !error;
    }
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) host = host.substr(0, colon);
    if (boost::algorithm::iequals(host, "localhost")) return true;
    net::ip::make_address_v4(std::string(host), error);
    return !error;
}

std::string HostAndPort(const tcp::endpoint& endpoint) {
    const net::ip::address address = endpoint.address();
    const std::string text = address.to_string();
    return (address.is_v6() ? "[" + text + "]" : text) + ":" + std::to_string(endpoint.port());
}

class HttpConnection;
class WebSocketSession;

}  // namespace

// The io_context runs only on the thread that Start launches, so the state marked for that thread
// needs no lock; only the event vector is shared, under the mutex.
class InspectorServer::Impl {
public:
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    net::steady_timer closeDeadline{io};
    TargetDescription target;
    // A random UUID set by Listen; the WebSocket path must equal it, so a client learns it from
    // the discovery list or from webSocketUrl.
    std::string targetId;
    std::string hostAndPort;
    std::string webSocketUrl;
    // Called from the server's thread after each pushed event; Start sets it and Stop clears it
    // once the thread has ended.
    std::function<void()> wake;
    std::thread thread;

    // Touched on the server's thread only.
    bool stopping = false;
    // Ids start at 1 so that 0 can stand for a session that never registered, which
    // WebSocketSession::Gone checks.
    int nextSession = 1;
    // Weak references: each session is kept alive by its own pending handlers, and the map finds
    // it only while it lives.
    std::map<int, std::weak_ptr<WebSocketSession>> sessions;
    std::vector<std::weak_ptr<HttpConnection>> connections;

    void Accept();
    void Serve();
    void BeginClose();
    int Register(const std::shared_ptr<WebSocketSession>& session);
    void Unregister(int session);
    void Track(const std::shared_ptr<HttpConnection>& connection);

    // Queues an event for the executing thread (server's thread).
    void Push(ServerEvent event);

    // Shared with the executing thread.
    std::mutex mutex;
    std::condition_variable eventsChanged;
    std::vector<ServerEvent> events;
};

namespace {

// One protocol session: messages in both directions, in order, one write at
// a time.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(InspectorServer::Impl& server, tcp::socket socket) : server_(server), ws_(std::move(socket)) {}

    void Accept(const http::request<http::string_body>& request) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Whole messages in one frame each: some debuggers' clients (Node's
        // `node inspect`) do not join continuation frames.
        ws_.auto_fragment(false);
        // A larger message ends the read with an error, and OnRead then reports the session as
        // gone.
        ws_.read_message_max(kMaxMessageBytes);
        // The answer to the upgrade is built from the request at once; the
        // request need not outlive this call.
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
    }

    // Messages that arrive after Close or after a failure are dropped. Otherwise they wait in the
    // queue, so that only one async_write is outstanding at a time.
    void Send(std::string message) {
        if (closing_ || gone_) return;
        queue_.push_back(std::move(message));
        if (!writing_) Write();
    }

    // Closes once the queued messages are out.
    void Close() {
        closing_ = true;
        // If a write is in flight, OnWrite calls CloseNow once the queue is empty.
        if (!writing_) CloseNow();
    }

    // Drops the connection (a debugger that did not answer the close).
    void Drop() {
        beast::error_code ignored;
        // Closing the socket makes the pending read fail, so OnRead then reports the session as
        // gone.
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void OnAccept(beast::error_code error) {
        if (error) return;
        // A handshake that ends after BeginClose is refused, because BeginClose closes only the
        // sessions it found registered.
        if (server_.stopping) {
            Drop();
            return;
        }
        // The session registers only after the handshake, and its connected event is pushed before
        // its first read starts, so it precedes any of its messages.
        id_ = server_.Register(shared_from_this());
        server_.Push({ServerEvent::Kind::kConnected, id_, std::string()});
        Read();
    }

    void Read() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error) {
            Gone();
            return;
        }
        // The protocol is JSON text; binary frames carry nothing for us.
        if (ws_.got_text()) {
            server_.Push({ServerEvent::Kind::kMessage, id_, beast::buffers_to_string(buffer_.data())});
        }
        // Emptied before the next read, so the next message does not follow the bytes of this one.
        buffer_.consume(buffer_.size());
        Read();
    }

    void Write() {
        writing_ = true;
        ws_.text(true);
        // The front message stays in the queue until the write completes, so the buffer passed
        // here remains valid.
        ws_.async_write(net::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnWrite(error); });
    }

    void OnWrite(beast::error_code error) {
        writing_ = false;
        if (error) {
            // A failed write ends the session: the rest of the queue is discarded, and with gone_
            // set Send drops later messages.
            queue_.clear();
            Gone();
            return;
        }
        queue_.pop_front();
        if (!queue_.empty()) {
            Write();
        } else if (closing_) {
            CloseNow();
        }
    }

    void CloseNow() {
        // Acts once: after the close frame has been sent a later call does nothing, and a
        // connection that is already gone is only dropped.
        if (closeSent_ || gone_) {
            if (gone_) Drop();
            return;
        }
        closeSent_ = true;
        // The pending read ends when the debugger answers the close.
        ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code error) {
            if (error) self->Drop();
        });
    }

    void Gone() {
        if (gone_) return;
        gone_ = true;
        // A session that failed before it registered (id 0) reports nothing, so the executing
        // thread never sees a disconnect without a connect.
        if (id_ != 0) {
            server_.Unregister(id_);
            server_.Push({ServerEvent::Kind::kDisconnected, id_, std::string()});
        }
    }

    InspectorServer::Impl& server_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    int id_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool gone_ = false;
};

// An HTTP connection: discovery requests, or the upgrade to a session.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(InspectorServer::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

    void Start() { Read(); }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    void Read() {
        // Reset before each read, so a kept-alive connection does not mix the fields of two
        // requests.
        request_ = {};
        // Each request has kHttpIdle to arrive; when the timer expires the read fails and the
        // connection is closed.
        stream_.expires_after(kHttpIdle);
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error || server_.stopping) {
            Close();
            return;
        }
        const std::string_view host(request_[http::field::host].data(), request_[http::field::host].size());
        if (!IsAllowedHost(host)) {
            Respond(http::status::forbidden, "text/plain",
                    "The debugger answers only requests addressed to an IP address or localhost.\n", false);
            return;
        }
        std::string_view target(request_.target().data(), request_.target().size());
        // The query part is ignored: "/json/list?x=1" is served as "/json/list".
        target = target.substr(0, target.find('?'));
        if (websocket::is_upgrade(request_)) {
            if (target != "/" + server_.targetId) {
                Respond(http::status::not_found, "text/plain", "No debugging target at this address.\n", false);
                return;
            }
            // The idle timer is turned off before the socket moves to the session, which sets its
            // own WebSocket timeouts.
            stream_.expires_never();
            // The session keeps itself alive through its handlers; this connection starts no
            // further read and ends here.
            std::make_shared<WebSocketSession>(server_, stream_.release_socket())->Accept(request_);
            return;
        }
        if (request_.method() != http::verb::get) {
            Respond(http::status::method_not_allowed, "text/plain", "Only GET is served.\n", request_.keep_alive());
            return;
        }
        // Discovery addresses use the Host the client named, so they match the address it used;
        // without a Host they use the bound address.
        const std::string requestHost = host.empty() ? server_.hostAndPort : std::string(host);
        if (target == "/json" || target == "/json/list") {
            Respond(http::status::ok, "application/json; charset=UTF-8", TargetList(requestHost),
                    request_.keep_alive());
        } else if (target == "/json/version") {
            picojson::object version;
            version["Browser"] = picojson::value(std::string("qfjsbinding/") + QFJS_VERSION_STRING);
            version["Protocol-Version"] = picojson::value("1.3");
            Respond(http::status::ok, "application/json; charset=UTF-8", picojson::value(version).serialize(true),
                    request_.keep_alive());
        } else {
            Respond(http::status::not_found, "text/plain", "Unknown address; the targets are at /json/list.\n",
                    request_.keep_alive());
        }
    }

    // The one target as Node.js describes its own, so chrome://inspect,
    // VS Code and `node inspect` find it.
    std::string TargetList(const std::string& requestHost) const {
        const std::string address = requestHost + "/" + server_.targetId;
        picojson::object entry;
        entry["description"] = picojson::value("QuillFrame filter script");
        entry["devtoolsFrontendUrl"] =
            picojson::value("devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=" + address);
        entry["devtoolsFrontendUrlCompat"] =
            picojson::value("devtools://devtools/bundled/inspector.html?experiments=true&v8only=true&ws=" + address);
        entry["id"] = picojson::value(server_.targetId);
        entry["title"] = picojson::value(server_.target.title);
        entry["type"] = picojson::value("node");
        entry["url"] = picojson::value(server_.target.url);
        entry["webSocketDebuggerUrl"] = picojson::value("ws://" + address);
        return picojson::value(picojson::array{picojson::value(entry)}).serialize(true);
    }

    void Respond(http::status status, const char* type, std::string body, bool keepAlive) {
        // Shared with the write handler, so the response lives until async_write completes.
        auto response = std::make_shared<http::response<http::string_body>>(status, request_.version());
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-cache");
        response->keep_alive(keepAlive);
        response->body() = std::move(body);
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              // A connection that is not kept alive is closed after the answer;
                              // otherwise the next request is read.
                              if (error || !response->keep_alive()) {
                                  self->Close();
                              } else {
                                  self->Read();
                              }
                          });
    }

    InspectorServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

}  // namespace

void InspectorServer::Impl::Accept() {
    acceptor.async_accept(io, [this](beast::error_code error, tcp::socket socket) {
        // After BeginClose, a late socket or error is ignored and no further accept starts.
        if (stopping) return;
        if (error) {
            // operation_aborted means the acceptor was closed, so accepting ends.
            if (error == net::error::operation_aborted) return;
            acceptRetry.expires_after(kAcceptRetry);
            acceptRetry.async_wait([this](beast::error_code waited) {
                if (!waited && !stopping) Accept();
            });
            return;
        }
        auto connection = std::make_shared<HttpConnection>(*this, std::move(socket));
        Track(connection);
        connection->Start();
        // The next accept starts at once, while each connection goes on through its own handlers.
        Accept();
    });
}

void InspectorServer::Impl::Serve() {
    // A handler that throws (no memory) must not end the thread with the
    // sessions in it: the rest of the handlers still run.
    for (;;) {
        try {
            // io.run returns only when no work is left, which comes after BeginClose has closed
            // the acceptor and every handler has finished.
            io.run();
            return;
        } catch (...) {}
    }
}

void InspectorServer::Impl::BeginClose() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    // HTTP connections are closed at once; WebSocket sessions are closed gently below.
    for (const auto& weak : connections) {
        if (auto connection = weak.lock()) connection->Close();
    }
    connections.clear();
    // With no sessions no deadline is set, so io.run can return as soon as the handlers of the
    // closed connections finish.
    if (sessions.empty()) return;
    for (const auto& [id, weak] : sessions) {
        if (auto session = weak.lock()) session->Close();
    }
    // kCloseGrace counts from here. Unregister cancels the timer once the last session has gone;
    // otherwise the handler drops the sessions that remain.
    closeDeadline.expires_after(kCloseGrace);
    closeDeadline.async_wait([this](beast::error_code error) {
        if (error) return;  // every session closed in time
        for (const auto& [id, weak] : sessions) {
            if (auto session = weak.lock()) session->Drop();
        }
    });
}

int InspectorServer::Impl::Register(const std::shared_ptr<WebSocketSession>& session) {
    // Ids only grow and are never reused within a server, so a late event for an old session
    // cannot reach a new one.
    const int id = nextSession++;
    sessions[id] = session;
    return id;
}

void InspectorServer::Impl::Unregister(int session) {
    sessions.erase(session);
    // Cancelling the deadline once the last session leaves lets io.run end without waiting out the
    // grace period.
    if (stopping && sessions.empty()) closeDeadline.cancel();
}

void InspectorServer::Impl::Track(const std::shared_ptr<HttpConnection>& connection) {
    // Forget the connections that have ended, so a debugger polling the list
    // does not grow it.
    std::vector<std::weak_ptr<HttpConnection>> live;
    for (auto& weak : connections) {
        // Entries that have expired are dropped on each new connection, so the vector holds only
        // live connections plus the new one.
        if (!weak.expired()) live.push_back(std::move(weak));
    }
    live.push_back(connection);
    connections = std::move(live);
}

void InspectorServer::Impl::Push(ServerEvent event) {
    {
        // The lock covers only the push; notifying after releasing it lets the waiting thread take
        // the lock at once.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
    }
    eventsChanged.notify_all();
    // Lets the executing thread learn of the event even when it is not blocked in WaitForEvents.
    if (wake) wake();
}

InspectorServer::InspectorServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InspectorServer::~InspectorServer() {
    Stop();
}

std::unique_ptr<InspectorServer> InspectorServer::Listen(const std::string& host, std::uint16_t port,
                                                         TargetDescription target, std::string* error) {
    auto impl = std::make_unique<Impl>();
    const std::string where = host + ":" + std::to_string(port);
    beast::error_code failure;
    tcp::resolver resolver(impl->io);
    // numeric_service keeps the port from being looked up as a service name, and passive gives
    // addresses for listening.
    const tcp::resolver::results_type addresses =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service | tcp::resolver::passive, failure);
    if (failure) {
        *error = "cannot resolve the debugger's host " + host + ": " + failure.message();
        return nullptr;
    }
    // Tries each resolved address in order and keeps the first one that opens, binds and listens.
    // A failed step closes the acceptor and records the error for the message below.
    for (const auto& address : addresses) {
        beast::error_code step;
        tcp::acceptor& acceptor = impl->acceptor;
        acceptor.open(address.endpoint().protocol(), step);
        if (!step) acceptor.set_option(net::socket_base::reuse_address(true), step);
        if (!step) acceptor.bind(address.endpoint(), step);
        if (!step) acceptor.listen(net::socket_base::max_listen_connections, step);
        if (!step) break;
        failure = step;
        beast::error_code ignored;
        acceptor.close(ignored);
    }
    if (!impl->acceptor.is_open()) {
        *error = "cannot listen on " + where +
                 " for the debugger: " + (failure ? failure.message() : std::string("no address"));
        return nullptr;
    }
    // Read back so that for port 0, where the system chooses, the port actually bound is reported.
    const tcp::endpoint bound = impl->acceptor.local_endpoint(failure);
    if (failure) {
        *error = "cannot listen on " + where + " for the debugger: " + failure.message();
        return nullptr;
    }
    impl->target = std::move(target);
    impl->targetId = boost::uuids::to_string(boost::uuids::random_generator()());
    impl->hostAndPort = HostAndPort(bound);
    impl->webSocketUrl = "ws://" + impl->hostAndPort + "/" + impl->targetId;
    return std::unique_ptr<InspectorServer>(new InspectorServer(std::move(impl)));
}

void InspectorServer::Start(std::function<void()> wake) {
    impl_->wake = std::move(wake);
    // The first accept is queued before the thread starts, so io.run has work and does not return
    // at once.
    impl_->Accept();
    // The thread holds a raw pointer to Impl; Stop, which the destructor also runs, joins the
    // thread before Impl is freed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

const std::string& InspectorServer::webSocketUrl() const {
    return impl_->webSocketUrl;
}

void InspectorServer::Send(int session, std::string message) {
    // Posted to the server's thread, the only one that touches the session map; a session that has
    // gone by then drops the message.
    net::post(impl_->io, [impl = impl_.get(), session, text = std::move(message)]() mutable {
        auto found = impl->sessions.find(session);
        if (found == impl->sessions.end()) return;
        if (auto live = found->second.lock()) live->Send(std::move(text));
    });
}

std::vector<ServerEvent> InspectorServer::TakeEvents() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<ServerEvent> taken;
    // The swap takes every queued event in arrival order and leaves the shared vector empty, all
    // under one lock.
    taken.swap(impl_->events);
    return taken;
}

void InspectorServer::WaitForEvents(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Returns early when an event is already queued or arrives; otherwise it returns after the
    // timeout, so callers can check for termination.
    impl_->eventsChanged.wait_for(lock, timeout, [this] { return !impl_->events.empty(); });
}

void InspectorServer::Stop() {
    if (!impl_) return;
    // With a running thread, closing happens on that thread and is then joined; if Start was never
    // called, only the acceptor is closed.
    if (impl_->thread.joinable()) {
        net::post(impl_->io, [impl = impl_.get()] { impl->BeginClose(); });
        impl_->thread.join();
    } else {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
    }
    // The server's thread is gone: nothing calls the wake-up function later.
    impl_->wake = nullptr;
}

}  // namespace qfjsbinding::inspector
