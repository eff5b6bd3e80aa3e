/*
 * Answers queries over the recorded entries (exact-match counts, counts by operation name, the
 * entries under one label, the whole log as newline-separated text) and formats argument values
 * for entries through the logarg::Append overloads. Each query scans every entry in recorded
 * order, so each costs time in proportion to the log's length.
 */
#include "host/lib/call_log.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qfhost {

namespace {

// The operation name of an entry: between the first '.' and the first '('.
std::string_view OperationOf(std::string_view entry) {
    const std::size_t dot = entry.find('.');
    const std::size_t paren = entry.find('(');
    // An entry with no '.', no '(' or a '(' before the first '.' yields the empty operation;
    // "bmp.GetWidth()" yields "GetWidth". CountOperation("") therefore counts such entries.
    if (dot == std::string_view::npos || paren == std::string_view::npos || paren < dot) return {};
    return entry.substr(dot + 1, paren - dot - 1);
}

}  // namespace

bool CallLog::Contains(std::string_view entry) const {
    return Count(entry) > 0;
}

std::size_t CallLog::Count(std::string_view entry) const {
    std::size_t n = 0;
    for (const std::string& e : entries_) {
        if (e == entry) ++n;
    }
    return n;
}

std::size_t CallLog::CountOperation(std::string_view operation) const {
    std::size_t n = 0;
    for (const std::string& e : entries_) {
        if (OperationOf(e) == operation) ++n;
    }
    return n;
}

std::vector<std::string> CallLog::EntriesOf(std::string_view label) const {
    std::vector<std::string> out;
    for (const std::string& e : entries_) {
        // The label must be followed directly by '.', so label "bmp" matches "bmp.GetWidth()" but
        // not "bmp2.GetWidth()" or the bare entry "bmp".
        if (e.size() > label.size() && e.compare(0, label.size(), label) == 0 && e[label.size()] == '.') {
            out.push_back(e);
        }
    }
    return out;
}

std::string CallLog::Text() const {
    std::string out;
    for (const std::string& e : entries_) {
        out += e;
        out += '\n';
    }
    return out;
}

namespace logarg {

void Append(std::string& out, int value) {
    out += std::to_string(value);
}

void Append(std::string& out, unsigned value) {
    out += std::to_string(value);
}

void Append(std::string& out, double value) {
    // NaN is always written as "nan", whatever its sign bit.
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    // The shortest form that reads back to the same double, such as "0.5"; if the conversion
    // fails, nothing is appended.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (r.ec == std::errc()) out.append(buffer, r.ptr);
}

void Append(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void Append(std::string& out, const std::string& value) {
    // A JSON string literal; '/' and non-ASCII bytes stay as they are so
    // paths and names read naturally.
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void Append(std::string& out, const char* value) {
    // A null pointer is written as a bare null, which keeps it apart from the empty string,
    // written "".
    if (!value) {
        out += "null";
        return;
    }
    Append(out, std::string(value));
}

void Append(std::string& out, const Raw& raw) {
    // Raw text goes in verbatim, without quotes or escaping.
    out += raw.text;
}

}  // namespace logarg

}  // namespace qfhost
