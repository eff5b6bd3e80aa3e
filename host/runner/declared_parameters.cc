/*
 * Reads the parameter declarations the library reports for a script as JSON, checks --set
 * NAME=VALUE pairs against them, and lays them out for --describe. ReadDeclaredParameters turns
 * each JSON object into a DeclaredParameter. ApplySettings looks each setting's name up in that
 * list and stores the value at the parameter's position. DescribeText prints the same list as
 * aligned columns. The helpers in the anonymous namespace each look at one parameter or one value
 * and share no state.
 */
#include "host/runner/declared_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <picojson.h>

#include "qfjs/qfjs.h"

namespace qfjs_runner {

namespace {

// Lets unique_ptr release text the library allocated through QFJS_MemFree instead of delete.
struct LibraryTextFree {
    void operator()(char* text) const { QFJS_MemFree(text); }
};

// The shortest text of a number ("1", "0.1").
std::string NumberText(double value) {
    // to_chars with no format gives the shortest text that reads back as the same double, and that
    // text never needs more than 32 characters.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// Only spaces and tabs are stripped, at both ends; text that is all blanks gives an empty string.
std::string Trim(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A leading '+' is skipped because from_chars refuses it. The whole trimmed text must be consumed,
// so " +2.5 " reads 2.5 but "2.5x" fails. isfinite refuses the "inf" and "nan" that from_chars
// accepts.
bool ReadNumber(const std::string& text, double* value) {
    const std::string trimmed = Trim(text);
    const char* begin = trimmed.data() + (!trimmed.empty() && trimmed[0] == '+' ? 1 : 0);
    const char* end = trimmed.data() + trimmed.size();
    if (begin == end) return false;
    const auto [stop, error] = std::from_chars(begin, end, *value);
    return error == std::errc() && stop == end && std::isfinite(*value);
}

bool IsColor(const std::string& text) {
    const std::string value = Trim(text);
    // The hex form is '#' followed by 3, 6 or 8 hex digits: "#fff" passes, "#ffff" fails.
    if (!value.empty() && value[0] == '#') {
        const std::size_t digits = value.size() - 1;
        return (digits == 3 || digits == 6 || digits == 8) &&
               value.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    }
    // Otherwise the value is split at commas, and each piece must be a number from 0 to 255,
    // fractions allowed. "255,0,0" gives a count of 3 and passes; "1,2" fails on the count; "1,,2"
    // fails on the empty piece.
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        double channel = 0;
        if (!ReadNumber(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                        &channel) ||
            channel < 0 || channel > 255) {
            return false;
        }
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return count == 3 || count == 4;
}

// Matching ignores ASCII case after trimming, so " YES " counts as a bool.
bool IsBool(const std::string& text) {
    std::string value = Trim(text);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const char* word : {"true", "false", "yes", "no", "on", "off", "1", "0"}) {
        if (value == word) return true;
    }
    return false;
}

std::string RangeText(const DeclaredParameter& p) {
    if (p.type == "choice") {
        std::string text;
        for (const std::string& choice : p.choices) text += (text.empty() ? "" : "|") + choice;
        return text;
    }
    std::string text;
    if (p.min && p.max) text = NumberText(*p.min) + ".." + NumberText(*p.max);
    if (p.step && !(p.type == "integer" && *p.step == 1))
        text += (text.empty() ? "" : " ") + ("step " + NumberText(*p.step));
    return text;
}

// What values a parameter takes, for an error message.
std::string Expectation(const DeclaredParameter& p) {
    if (p.type == "integer" || p.type == "number") {
        const std::string kind = p.type == "integer" ? "a whole number" : "a number";
        if (p.min && p.max) return kind + " from " + NumberText(*p.min) + " to " + NumberText(*p.max);
        return kind;
    }
    if (p.type == "choice") {
        std::string text;
        for (const std::string& choice : p.choices) text += (text.empty() ? "" : ", ") + choice;
        return "one of " + text;
    }
    if (p.type == "bool") return "true or false";
    if (p.type == "color") return "a colour #rrggbb, #rrggbbaa or R,G,B[,A]";
    return "any text";
}

// Types other than the five checked here accept any value. An integer only needs a whole value, so
// "3.0" passes, and each bound is checked only when it is present.
bool Acceptable(const DeclaredParameter& p, const std::string& value) {
    if (p.type == "integer" || p.type == "number") {
        double number = 0;
        if (!ReadNumber(value, &number)) return false;
        if (p.type == "integer" && number != std::floor(number)) return false;
        return !(p.min && number < *p.min) && !(p.max && number > *p.max);
    }
    if (p.type == "choice") return std::find(p.choices.begin(), p.choices.end(), Trim(value)) != p.choices.end();
    if (p.type == "bool") return IsBool(value);
    if (p.type == "color") return IsColor(value);
    return true;
}

// A missing member, or one that is not a number, gives nullopt, and that bound or step is then
// absent.
std::optional<double> NumberMember(const picojson::object& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->second.is<double>()) return std::nullopt;
    return it->second.get<double>();
}

// A missing member, or one that is not a string, gives an empty string.
std::string TextMember(const picojson::object& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->second.is<std::string>() ? it->second.get<std::string>() : std::string();
}

}  // namespace

bool ReadDeclaredParameters(const std::string& path, std::vector<DeclaredParameter>* parameters) {
    // A null return means the library could not read the script's declarations.
    const std::unique_ptr<char, LibraryTextFree> text(QFJS_GetScriptParameters(path.c_str()));
    if (!text) return false;
    picojson::value json;
    // picojson::parse returns an error text, which is empty on success; the top level must be an
    // array.
    if (!picojson::parse(json, text.get()).empty() || !json.is<picojson::array>()) return false;
    // Entries that are not objects are skipped; the others are appended in the order the array
    // lists them.
    for (const picojson::value& entry : json.get<picojson::array>()) {
        if (!entry.is<picojson::object>()) continue;
        const picojson::object& object = entry.get<picojson::object>();
        DeclaredParameter p;
        p.name = TextMember(object, "Name");
        p.type = TextMember(object, "Type");
        p.label = TextMember(object, "Label");
        p.min = NumberMember(object, "Min");
        p.max = NumberMember(object, "Max");
        p.step = NumberMember(object, "Step");
        const auto choices = object.find("Choices");
        if (choices != object.end() && choices->second.is<picojson::array>()) {
            for (const picojson::value& choice : choices->second.get<picojson::array>()) {
                if (choice.is<std::string>()) p.choices.push_back(choice.get<std::string>());
            }
        }
        const auto fallback = object.find("Default");
        if (fallback != object.end()) {
            // A numeric default goes through NumberText, so 2 shows as "2"; any other JSON value
            // uses to_str, so true shows as "true".
            p.defaultText =
                fallback->second.is<double>() ? NumberText(fallback->second.get<double>()) : fallback->second.to_str();
        }
        parameters->push_back(std::move(p));
    }
    return true;
}

std::string ApplySettings(const std::vector<DeclaredParameter>& declared,
                          const std::vector<std::pair<std::string, std::string>>& settings,
                          std::vector<std::string>* parameters) {
    // Settings are applied in order, so a name set twice keeps its last value. The first error
    // returns at once, and the settings before it are already written into `parameters`.
    for (const auto& setting : settings) {
        // Named references: a lambda may not capture a structured binding before C++20.
        const std::string& name = setting.first;
        const std::string& value = setting.second;
        const auto found =
            std::find_if(declared.begin(), declared.end(), [&](const DeclaredParameter& p) { return p.name == name; });
        if (found == declared.end()) {
            std::string known;
            for (const DeclaredParameter& p : declared) known += (known.empty() ? "" : ", ") + p.name;
            return "--set " + name + "=" + value + ": the script declares no parameter " + name +
                   (known.empty() ? " (it declares none)" : " (it declares " + known + ")");
        }
        if (!Acceptable(*found, value)) {
            return "--set " + name + "=" + value + ": " + name + " takes " + Expectation(*found);
        }
        // The parameter's position in `declared` is its slot. A shorter list is padded with empty
        // strings: index 4 with two -p values resizes to 5, leaving slots 2 and 3 empty.
        const std::size_t index = static_cast<std::size_t>(found - declared.begin());
        if (parameters->size() <= index) parameters->resize(index + 1);
        (*parameters)[index] = value;
    }
    return std::string();
}

std::string DescribeText(const std::string& description, const std::vector<DeclaredParameter>& declared) {
    std::string text = description.empty() ? "(no description)\n" : description + "\n";
    if (declared.empty()) return text + "\nNo declared parameters.\n";
    // The header row is measured together with the data rows, so each column is at least as wide
    // as its title.
    std::vector<std::vector<std::string>> rows = {{"#", "NAME", "TYPE", "RANGE", "DEFAULT", "LABEL"}};
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const DeclaredParameter& p = declared[i];
        rows.push_back({std::to_string(i), p.name, p.type, RangeText(p), p.defaultText, p.label});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    text += "\nParameters (set with --set NAME=VALUE; # is the UserParam index):\n";
    for (const auto& row : rows) {
        // Every line starts with two spaces. Each cell but the last is padded to its column's
        // width plus one space, so columns are at least two spaces apart and lines end without
        // trailing spaces.
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += " " + row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 1, ' ');
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace qfjs_runner
