/*
 * Turns the request's decimal pointer strings into addresses: str2ptr parses with an overflow
 * check, and ReadOptionalPointer applies it to one optional key, returning the caller's code for a
 * bad string.
 */
#include "engine/context/pointer_text.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace qfjsbinding {

bool str2ptr(std::string_view text, const void** out) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    std::uintptr_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const std::uintptr_t digit = static_cast<std::uintptr_t>(text[i] - '0');
        // Exact overflow test before multiplying: with a 64-bit maximum, value 1844674407370955161
        // followed by digit 6 fails.
        if (value > (std::numeric_limits<std::uintptr_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = reinterpret_cast<const void*>(value);
    return true;
}

int ReadOptionalPointer(const picojson::object& request, const char* key, int unparsable, const void** out) {
    *out = nullptr;
    const auto found = request.find(key);
    if (found == request.end() || !found->second.is<std::string>()) return 0;
    return str2ptr(found->second.get<std::string>(), out) ? 0 : unparsable;
}

}  // namespace qfjsbinding
