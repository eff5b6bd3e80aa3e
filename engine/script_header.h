// The description header of a script file: the contiguous "//qfjs" comment
// lines at its very start.
#ifndef QFJS_ENGINE_SCRIPT_HEADER_H
#define QFJS_ENGINE_SCRIPT_HEADER_H

#include <string>
#include <string_view>
#include <vector>

namespace qfjsbinding {

// The header's lines, each trimmed and without its "//qfjs" marker, in file
// order. The first line that does not begin with the marker (an empty line
// too) ends the header.
std::vector<std::string> ScriptHeaderLines(std::string_view text);

// The user's language key: the locale identifier in lower case ("ja_jp"),
// as header keys are written.
std::string UserLanguageKey();

}  // namespace qfjsbinding

#endif
