/*
 * Accepts TCP connections on one io_context thread and runs each through an HttpSession. The
 * session reads the header first and has the RequestGuard check it, then reads the body, passes
 * the request to StudioHandler::Handle and writes the answer before reading the next request on
 * the same connection. An upgrade request for kSocketPath hands its socket to a SocketSession
 * instead. A SocketSession feeds incoming text messages to OnSocketMessage and writes queued text
 * and image messages one at a time. Every pending handler captures a shared pointer to its
 * session, which keeps the session alive. Listen must succeed before Serve, and Stop ends the
 * thread.
 */
#include "host/studio/http_server.h"

#include <array>
#include <chrono>
#include <deque>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/beast_names.h"

namespace qfjs_studio {

namespace {

using namespace qfjs_net;

// A connection that sends nothing for this long is closed.
constexpr auto kIdleTimeout = std::chrono::seconds(120);

// An absent field and an empty one both give an empty view. The view points into the parsed header
// and must not outlive it.
std::string_view Field(const http::request_header<>& header, http::field field) {
    const auto it = header.find(field);
    if (it == header.end()) return std::string_view();
    return std::string_view(it->value().data(), it->value().size());
}

// The same lookup by name, for fields that have no Beast enum value, such as X-QFJS-Token.
std::string_view Field(const http::request_header<>& header, std::string_view name) {
    const auto it = header.find(beast::string_view(name.data(), name.size()));
    if (it == header.end()) return std::string_view();
    return std::string_view(it->value().data(), it->value().size());
}

// Keeps the target up to its first '?', so "/run?x=1" gives "/run". A target without a '?' comes
// back whole.
std::string PathOf(std::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

// One upgraded connection. Send posts to the network thread and every handler runs there, so
// queue_, writing_ and closed_ are touched by that one thread only.
class SocketSession final : public SocketPeer, public std::enable_shared_from_this<SocketSession> {
public:
    SocketSession(tcp::socket&& socket, StudioHandler& handler) : ws_(std::move(socket)), handler_(handler) {}

    void Accept(const http::request<http::string_body>& request) {
        // Uses Beast's suggested server timeouts for the handshake and for an idle connection.
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A larger message fails the read, which ends the session through Closed.
        ws_.read_message_max(kMaxSocketMessage);
        // Pictures go out in one frame each: there is no proxy in between
        // that would want them cut.
        ws_.auto_fragment(false);
        // A failed handshake goes through Closed, so the handler hears of the close even for a
        // socket that never opened.
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->Closed();
            self->Read();
        });
    }

    void SendText(std::string json, const std::string& replaces) override {
        Send(Outgoing{false, std::make_shared<std::string>(std::move(json)), nullptr, replaces});
    }

    void SendImage(ImageMessage image, const std::string& replaces) override {
        Send(Outgoing{true, nullptr, std::make_shared<ImageMessage>(std::move(image)), replaces});
    }

private:
    struct Outgoing {
        bool binary = false;
        std::shared_ptr<std::string> text;
        std::shared_ptr<ImageMessage> image;
        std::string replaces;
    };

    // From any thread: the message is queued on the network thread.
    void Send(Outgoing message) {
        net::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
            self->Queue(std::move(message));
        });
    }

    // A message with a replaces key takes the place of a queued message with the same key instead
    // of being appended, so of several result previews only the newest one still waiting is sent.
    // Index 0 is skipped while writing_ is set, because async_write is still reading its buffers.
    void Queue(Outgoing message) {
        if (closed_) return;
        if (!message.replaces.empty()) {
            // The first message may be on its way already.
            for (std::size_t i = writing_ ? 1 : 0; i < queue_.size(); ++i) {
                if (queue_[i].replaces == message.replaces) {
                    queue_[i] = std::move(message);
                    return;
                }
            }
        }
        // With no write in flight, this starts one; otherwise the write handler picks the message
        // up when the current write ends.
        queue_.push_back(std::move(message));
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        writing_ = true;
        // The message stays at the front until its write ends, so the strings it points to live
        // while Beast sends them.
        const Outgoing& next = queue_.front();
        ws_.binary(next.binary);
        // Text goes out as one buffer followed by an empty one. An image goes out as its header
        // followed by its pixels, in one frame, without first joining them into one string.
        std::array<net::const_buffer, 2> buffers;
        if (next.binary) {
            buffers = {net::buffer(next.image->header), net::buffer(next.image->pixels)};
        } else {
            buffers = {net::buffer(*next.text), net::const_buffer()};
        }
        ws_.async_write(buffers, [self = shared_from_this()](beast::error_code error, std::size_t) {
            // The finished message is popped before the error check, so it leaves the queue on
            // success and on failure alike.
            self->queue_.pop_front();
            if (error) return self->Closed();
            if (self->queue_.empty()) {
                self->writing_ = false;
            } else {
                self->WriteNext();
            }
        });
    }

    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->Closed();
            // Binary messages from the page are read and dropped.
            if (self->ws_.got_text()) {
                const std::string text = beast::buffers_to_string(self->buffer_.data());
                self->handler_.OnSocketMessage(self, text);
            }
            // The buffer is emptied before the next read, so each message starts with an empty
            // buffer.
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }

    // Runs once only, though both a failed read and a failed write may reach it. After it, Queue
    // drops every new message.
    void Closed() {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        writing_ = false;
        handler_.OnSocketClosed(shared_from_this());
    }

    websocket::stream<beast::tcp_stream> ws_;
    StudioHandler& handler_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> queue_;
    bool writing_ = false;
    bool closed_ = false;
};

