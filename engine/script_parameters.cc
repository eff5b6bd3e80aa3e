/*
 * Turns the "-param" lines of a script's header into parameter declarations and reads values for
 * them. ParseScriptParameters walks the lines that ScriptHeaderLines returns, already trimmed and
 * without the "//qfjs" marker. It parses each declaration through ParseDeclaration, gathers
 * localised labels in a map, and applies them only after every line is read, so a label line may
 * come before or after its declaration. The same ReadValue checks a declared default and, through
 * ReadParameterValue, a later UserParam text. ScriptParametersJson writes the list out, with
 * strings escaped by picojson and numbers written by std::to_chars.
 */
#include "engine/script_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include <picojson.h>

#include "engine/script_header.h"

namespace qfjsbinding {

namespace {

constexpr std::string_view kParamForm = "-param";
// Once this many declarations are kept, every further valid declaration is dropped.
constexpr std::size_t kMaxParameters = 256;  // the places of UserParam

struct TypeName {
    const char* name;
    ParameterType type;
};
// Type words match exactly and case-sensitively ("Integer" is rejected); ParameterTypeName maps
// back through the same table.
constexpr TypeName kTypes[] = {
    {"integer", ParameterType::kInteger}, {"number", ParameterType::kNumber}, {"bool", ParameterType::kBool},
    {"choice", ParameterType::kChoice},   {"color", ParameterType::kColor},   {"text", ParameterType::kText},
};

// ASCII white space only, independent of any locale, and the same set that header trimming uses.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The next word (up to white space) of `text`, which loses it.
std::string_view NextWord(std::string_view* text) {
    *text = Trim(*text);
    std::size_t end = 0;
    while (end < text->size() && !IsSpace((*text)[end])) ++end;
    const std::string_view word = text->substr(0, end);
    text->remove_prefix(end);
    return word;
}

// Names are ASCII identifiers that may also contain '_' and '$'. Digits are allowed only after the
// first character, so "x2" passes and "2x" fails; any non-ASCII byte fails.
bool IsName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// A whole text as a finite number ("5", "-0.5", "3.000000", "1e3").
bool ParseNumber(std::string_view text, double* out) {
    text = Trim(text);
    // std::from_chars neither accepts a leading '+' nor skips white space, so both are removed
    // first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so "5px" fails. "inf" and "nan" parse but are rejected by the
    // finiteness check.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool ParseBool(std::string_view text, bool* out) {
    // Matching is ASCII case-insensitive: "Yes" and "ON" are true.
    std::string lower(Trim(text));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "true" || lower == "yes" || lower == "on") {
        *out = true;
        return true;
    }
    if (lower == "false" || lower == "no" || lower == "off") {
        *out = false;
        return true;
    }
    // A host may hand the value over as a JSON number ("1.000000").
    double number = 0;
    // Any other finite number counts: "2" is true, "0.0" is false, and "maybe" fails.
    if (!ParseNumber(lower, &number)) return false;
    *out = number != 0;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rgb", "#rrggbb", "#rrggbbaa", or "R,G,B[,A]" with channels 0..255.
bool ParseColor(std::string_view text, ParameterColor* out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
        // Every digit is checked before any is read, so HexDigit's -1 never reaches a channel.
        for (char c : text) {
            if (HexDigit(c) < 0) return false;
        }
        ParameterColor color;
        if (text.size() == 3) {
            // Each short digit is doubled: 'a' (10) times 17 gives 170 (0xaa), and 'f' gives 255.
            // Alpha keeps its default of 255.
            color.r = HexDigit(text[0]) * 17;
            color.g = HexDigit(text[1]) * 17;
            color.b = HexDigit(text[2]) * 17;
        } else if (text.size() == 6 || text.size() == 8) {
            int* channels[] = {&color.r, &color.g, &color.b, &color.a};
            // Six digits fill r, g and b; eight digits also fill a. "#ff000080" gives {255, 0, 0,
            // 128}.
            for (std::size_t i = 0; i * 2 < text.size(); ++i) {
                *channels[i] = HexDigit(text[i * 2]) * 16 + HexDigit(text[i * 2 + 1]);
            }
        } else {
            return false;
        }
        *out = color;
        return true;
    }
    // Alpha defaults to opaque when only three channels are given.
    int channels[4] = {0, 0, 0, 255};
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        double value = 0;
        // A fifth channel, an empty piece (as in "1,2,3,") or a value outside 0..255 fails the
        // whole colour. The range is checked before rounding, so 255.4 is rejected.
        if (count == 4 || !ParseNumber(text.substr(0, comma), &value) || value < 0 || value > 255) return false;
        // Fractional channels round to the nearest integer: "12.6" gives 13.
        channels[count++] = static_cast<int>(std::lround(value));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Fewer than three channels fail: "1,2" is rejected.
    if (count < 3) return false;
    *out = ParameterColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// Only the bounds that were declared apply; the step is never enforced.
double Clamp(const ScriptParameter& parameter, double value) {
    if (parameter.min && value < *parameter.min) value = *parameter.min;
    if (parameter.max && value > *parameter.max) value = *parameter.max;
    return value;
}

// Reads `text` as a value of the parameter's type; false when it cannot.
bool ReadValue(const ScriptParameter& parameter, std::string_view text, ParameterValue* out) {
    switch (parameter.type) {
        case ParameterType::kInteger:
        case ParameterType::kNumber: {
            double value = 0;
            if (!ParseNumber(text, &value)) return false;
            if (parameter.type == ParameterType::kInteger) {
                // Rounding happens before the range clamp. With range 1..5, "7.5" rounds to 8 and
                // is then clamped to 5.
                value = std::round(value);
                // An integer parameter stays a 32-bit integer.
                value = std::clamp(value, -2147483648.0, 2147483647.0);
            }
            out->number = Clamp(parameter, value);
            return true;
        }
        case ParameterType::kBool: return ParseBool(text, &out->flag);
        case ParameterType::kChoice: {
            // The choice must equal a declared choice exactly after trimming; case differs and it
            // fails.
            const std::string choice(Trim(text));
            if (std::find(parameter.choices.begin(), parameter.choices.end(), choice) == parameter.choices.end()) {
                return false;
            }
            out->text = choice;
            return true;
        }
        case ParameterType::kColor: return ParseColor(text, &out->color);
        // Text is kept as given, untrimmed.
        case ParameterType::kText: out->text = std::string(text); return true;
    }
    // Reached only for an enum value outside the listed cases.
    return false;
}

// "MIN..MAX" of a numeric parameter.
bool ParseRange(std::string_view word, ScriptParameter* parameter) {
    const std::size_t dots = word.find("..");
    if (dots == std::string_view::npos) return false;
    double min = 0;
    double max = 0;
    // Both ends must be finite numbers with min <= max: "1..50" and "-10..-1" pass; "5..1" and
    // "1.." fail.
    if (!ParseNumber(word.substr(0, dots), &min) || !ParseNumber(word.substr(dots + 2), &max) || min > max) {
        return false;
    }
    parameter->min = min;
    parameter->max = max;
    return true;
}

// "a|b|c" of a choice parameter.
bool ParseChoices(std::string_view word, ScriptParameter* parameter) {
    while (true) {
        const std::size_t bar = word.find('|');
        const std::string_view choice = word.substr(0, bar);
        // An empty piece fails the whole list, so "a||b" and "a|" are rejected. Duplicate choices
        // are kept.
        if (choice.empty()) return false;
        parameter->choices.emplace_back(choice);
        if (bar == std::string_view::npos) return true;
        word.remove_prefix(bar + 1);
    }
}

// A declaration after "-param": NAME TYPE [RANGE] [step S] = DEFAULT : LABEL.
bool ParseDeclaration(std::string_view rest, ScriptParameter* parameter) {
    // The declaration splits at the first '=' and then at the first ':' after it. The name part
    // therefore cannot hold '=', the default cannot hold ':', and the label may hold both. For "
    // radius integer 1..50 = 5 : Radius in pixels", head is " radius integer 1..50 ", the default
    // is "5" and the label is "Radius in pixels".
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view head = rest.substr(0, equals);
    std::string_view tail = rest.substr(equals + 1);
    const std::size_t colon = tail.find(':');
    const std::string_view defaultText = Trim(tail.substr(0, colon));
    parameter->label = colon == std::string_view::npos ? std::string() : std::string(Trim(tail.substr(colon + 1)));

    const std::string_view name = NextWord(&head);
    const std::string_view typeName = NextWord(&head);
    // A missing type word is empty, matches no table entry and fails below.
    if (!IsName(name)) return false;
    parameter->name = std::string(name);
    const auto type =
        std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeName& t) { return typeName == t.name; });
    if (type == std::end(kTypes)) return false;
    parameter->type = type->type;
    const bool numeric = parameter->type == ParameterType::kInteger || parameter->type == ParameterType::kNumber;

