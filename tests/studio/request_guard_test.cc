// Who may talk to the studio: the Host and Origin rules against DNS
// rebinding and other sites' pages, and the token in each of its three
// places; the command line's own checks.
#include "host/studio/request_guard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/studio/access_token.h"
#include "host/studio/studio_options.h"

namespace {

using qfjs_studio::RequestCredentials;
using qfjs_studio::RequestGuard;

// 64 lowercase hex digits, the length and alphabet NewAccessToken is checked for below.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The parts of one request that the guard sees, with the outcome expected for them.
struct GuardCase {
    const char* name;
    const char* host;
    const char* origin;
    const char* cookie;
    const char* header;
    const char* target;
    bool allowed;
};

// The guard accepts a request only when Host, Origin and token all pass. Any single failing part
// refuses it.
TEST(RequestGuardTest, HostOriginAndTokenDecide) {
    const std::string tokenQuery = "/?token=" + kToken;
    // The cookie name carries the port (8123), and other cookies may sit before it in the header.
    const std::string cookie = "other=1; qfjs_studio_8123=" + kToken;
    // Full length, but the last digit 'f' becomes '0', so only a comparison of the whole token
    // catches it.
    const std::string offByOne = "/?token=" + kToken.substr(0, 63) + "0";
    // The right token under port 8124's cookie name, which the guard for port 8123 must not
    // accept.
    const std::string otherPortCookie = "qfjs_studio_8124=" + kToken;
    const GuardCase cases[] = {
        {"token in the address", "127.0.0.1:8123", "", "", "", tokenQuery.c_str(), true},
        {"token in the cookie", "127.0.0.1:8123", "", cookie.c_str(), "", "/api/state", true},
        {"token in the header", "localhost:8123", "", "", kToken.c_str(), "/", true},
        {"no token", "127.0.0.1:8123", "", "", "", "/", false},
        {"wrong token", "127.0.0.1:8123", "", "", "0123", "/?token=abc", false},
        {"token one digit off", "127.0.0.1:8123", "", "", "", offByOne.c_str(), false},
        {"another port's cookie", "127.0.0.1:8123", "", otherPortCookie.c_str(), "", "/", false},
        {"a rebound name", "evil.example:8123", "", "", kToken.c_str(), "/", false},
        {"a rebound name looking local", "localhost.evil.example:8123", "", "", kToken.c_str(), "/", false},
        {"another port", "127.0.0.1:8124", "", "", kToken.c_str(), "/", false},
        {"no port", "127.0.0.1", "", "", kToken.c_str(), "/", false},
        {"no Host", "", "", "", kToken.c_str(), "/", false},
        {"an IPv6 address", "[::1]:8123", "", "", kToken.c_str(), "/", true},
        {"this machine's name", "Studio-Box:8123", "", "", kToken.c_str(), "/", true},
        {"the same origin", "127.0.0.1:8123", "http://127.0.0.1:8123", "", kToken.c_str(), "/ws", true},
        {"another site's page", "127.0.0.1:8123", "http://evil.example", "", kToken.c_str(), "/ws", false},
        {"another port's page", "127.0.0.1:8123", "http://127.0.0.1:9000", "", kToken.c_str(), "/ws", false},
        {"an opaque origin", "127.0.0.1:8123", "null", "", kToken.c_str(), "/ws", false},
        {"https origin", "127.0.0.1:8123", "https://127.0.0.1:8123", "", kToken.c_str(), "/ws", false},
        {"localhost page for 127.0.0.1", "127.0.0.1:8123", "http://localhost:8123", "", kToken.c_str(), "/", false},
    };
    const RequestGuard guard(kToken, 8123, "127.0.0.1", {"studio-box"});
    for (const GuardCase& c : cases) {
        RequestCredentials request;
        request.host = c.host;
        request.origin = c.origin;
        request.cookie = c.cookie;
        request.header = c.header;
        request.target = c.target;
        // Check returns an empty string to allow, otherwise the reason for the refusal, which is
        // printed when a case fails.
        const std::string refusal = guard.Check(request);
        EXPECT_EQ(refusal.empty(), c.allowed) << c.name << ": " << refusal;
    }
}

// Only the whole token in the query counts. The cookie header starts with
// "qfjs_studio_8123=<token>;", and it must be HttpOnly and SameSite=Strict.
TEST(RequestGuardTest, TheFirstPageLoadSetsACookieForThisPortOnly) {
    const RequestGuard guard(kToken, 8123, "127.0.0.1", {});
    EXPECT_TRUE(guard.TokenInTarget("/?token=" + kToken));
    EXPECT_FALSE(guard.TokenInTarget("/?token=" + kToken.substr(1)));
    EXPECT_FALSE(guard.TokenInTarget("/"));
    const std::string header = guard.CookieHeader();
    EXPECT_EQ(header.rfind("qfjs_studio_8123=" + kToken + ";", 0), 0u) << header;
    EXPECT_NE(header.find("HttpOnly"), std::string::npos);
    EXPECT_NE(header.find("SameSite=Strict"), std::string::npos);
}

// Two fresh tokens must differ. SameToken compares whole strings, so a 63-character prefix fails,
// and two empty strings do not match either.
TEST(RequestGuardTest, TokensAreLongRandomAndComparedWhole) {
    const std::string a = qfjs_studio::NewAccessToken();
    const std::string b = qfjs_studio::NewAccessToken();
    ASSERT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(qfjs_studio::SameToken(a, a));
    EXPECT_FALSE(qfjs_studio::SameToken(a, b));
    EXPECT_FALSE(qfjs_studio::SameToken(a.substr(0, 63), a));
    EXPECT_FALSE(qfjs_studio::SameToken("", ""));
}

// Each case's `error` needs only to appear inside the returned message.
TEST(StudioOptionsTest, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // a part of the message, or "" for none
    };
    const Case cases[] = {
        {{"studio"}, ""},
        {{"studio", "a.js", "-i", "x.png", "--in=y.png", "--port", "8080", "--host=0.0.0.0"}, ""},
        {{"studio", "a.js", "b.js"}, "more than one script"},
        {{"studio", "--port", "65536"}, "--port wants a number"},
        {{"studio", "--port", "-1"}, "--port wants a number"},
        {{"studio", "--port"}, "--port needs a value"},
        {{"studio", "--host="}, "--host needs an address"},
        {{"studio", "--load-options", "{\"IndexColor\":3}"}, "--load-options"},
        {{"studio", "-x"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        qfjs_studio::StudioOptions options;
        const std::string error =
            qfjs_studio::ParseStudioCommandLine(static_cast<int>(c.args.size()), c.args.data(), &options);
        // An empty `error` field means the parse must succeed.
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.args.size();
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // `-i` and `--in=` both add to `inputs` in order, and without `--host` the host stays
    // 127.0.0.1.
    qfjs_studio::StudioOptions options;
    const char* args[] = {"studio", "a.js", "-i", "x.png", "--in=y.png", "--port", "8080"};
    ASSERT_EQ(qfjs_studio::ParseStudioCommandLine(7, args, &options), "");
    EXPECT_EQ(options.scriptPath, "a.js");
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"x.png", "y.png"}));
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.host, "127.0.0.1");
}

}  // namespace
