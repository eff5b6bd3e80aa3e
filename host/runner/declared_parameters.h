// The parameters a script declares in its header ("//qfjs-param"), as the
// library reports them: --set NAME=VALUE checked against them, and the
// table --describe prints.
#ifndef QFJS_HOST_RUNNER_DECLARED_PARAMETERS_H
#define QFJS_HOST_RUNNER_DECLARED_PARAMETERS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qfjs_runner {

struct DeclaredParameter {
    std::string name;
    std::string type;  // integer, number, bool, choice, color, text
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::vector<std::string> choices;
    std::string defaultText;  // the default as a value of --set would give it
    std::string label;
};

// The declarations of the script at `path`; false when it cannot be read.
bool ReadDeclaredParameters(const std::string& path, std::vector<DeclaredParameter>* parameters);

// Puts each NAME=VALUE into the parameter list at its parameter's place
// (UserParam index), after the -p values. Empty on success, else the usage
// error: an unknown name, a value that is not of the parameter's type, out of
// its range or not one of its choices.
std::string ApplySettings(const std::vector<DeclaredParameter>& declared,
                          const std::vector<std::pair<std::string, std::string>>& settings,
                          std::vector<std::string>* parameters);

// The text of --describe: the description, then a table of the parameters.
std::string DescribeText(const std::string& description, const std::vector<DeclaredParameter>& declared);

}  // namespace qfjs_runner

#endif