    // Optional words must come in a fixed order: the choice list (mandatory for choice), then a
    // range (only when the word holds ".."), then "step S". A word left over, as in "step 2 1..5",
    // rejects the line.
    std::string_view word = NextWord(&head);
    if (parameter->type == ParameterType::kChoice) {
        if (!ParseChoices(word, parameter)) return false;
        word = NextWord(&head);
    } else if (numeric && word.find("..") != std::string_view::npos) {
        if (!ParseRange(word, parameter)) return false;
        word = NextWord(&head);
    }
    if (numeric && word == "step") {
        double step = 0;
        if (!ParseNumber(NextWord(&head), &step) || step <= 0) return false;
        parameter->step = step;
        word = NextWord(&head);
    }
    if (!word.empty()) return false;
    // An integer without a step gets 1; a number gets no step unless one is declared.
    if (parameter->type == ParameterType::kInteger && !parameter->step) parameter->step = 1;

    // A text default is the trimmed text after '=' and may be empty.
    if (parameter->type == ParameterType::kText) {
        parameter->defaultValue.text = std::string(defaultText);
        return true;
    }
    // Every other default must read as its type, so a choice default must be one of the choices. A
    // numeric default is clamped: "= 99" with 1..50 stores 50.
    return ReadValue(*parameter, defaultText, &parameter->defaultValue);
}

