#include "host/studio/request_guard.h"

#include <cctype>
#include <cstdlib>

#include "host/studio/access_token.h"

namespace qfjs_studio {

namespace {

// Byte-wise ASCII folding through unsigned char, so bytes above 127 are valid input to tolower.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsIpv4Literal(std::string_view name) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::string_view part =
            name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool IsIpv6Literal(std::string_view name) {
    // Only the brackets and the character set are checked, not the address's structure. "[::1]"
    // passes, and fewer than two characters inside fails.
    if (name.size() < 4 || name.front() != '[' || name.back() != ']') return false;
    for (const char c : name.substr(1, name.size() - 2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

// Splits "name[:port]" (the name may be a bracketed IPv6 address); false
// when the port is not a number 1..65535. Without a port, 80.
bool SplitAuthority(std::string_view authority, std::string_view* name, int* port) {
    std::size_t colon = std::string_view::npos;
    // After a bracketed name, a port may only follow as a colon right after ']'. Otherwise the
    // last colon splits, so "localhost:8080" gives "localhost" and 8080.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            colon = close + 1;
        }
    } else {
        colon = authority.rfind(':');
    }
    *name = authority.substr(0, colon);
    // With no port the whole authority is the name and the port is 80, so a portless Host passes
    // only when the studio listens on 80.
    if (colon == std::string_view::npos) {
        *port = 80;
        return !name->empty();
    }
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keeps the value below 100000, so the int cannot overflow before the
    // range check.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *port = value;
    return !name->empty() && value >= 1 && value <= 65535;
}

}  // namespace

// The first pair with that name wins, and its value comes back as written, without
// percent-decoding. A pair without '=' is skipped: "/?a=1&token=x" gives "x" for "token".
std::string_view QueryValue(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::string_view();
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return std::string_view();
}

std::string_view CookieValue(std::string_view cookie, std::string_view name) {
    while (!cookie.empty()) {
        const std::size_t semicolon = cookie.find(';');
        std::string_view pair = cookie.substr(0, semicolon);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
        if (semicolon == std::string_view::npos) break;
        cookie = cookie.substr(semicolon + 1);
    }
    return std::string_view();
}

// Port 8080 gives the cookie name "qfjs_studio_8080".
RequestGuard::RequestGuard(std::string token, int port, std::string listenHost, std::vector<std::string> machineNames)
    : token_(std::move(token)),
      port_(port),
      listenHost_(std::move(listenHost)),
      machineNames_(std::move(machineNames)),
      cookieName_("qfjs_studio_" + std::to_string(port)) {}

bool RequestGuard::AllowedHostName(std::string_view name) const {
    // An address cannot be rebound to another machine; only names can.
    if (IsIpv4Literal(name) || IsIpv6Literal(name)) return true;
    if (EqualsNoCase(name, "localhost") || EqualsNoCase(name, listenHost_)) return true;
    // Empty machine names are skipped.
    for (const std::string& machine : machineNames_) {
        if (!machine.empty() && EqualsNoCase(name, machine)) return true;
    }
    return false;
}

std::string RequestGuard::Check(const RequestCredentials& request) const {
    std::string_view hostName;
    int hostPort = 0;
    if (!SplitAuthority(request.host, &hostName, &hostPort) || hostPort != port_ || !AllowedHostName(hostName)) {
        return "the request names another host (" + std::string(request.host) + ")";
    }
    if (!request.origin.empty()) {
        constexpr std::string_view kScheme = "http://";
        std::string_view originName;
        int originPort = 0;
        if (request.origin.substr(0, kScheme.size()) != kScheme ||
            !SplitAuthority(request.origin.substr(kScheme.size()), &originName, &originPort) ||
            originPort != hostPort || !EqualsNoCase(originName, hostName)) {
            return "the request comes from another site (" + std::string(request.origin) + ")";
        }
    }
    // Any one of the three places is enough, tried as query, cookie, header.
    if (SameToken(QueryValue(request.target, "token"), token_) ||
        SameToken(CookieValue(request.cookie, cookieName_), token_) || SameToken(request.header, token_)) {
        return std::string();
    }
    return "the request does not carry the studio's token; open the address qfjs studio printed";
}

bool RequestGuard::TokenInTarget(std::string_view target) const {
    return SameToken(QueryValue(target, "token"), token_);
}

std::string RequestGuard::CookieHeader() const {
    // HttpOnly keeps page scripts from reading the cookie, and SameSite=Strict keeps other sites'
    // requests from carrying it.
    return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace qfjs_studio
