// The studio's network side: an HTTP server with WebSocket upgrade on one
// thread (Boost.Beast), that lets a request reach the studio only after the
// RequestGuard accepted it (refused ones get 403 and are not read further).
// The studio's own logic lives behind StudioHandler; this file knows
// sockets, parsing and the order of writes.
#ifndef QFJS_HOST_STUDIO_HTTP_SERVER_H
#define QFJS_HOST_STUDIO_HTTP_SERVER_H

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/studio/request_guard.h"
#include "host/studio/run_listener.h"

namespace qfjs_studio {

// Largest request body (an uploaded picture file) and WebSocket message (a
// script's text).
constexpr std::uint64_t kMaxRequestBody = std::uint64_t{512} << 20;
constexpr std::uint64_t kMaxSocketMessage = std::uint64_t{64} << 20;

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // the target without its query
    std::string target;  // with the query
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The page's WebSocket: what the runner sends it goes out in order, on the
// network thread.
class SocketPeer : public RunListener {};

class StudioHandler {
public:
    virtual ~StudioHandler() = default;
    // Called on the network thread; must return quickly.
    virtual HttpAnswer Handle(const HttpRequest& request) = 0;
    virtual void OnSocketMessage(const std::shared_ptr<SocketPeer>& peer, const std::string& text) = 0;
    virtual void OnSocketClosed(const std::shared_ptr<SocketPeer>& peer) = 0;
};

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds `host` (an address or a name) at `port` (0: any free one).
    // Returns an empty text, or why it cannot listen.
    std::string Listen(const std::string& host, int port);
    // The port it listens on.
    int port() const;
    // Starts serving on a thread of its own; both must outlive Stop().
    void Serve(StudioHandler& handler, const RequestGuard& guard);
    // Stops serving and waits for the thread; open connections are dropped.
    // The connections' objects go with the server.
    void Stop();

    // The path that upgrades to the page's WebSocket.
    static constexpr const char* kSocketPath = "/ws";

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qfjs_studio

#endif
