#include "engine/script_header.h"

#include <locale>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "tools/platform_mac.h"

namespace qfjsbinding {

namespace {

constexpr std::string_view kMarker = "//qfjs";

// White space as the trimming of header lines counts it (the C locale's).
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> ScriptHeaderLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        // Checked before the line is copied: the first line of a minified
        // script can be very long.
        std::size_t start = begin;
        while (start < end && IsBlank(text[start])) ++start;
        if (text.compare(start, kMarker.size(), kMarker) != 0 || start + kMarker.size() > end) break;
        std::string line =
            boost::algorithm::trim_copy(std::string(text.substr(start, end - start)), std::locale::classic());
        begin = end + 1;
        lines.push_back(line.substr(kMarker.size()));
    }
    return lines;
}

std::string UserLanguageKey() {
    return boost::algorithm::to_lower_copy(CurrentLocaleIdentifier(), std::locale::classic());
}

}  // namespace qfjsbinding
