/*
 * Turns the "ErrorDetails" object of a result JSON into printable lines: the detail text, then the
 * place as FILE:LINE:COLUMN, then one "at" line per stack frame. A missing or mistyped key reads
 * as empty text or 0, so a malformed result gives fewer lines instead of failing.
 */
#include "host/runner/error_report.h"

namespace qfjs_runner {

namespace {

std::string Text(const picojson::value& object, const char* key) {
    const picojson::value& value = object.get(key);
    return value.is<std::string>() ? value.get<std::string>() : std::string();
}

long long Number(const picojson::value& object, const char* key) {
    const picojson::value& value = object.get(key);
    return value.is<double>() ? static_cast<long long>(value.get<double>()) : 0;
}

std::string Place(const picojson::value& where) {
    const std::string file = Text(where, "File");
    return (file.empty() ? std::string("<script>") : file) + ":" + std::to_string(Number(where, "Line")) + ":" +
           std::to_string(Number(where, "Column"));
}

}  // namespace

std::string ErrorDetailsText(const picojson::value& result) {
    if (!result.is<picojson::object>()) return std::string();
    const picojson::value& details = result.get("ErrorDetails");
    if (!details.is<picojson::object>()) return std::string();
    std::string text;
    const std::string detail = Text(details, "Detail");
    if (!detail.empty()) text += detail + "\n";
    // A line of 0 or less means no known place, so neither the place nor the stack is printed and
    // only the detail remains.
    if (Number(details, "Line") <= 0) return text;
    text += Place(details) + "\n";
    const picojson::value& stack = details.get("Stack");
    if (!stack.is<picojson::array>()) return text;
    for (const picojson::value& frame : stack.get<picojson::array>()) {
        const std::string function = Text(frame, "Function");
        text += "    at " + (function.empty() ? Place(frame) : function + " (" + Place(frame) + ")") + "\n";
    }
    return text;
}

}  // namespace qfjs_runner
