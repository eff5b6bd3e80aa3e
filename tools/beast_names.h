// The short names the project's HTTP and WebSocket code (the debugger's
// server, the studio's server, the protocol tests' client) gives Boost's
// networking namespaces, so the three read alike. A source file brings them
// in with `using namespace qfjs_net;` inside its own anonymous namespace.
#ifndef QFJS_TOOLS_BEAST_NAMES_H
#define QFJS_TOOLS_BEAST_NAMES_H

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace qfjs_net {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

}  // namespace qfjs_net

#endif