// One plain HTTP connection, reading one request at a time. A fresh parser is made for each
// request, because a Beast parser reads a single message.
class HttpSession final : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, StudioHandler& handler, const RequestGuard& guard)
        : stream_(std::move(socket)), handler_(handler), guard_(guard) {}

    void Read() {
        // emplace replaces the previous request's parser, and the body limit is set before any
        // reading starts.
        parser_.emplace();
        parser_->body_limit(kMaxRequestBody);
        // Each request's reading gets kIdleTimeout afresh. The same timer also covers the answer's
        // write, which is not given a timeout of its own.
        stream_.expires_after(kIdleTimeout);
        // The header first: a refused request is answered before its body
        // is read.
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
    }

private:
    void OnHeader(beast::error_code error) {
        if (error) return Close();
        const http::request_header<>& header = parser_->get().base();
        RequestCredentials credentials;
        credentials.host = Field(header, http::field::host);
        credentials.origin = Field(header, http::field::origin);
        credentials.cookie = Field(header, http::field::cookie);
        credentials.header = Field(header, "X-QFJS-Token");
        const std::string target(header.target());
        credentials.target = target;
        // The credentials are views into the header and into target, so they are valid only during
        // this call.
        const std::string refusal = guard_.Check(credentials);
        if (!refusal.empty()) {
            HttpAnswer answer{403, "text/plain; charset=utf-8", "qfjs studio: " + refusal + "\n", {}};
            // The refused request is answered with keep-alive off, so the connection closes after
            // the 403 and the body is never read.
            return Write(answer, header.version(), false);
        }
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code e, std::size_t) { self->OnRequest(e); });
    }

    void OnRequest(beast::error_code error) {
        // A body over kMaxRequestBody gets a 413 and then the connection closes; any other read
        // error just closes it.
        if (error == http::error::body_limit) {
            HttpAnswer answer{413, "text/plain; charset=utf-8", "qfjs studio: the request is too large\n", {}};
            return Write(answer, parser_->get().version(), false);
        }
        if (error) return Close();
        http::request<http::string_body> request = parser_->release();
        const std::string target(request.target());
        // Only an upgrade request for kSocketPath becomes a WebSocket; an upgrade request for any
        // other path is handled as a plain request.
        if (websocket::is_upgrade(request) && PathOf(target) == HttpServer::kSocketPath) {
            // The stream's timer is switched off before its socket is handed over. This session
            // then starts nothing more and ends when its last reference goes.
            stream_.expires_never();
            std::make_shared<SocketSession>(stream_.release_socket(), handler_)->Accept(request);
            return;
        }
        HttpRequest studioRequest;
        studioRequest.method = std::string(request.method_string());
        studioRequest.target = target;
        studioRequest.path = PathOf(studioRequest.target);
        studioRequest.body = std::move(request.body());
        // Handle runs on the network thread, so no other connection is served while it works.
        Write(handler_.Handle(studioRequest), request.version(), request.keep_alive());
    }

    void Write(const HttpAnswer& answer, unsigned version, bool keepAlive) {
        // The response is shared and captured by the write handler, because async_write needs it
        // to stay alive until the write ends.
        auto response =
            std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), version);
        response->set(http::field::server, "qfjs-studio");
        response->set(http::field::content_type, answer.contentType);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        // The first address carries the token; no page may learn it as its
        // referrer.
        response->set("Referrer-Policy", "no-referrer");
        // The answer's own headers are set last, so they replace any header of the same name set
        // above.
        for (const auto& [name, value] : answer.headers) response->set(name, value);
        response->body() = answer.body;
        response->keep_alive(keepAlive);
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              // With keep-alive, the next request is read on the same stream.
                              if (error || !response->keep_alive()) return self->Close();
                              self->Read();
                          });
    }

    void Close() {
        beast::error_code ignored;
        // Only the sending side is shut. No read follows, so the session ends when its last
        // handler lets go of it.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    StudioHandler& handler_;
    const RequestGuard& guard_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

// Serve sets handler and guard. The io_context is told that a single thread runs it.
struct HttpServer::Impl {
    Impl() : acceptor(io) {}

    void Accept() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            // operation_aborted ends the accept loop. Any other error skips only that connection
            // and accepting continues.
            if (error == net::error::operation_aborted) return;
            if (!error) std::make_shared<HttpSession>(std::move(socket), *handler, *guard)->Read();
            Accept();
        });
    }

    StudioHandler* handler = nullptr;
    const RequestGuard* guard = nullptr;
    net::io_context io{1};
    tcp::acceptor acceptor;
    std::thread thread;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Listen(const std::string& host, int port) {
    beast::error_code error;
    tcp::resolver resolver(impl_->io);
    // Only the first endpoint found is bound, even when the name resolves to several addresses.
    const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, error);
    if (error || endpoints.empty()) return "cannot find the address " + host + ": " + error.message();
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // Each step runs only if every earlier step succeeded, so error holds the first failure.
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        return "cannot listen on " + host + " port " + std::to_string(port) + ": " + error.message();
    }
    return std::string();
}

void HttpServer::Serve(StudioHandler& handler, const RequestGuard& guard) {
    impl_->handler = &handler;
    impl_->guard = &guard;
    impl_->Accept();
    // Accept is queued before the thread starts, so run() has work waiting and does not return at
    // once.
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

int HttpServer::port() const {
    beast::error_code ignored;
    // After a bind to port 0 this gives the port the system chose; on an error it gives 0.
    return impl_->acceptor.local_endpoint(ignored).port();
}

void HttpServer::Stop() {
    // A call before Serve, or a second call, finds no joinable thread and does nothing.
    if (!impl_->thread.joinable()) return;
    // stop makes run() return without running the handlers still pending.
    impl_->io.stop();
    impl_->thread.join();
}

}  // namespace qfjs_studio
