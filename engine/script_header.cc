#include "engine/script_header.h"

#include <locale>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "tools/platform_mac.h"

namespace qfjsbinding {

namespace {

constexpr std::string_view kMarker = "//qfjs";

}  // namespace

std::vector<std::string> ScriptHeaderLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string line =
            boost::algorithm::trim_copy(std::string(text.substr(begin, end - begin)), std::locale::classic());
        begin = end + 1;
        if (line.compare(0, kMarker.size(), kMarker) != 0) break;
        lines.push_back(line.substr(kMarker.size()));
    }
    return lines;
}

std::string UserLanguageKey() {
    return boost::algorithm::to_lower_copy(CurrentLocaleIdentifier(), std::locale::classic());
}

}  // namespace qfjsbinding
