// The studio's access token: whoever holds it may run scripts as the user
// who started the studio, so it is made from the kernel's random source and
// compared in constant time.
#ifndef QFJS_HOST_STUDIO_ACCESS_TOKEN_H
#define QFJS_HOST_STUDIO_ACCESS_TOKEN_H

#include <string>
#include <string_view>

namespace qfjs_studio {

// 32 random bytes (getrandom) as 64 lower-case hexadecimal digits; empty
// when the kernel gives no random bytes (the studio then refuses to start).
std::string NewAccessToken();

// True when `given` equals `token`; the time taken does not depend on where
// they differ. An empty token matches nothing.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace qfjs_studio

#endif
