// Who may talk to the studio. Every request must
// - name the studio in its Host header (an IP address, localhost, the
//   address it listens on or this machine's name, with the studio's port):
//   a page of another site that makes its own name resolve to 127.0.0.1
//   (DNS rebinding) sends its own name and is refused;
// - come from the studio's own page when it says where it comes from (an
//   Origin header naming the same address), since a browser lets any page
//   send requests, and WebSocket connections, to any address;
// - carry the access token: in the address (?token=, as printed), in the
//   cookie the studio sets on the first page load, or in the header
//   X-QFJS-Token.
#ifndef QFJS_HOST_STUDIO_REQUEST_GUARD_H
#define QFJS_HOST_STUDIO_REQUEST_GUARD_H

#include <string>
#include <string_view>
#include <vector>

namespace qfjs_studio {

// The parts of a request the guard reads; absent headers are empty.
struct RequestCredentials {
    std::string_view host;    // Host
    std::string_view origin;  // Origin
    std::string_view cookie;  // Cookie
    std::string_view header;  // X-QFJS-Token
    std::string_view target;  // the request target, with its query
};

class RequestGuard {
public:
    // `listenHost` is the --host address; `machineNames` names this machine
    // may be reached by (its host name).
    RequestGuard(std::string token, int port, std::string listenHost, std::vector<std::string> machineNames);

    // An empty text when the request may go on, else why it is refused.
    std::string Check(const RequestCredentials& request) const;

    // True when the request carries the token in its address (the first
    // page load), so the answer should set the cookie.
    bool TokenInTarget(std::string_view target) const;
    // The Set-Cookie value that lets the page's later requests through: the
    // cookie is named after the port, since browsers share cookies between
    // the ports of one address.
    std::string CookieHeader() const;
    const std::string& cookie_name() const { return cookieName_; }

private:
    bool AllowedHostName(std::string_view name) const;

    std::string token_;
    int port_;
    std::string listenHost_;
    std::vector<std::string> machineNames_;
    std::string cookieName_;
};

// The value of `name` in a query (?a=1&b=2) or a Cookie header (a=1; b=2);
// empty when absent.
std::string_view QueryValue(std::string_view target, std::string_view name);
std::string_view CookieValue(std::string_view cookie, std::string_view name);

}  // namespace qfjs_studio

#endif
