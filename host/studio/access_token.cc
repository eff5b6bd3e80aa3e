/*
 * Makes the studio's access token from getrandom bytes written as hex, and compares a given token
 * by reading every byte whatever the first difference.
 */
#include "host/studio/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace qfjs_studio {

std::string NewAccessToken() {
    std::uint8_t bytes[32];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, or fail with EINTR; both cases loop. Any other
    // error gives an empty token.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::string();
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * sizeof bytes);
    for (const std::uint8_t b : bytes) {
        token.push_back(kDigits[b >> 4]);
        token.push_back(kDigits[b & 15]);
    }
    return token;
}

bool SameToken(std::string_view given, std::string_view token) {
    if (token.empty() || given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // OR-ing the XORs continues past a mismatch, so the time depends only on the length.
        difference = static_cast<unsigned char>(difference | (given[i] ^ token[i]));
    }
    return difference == 0;
}

}  // namespace qfjs_studio
