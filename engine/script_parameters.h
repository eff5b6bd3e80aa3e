// Parameters a script declares in its description header (an extension):
//
//   //qfjs-param radius integer 1..50 = 5 : Radius in pixels
//   //qfjs-param(de_de) radius : Radius in Pixel
//
// The grammar is `//qfjs-param[(LANG)] NAME TYPE [RANGE] [step S] = DEFAULT : LABEL`
// with TYPE one of integer, number, bool, choice, color and text; a line with
// a language key gives only a localised label. Such lines belong to the
// header like every "//qfjs" line (the description reader ignores them), and
// a malformed one is ignored as any unknown header line is. Declared
// parameters take the places UserParam[0], [1], ... in declaration order.
#ifndef QFJS_ENGINE_SCRIPT_PARAMETERS_H
#define QFJS_ENGINE_SCRIPT_PARAMETERS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfjsbinding {

enum class ParameterType { kInteger, kNumber, kBool, kChoice, kColor, kText };

// A colour value, 0-255 per channel.
struct ParameterColor {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

// One read value of a parameter: the member of its type is meaningful.
struct ParameterValue {
    double number = 0;     // integer and number
    bool flag = false;     // bool
    std::string text;      // choice and text
    ParameterColor color;  // color
};

struct ScriptParameter {
    std::string name;
    ParameterType type = ParameterType::kText;
    std::optional<double> min;  // integer and number with a range
    std::optional<double> max;
    std::optional<double> step;
    std::vector<std::string> choices;  // choice
    ParameterValue defaultValue;
    std::string label;  // in the language asked for, else the default label
};

// The type's name as written in a declaration ("integer", ...).
const char* ParameterTypeName(ParameterType type);

// The declarations of a script's header, in order, with the labels of
// `language` (a lower-case locale key such as "de_de"; empty for the default
// labels). At most 256 parameters (the places of UserParam); a repeated name
// is ignored.
std::vector<ScriptParameter> ParseScriptParameters(std::string_view scriptText, const std::string& language);

// Reads a UserParam text for a parameter: the default when the text is empty
// or cannot be read as the parameter's type, else the value clamped into
// the parameter's range.
ParameterValue ReadParameterValue(const ScriptParameter& parameter, std::string_view text);

// The declarations as the JSON array QFJS_GetScriptParameters returns.
std::string ScriptParametersJson(const std::vector<ScriptParameter>& parameters);

// A colour as "#rrggbb", or "#rrggbbaa" when it is not opaque.
std::string ColorText(const ParameterColor& color);

}  // namespace qfjsbinding

#endif
