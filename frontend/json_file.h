// Reading a JSON file such as a macro description or an options file.
#ifndef QFMACRO_FRONTEND_JSON_FILE_H
#define QFMACRO_FRONTEND_JSON_FILE_H

#include <ios>
#include <string>

#include <picojson.h>

namespace qfmacro {

// The largest file LoadJsonFile reads.
constexpr std::streamoff kMaxJsonFileBytes = std::streamoff{64} << 20;

// Parses the file as one JSON value into target, skipping a leading UTF-8
// byte-order mark. Text after the value is ignored. Syntax errors are not
// reported: when the file cannot be opened or is not valid JSON, target keeps
// its previous content (a half-read value is never left behind). A file
// larger than kMaxJsonFileBytes, or one whose arrays and objects nest more
// than 100 levels deep, throws std::runtime_error with a text that names it.
void LoadJsonFile(picojson::value& target, const std::string& path);

}  // namespace qfmacro

#endif  // QFMACRO_FRONTEND_JSON_FILE_H