// The shortest text that reads back as the same number, whatever the
// process's locale.
std::string NumberJson(double value) {
    // With 32 bytes, any double's shortest round-trip form fits: 5 gives "5", 0.1 gives "0.1" and
    // 1e21 gives "1e+21".
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

const char* ParameterTypeName(ParameterType type) {
    for (const TypeName& t : kTypes) {
        if (t.type == type) return t.name;
    }
    return "text";
}

std::vector<ScriptParameter> ParseScriptParameters(std::string_view scriptText, const std::string& language) {
    std::vector<ScriptParameter> parameters;
    std::map<std::string, std::string> localisedLabels;
    for (const std::string& line : ScriptHeaderLines(scriptText)) {
        std::string_view rest = line;
        // The marker is already removed, so "-param" must follow "//qfjs" directly.
        if (rest.compare(0, kParamForm.size(), kParamForm) != 0) continue;
        rest.remove_prefix(kParamForm.size());
        // '(' right after "-param" marks a label line; a declaration needs white space there
        // instead.
        if (!rest.empty() && rest.front() == '(') {
            // A localised label: (KEY) NAME : LABEL. Keys compare exactly.
            const std::size_t close = rest.find(')');
            if (close == std::string_view::npos) continue;
            const std::string_view key = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            const std::size_t colon = rest.find(':');
            // Labels for other languages, or lines without ':', are skipped.
            if (key != language || colon == std::string_view::npos) continue;
            std::string_view head = rest.substr(0, colon);
            const std::string_view name = NextWord(&head);
            if (!IsName(name) || !Trim(head).empty()) continue;
            // The first label for a name is kept, because emplace ignores later ones. A label for
            // an undeclared name is never used.
            localisedLabels.emplace(std::string(name), std::string(Trim(rest.substr(colon + 1))));
            continue;
        }
        if (rest.empty() || !IsSpace(rest.front())) continue;
        ScriptParameter parameter;
        // Malformed declarations are skipped without taking a place, so the declarations that
        // follow keep consecutive UserParam indices.
        if (!ParseDeclaration(rest, &parameter) || parameters.size() >= kMaxParameters) continue;
        const bool known = std::any_of(parameters.begin(), parameters.end(),
                                       [&](const ScriptParameter& p) { return p.name == parameter.name; });
        // The first declaration of a name wins; a repeat takes no place.
        if (!known) parameters.push_back(std::move(parameter));
    }
    for (ScriptParameter& parameter : parameters) {
        const auto label = localisedLabels.find(parameter.name);
        // An empty localised label leaves the declaration's own label.
        if (label != localisedLabels.end() && !label->second.empty()) parameter.label = label->second;
    }
    return parameters;
}

ParameterValue ReadParameterValue(const ScriptParameter& parameter, std::string_view text) {
    // Only a truly empty text means the default. "  " goes on to ReadValue, which yields the
    // default for most types but keeps "  " for a text parameter.
    if (text.empty()) return parameter.defaultValue;
    // Fresh value: only the member of the parameter's type is set.
    ParameterValue value;
    if (!ReadValue(parameter, text, &value)) return parameter.defaultValue;
    return value;
}

std::string ColorText(const ParameterColor& color) {
    // Ten bytes hold '#', eight hex digits and the terminator. {255, 0, 0, 128} gives "#ff000080".
    char text[10];
    if (color.a == 255) {
        std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    } else {
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", color.r, color.g, color.b, color.a);
    }
    return text;
}

std::string ScriptParametersJson(const std::vector<ScriptParameter>& parameters) {
    // Keys in the order a dialog reads them: what, which type, the limits,
    // the default and the label.
    std::string json = "[";
    for (const ScriptParameter& p : parameters) {
        // A comma goes before every object except the first; the first is detected by the string
        // still being "[".
        if (json.size() > 1) json += ',';
        json += "{\"Name\":" + picojson::value(p.name).serialize();
        json += ",\"Type\":" + picojson::value(std::string(ParameterTypeName(p.type))).serialize();
        // Min, Max and Step are omitted when absent. An integer always has Step, because
        // ParseDeclaration set it.
        if (p.min) json += ",\"Min\":" + NumberJson(*p.min);
        if (p.max) json += ",\"Max\":" + NumberJson(*p.max);
        if (p.step) json += ",\"Step\":" + NumberJson(*p.step);
        if (p.type == ParameterType::kChoice) {
            picojson::array choices;
            for (const std::string& choice : p.choices) choices.emplace_back(choice);
            json += ",\"Choices\":" + picojson::value(choices).serialize();
        }
        json += ",\"Default\":";
        switch (p.type) {
            case ParameterType::kInteger:
            case ParameterType::kNumber: json += NumberJson(p.defaultValue.number); break;
            case ParameterType::kBool: json += p.defaultValue.flag ? "true" : "false"; break;
            // A colour default is written as its "#rrggbb" text, not as channels.
            case ParameterType::kColor: json += picojson::value(ColorText(p.defaultValue.color)).serialize(); break;
            case ParameterType::kChoice:
            case ParameterType::kText: json += picojson::value(p.defaultValue.text).serialize(); break;
        }
        // The header's example gives
        // {"Name":"radius","Type":"integer","Min":1,"Max":50,"Step":1,"Default":5,"Label":"Radius
        // in pixels"}.
        json += ",\"Label\":" + picojson::value(p.label).serialize() + "}";
    }
    json += "]";
    return json;
}

}  // namespace qfjsbinding
