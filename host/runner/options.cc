/*
 * Parses the qfjs command line into RunnerOptions. WalkCommandLine sorts each word into the script
 * path, "--", help, or an option it hands to a callback. ParseCommandLine supplies ParseOption as
 * that callback. ParseOption handles the flags and the --inspect forms itself and looks every
 * other option up in kValueOptions, taking its value from --long=VALUE or the next word. Each
 * parser returns an empty string on success and a message otherwise, and the first message ends
 * the walk; afterwards ParseCommandLine checks that a script was given, the output's extension and
 * the parameter count.
 */
#include "host/runner/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/lib/picture_files.h"

namespace qfjs_runner {

namespace {

// Options that take a value; `name` is what error messages call them.
enum class ValueOption { kNone, kIn, kOut, kParam, kSet, kSelection, kColor, kLoadOptions, kSaveOptions, kCpuProfile };

struct OptionName {
    std::string_view shortName;  // empty when there is none
    std::string_view longName;
    ValueOption option;
};

// MatchValueOption tries these in order and the first match wins; a long name matches only whole
// or followed by '=', so "--set" never catches "--selection".
constexpr OptionName kValueOptions[] = {
    {"-i", "--in", ValueOption::kIn},
    {"-o", "--out", ValueOption::kOut},
    {"-p", "--param", ValueOption::kParam},
    {"", "--set", ValueOption::kSet},
    {"", "--selection", ValueOption::kSelection},
    {"", "--color", ValueOption::kColor},
    {"", "--load-options", ValueOption::kLoadOptions},
    {"", "--save-options", ValueOption::kSaveOptions},
    {"", "--cpu-prof", ValueOption::kCpuProfile},
};

// Empty parts are kept: "1,,2" gives {"1","","2"}, "a," gives {"a",""} and an empty text one empty
// part, so the callers' count checks see every comma.
std::vector<std::string> SplitCommas(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.emplace_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// A whole decimal integer that fits an int; surrounding spaces allowed.
bool ReadInt(const std::string& text, int* value) {
    // Empty text fails at once. strtoll skips leading spaces and accepts a sign itself; the loop
    // after it lets trailing spaces and tabs through, so " -12 " reads as -12 and "12x" fails.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // errno catches overflow of long long, an unmoved end catches a text with no digits, and *end
    // catches trailing characters; the range test catches values that fit a long long but not an
    // int, such as 3000000000.
    if (errno != 0 || end == text.c_str() || *end != '\0' || number < INT_MIN || number > INT_MAX) return false;
    *value = static_cast<int>(number);
    return true;
}

// A channel may be fractional or in exponent form, so "127.5" and "1e2" (100) pass; infinities and
// NaN fail isfinite, and values outside 0 to 255 fail the range test.
bool ReadChannel(const std::string& text, double* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(number)) return false;
    if (number < 0 || number > 255) return false;
    *value = number;
    return true;
}

// *selection is written only when all four parts pass. Left and top may be negative and width or
// height zero, so "-5,10,0,3" is accepted.
std::string ParseSelection(std::string_view text, SelectionOption* selection) {
    const std::vector<std::string> parts = SplitCommas(text);
    const std::string wrong =
        "--selection wants LEFT,TOP,WIDTH,HEIGHT (whole numbers, width and height "
        "0 or more), not \"" +
        std::string(text) + "\"";
    // The count is checked on SplitCommas's parts, so a trailing comma as in "1,2,3,4," makes five
    // and fails.
    if (parts.size() != 4) return wrong;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        if (!ReadInt(parts[i], &values[i])) return wrong;
    }
    if (values[2] < 0 || values[3] < 0) return wrong;
    // The engine keeps right = left + width; keep that inside an int.
    if (static_cast<long long>(values[0]) + values[2] > INT_MAX ||
        static_cast<long long>(values[1]) + values[3] > INT_MAX) {
        return wrong;
    }
    *selection = SelectionOption{values[0], values[1], values[2], values[3]};
    return std::string();
}

// Channels not given keep ColorOption's defaults, so "10,20,30" sets only R, G and B. Because
// parsing starts from a fresh ColorOption, a later --color resets the alpha and index of an
// earlier one. *color is written only on success.
std::string ParseColor(std::string_view text, ColorOption* color) {
    const std::vector<std::string> parts = SplitCommas(text);
    const std::string wrong =
        "--color wants R,G,B[,A[,I]] (channels 0 to 255, index a whole number 0 to "
        "255), not \"" +
        std::string(text) + "\"";
    if (parts.size() < 3 || parts.size() > 5) return wrong;
    ColorOption parsed;
    double* channels[] = {&parsed.r, &parsed.g, &parsed.b, &parsed.a};
    // The loop stops at four parts, so a fifth part is read as the whole-number index instead of a
    // channel.
    for (std::size_t i = 0; i < parts.size() && i < 4; ++i) {
        if (!ReadChannel(parts[i], channels[i])) return wrong;
    }
    if (parts.size() == 5) {
        if (!ReadInt(parts[4], &parsed.index) || parsed.index < 0 || parsed.index > 255) return wrong;
    }
    *color = parsed;
    return std::string();
}

// The value of --inspect=... or --inspect-brk=...: PORT, HOST:PORT,
// [IPV6]:PORT, or HOST alone (a value that is not a number).
std::string ParseInspect(std::string_view name, std::string_view text, InspectOption* inspect) {
    const std::string wrong =
        std::string(name) + " wants [HOST:]PORT (a port 0 to 65535), not \"" + std::string(text) + "\"";
    if (text.empty()) return wrong;
    std::string_view host;
    std::string_view port = text;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        // A bracketed host must be followed by ':' and at least one more character, so "[::1]" and
        // "[::1]x" fail.
        if (close == std::string_view::npos || close + 1 == text.size() || text[close + 1] != ':') return wrong;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (host.empty() || port.empty()) return wrong;
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.empty() || port.empty()) return wrong;
    } else if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        host = text;
        port = std::string_view();
    }
    if (!host.empty()) inspect->host = std::string(host);
    if (!port.empty()) {
        int number = 0;
        // The digit test runs first because ReadInt alone would also accept a sign or spaces, such
        // as "+80" or " 80".
        if (port.find_first_not_of("0123456789") != std::string_view::npos || !ReadInt(std::string(port), &number) ||
            number > 65535) {
            return wrong;
        }
        inspect->port = number;
    }
    return std::string();
}

// Finds the value option `arg` names, with its value when written as
// --long=VALUE.
ValueOption MatchValueOption(std::string_view arg, std::string_view* name,
                             std::optional<std::string_view>* inlineValue) {
    // An exact long or short name leaves *inlineValue empty, so the value comes from the next
    // word. The "=" form is tried for long names only: "--in=a.png" matches but "-i=a.png" does
    // not. "--in=" gives an empty inline value, which the caller then refuses.
    for (const OptionName& o : kValueOptions) {
        if (arg == o.longName || (!o.shortName.empty() && arg == o.shortName)) {
            *name = o.longName;
            return o.option;
        }
        if (arg.size() > o.longName.size() && arg.substr(0, o.longName.size()) == o.longName &&
            arg[o.longName.size()] == '=') {
            *name = o.longName;
            *inlineValue = arg.substr(o.longName.size() + 1);
            return o.option;
        }
    }
    return ValueOption::kNone;
}

// One option of qfjs other than the script, "--" and help; `*i` is the
// index of its word and moves past a value it takes.
std::string ParseOption(std::string_view arg, int argc, const char* const* argv, int* i, bool* haveOutput,
                        RunnerOptions* options) {
    // The flags take no value and return at once, before any value-option lookup.
    if (arg == "--json") {
        options->json = true;
        return std::string();
    }
    if (arg == "--describe") {
        options->describe = true;
        return std::string();
    }
    if (arg == "--quiet") {
        options->quiet = true;
        return std::string();
    }
    if (arg == "--version") {
        options->version = true;
        return std::string();
    }
    if (arg == "--inspect" || arg == "--inspect-brk" || arg.rfind("--inspect=", 0) == 0 ||
        arg.rfind("--inspect-brk=", 0) == 0) {
        // The part before '=' tells --inspect from --inspect-brk, and that alone sets
        // breakOnStart; a bare form keeps InspectOption's defaults.
        const std::size_t equals = arg.find('=');
        const std::string_view inspectName = arg.substr(0, equals);
        InspectOption inspect;
        inspect.breakOnStart = inspectName == "--inspect-brk";
        if (equals != std::string_view::npos) {
            const std::string error = ParseInspect(inspectName, arg.substr(equals + 1), &inspect);
            if (!error.empty()) return error;
        }
        // The whole InspectOption is replaced, so a later --inspect undoes an earlier
        // --inspect-brk.
        options->inspect = inspect;
        return std::string();
    }
    std::string_view name;
    std::optional<std::string_view> inlineValue;
    const ValueOption option = MatchValueOption(arg, &name, &inlineValue);
    if (option == ValueOption::kNone) return "unknown option " + std::string(arg);
    std::string value;
    if (inlineValue) {
        value = std::string(*inlineValue);
    } else {
        // The next word is taken even if it starts with '-', so "-p -5" gives the parameter "-5".
        // Advancing *i here makes WalkCommandLine's ++i skip that word.
        if (*i + 1 >= argc) return std::string(arg) + " needs a value";
        value = argv[++*i];
    }
    switch (option) {
        case ValueOption::kIn:
            if (value.empty()) return std::string(name) + " needs a file name";
            options->inputs.push_back(value);
            break;
        case ValueOption::kOut:
            // A second --out fails even when it names the same file.
            if (*haveOutput) return "only one --out may be given";
            if (value.empty()) return std::string(name) + " needs a file name";
            options->output = value;
            *haveOutput = true;
            break;
        // Parameters are kept in command-line order, and empty values are allowed.
        case ValueOption::kParam: options->parameters.push_back(value); break;
        case ValueOption::kSet: {
            const std::size_t equals = value.find('=');
            // Only the first '=' splits, so "A=b=c" names A with the value "b=c". An empty name is
            // refused, but an empty value such as "A=" is kept.
            if (equals == std::string::npos || equals == 0) {
                return "--set wants NAME=VALUE, not \"" + value + "\"";
            }
            options->settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            break;
        }
        case ValueOption::kSelection: {
            SelectionOption selection;
            const std::string error = ParseSelection(value, &selection);
            if (!error.empty()) return error;
            options->selection = selection;
            break;
        }
        case ValueOption::kColor: {
            const std::string error = ParseColor(value, &options->color);
            if (!error.empty()) return error;
            break;
        }
        case ValueOption::kLoadOptions: {
            qfhost::LoadOptions parsed;
            // The parse only validates the JSON; the text itself is what RunnerOptions keeps.
            if (!qfhost::ParseLoadOptions(value.c_str(), &parsed)) {
                return "--load-options wants a JSON object of known reader options, not " + value;
            }
            options->loadOptions = value;
            break;
        }
        case ValueOption::kSaveOptions: {
            qfhost::SaveOptions parsed;
            if (!qfhost::ParseSaveOptions(value.c_str(), &parsed)) {
                return "--save-options wants a JSON object of known writer options, not " + value;
            }
            options->saveOptions = value;
            break;
        }
        case ValueOption::kCpuProfile:
            if (value.empty()) return std::string(name) + " needs a file name";
            options->cpuProfile = value;
            break;
        // Unreachable, since kNone returns earlier; it is listed to cover every enumerator.
        case ValueOption::kNone: break;
    }
    return std::string();
}

}  // namespace

std::string UsageText() {
    return "usage: qfjs [options] SCRIPT.js\n"
           "       qfjs studio [SCRIPT.js] [-i PICTURE ...]  (see qfjs studio --help)\n"
           "Runs a QuillFrame filter script with the script engine library.\n"
           "  -i, --in FILE          the source picture (PNG, JPEG, TIFF, WebP, GIF or\n"
           "                         OpenRaster); give it several times for a picture with\n"
           "                         one layer per file (without it: a built-in 256 x 256\n"
           "                         test picture)\n"
           "  -o, --out FILE         write the result picture in the format of the file's\n"
           "                         extension: .png .jpg .jpeg .tif .tiff .webp .gif .ora\n"
           "  --load-options JSON    options of the picture reader: {\"IndexColor\":false}\n"
           "  --save-options JSON    options of the picture writer, e.g. {\"Quality\":80}\n"
           "  -p, --param VALUE      a parameter for the script: the first is UserParam[0],\n"
           "                         and so on (at most 256)\n"
           "  --set NAME=VALUE       a parameter the script declares (//qfjs-param) by name,\n"
           "                         its value checked against the declaration\n"
           "  --describe             print the script's description and declared parameters\n"
           "                         instead of running it\n"
           "  --selection L,T,W,H    the document's selection (left, top, width, height)\n"
           "  --color R,G,B[,A[,I]]  the current colour (0 to 255 each; default 0,0,0,255,0)\n"
           "  --inspect[=[HOST:]PORT]  let a debugger attach during the run (Chrome\n"
           "                         DevTools, VS Code, node inspect; 127.0.0.1:9229)\n"
           "  --inspect-brk[=[HOST:]PORT]  the same, waiting for the debugger before the\n"
           "                         first statement\n"
           "  --cpu-prof FILE        write the run's CPU profile (.cpuprofile) to FILE\n"
           "  --json                 print the execution's result JSON as the last line\n"
           "  --quiet                no progress output and no notes from qfjs\n"
           "  -h, --help             show this text\n"
           "  --version              show the versions of qfjs, the engine and its libraries\n"
           "Messages of Print and MessageBox and console.log, info and debug go to standard\n"
           "output; console.warn and error, SetStatus texts and progress to standard error.\n"
           "A failed script's message is followed by FILE:LINE:COLUMN and its call chain.\n"
           "Exit status: 0 when the script succeeded, 1 when it failed, 2 for a usage error\n"
           "or a file that cannot be read or written, 130 when interrupted.\n";
}

// A word is the script when "--" has been seen, when it is shorter than two characters (so "-"
// alone), or when it does not start with '-'. After "--" every word is a script, so a second one
// is an error. Help only sets a flag and does not stop the walk, so later errors are still
// reported.
std::string WalkCommandLine(int argc, const char* const* argv, std::string* scriptPath, bool* haveScript, bool* help,
                            const std::function<std::string(std::string_view arg, int* i)>& option) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (*haveScript) return "more than one script given (" + std::string(arg) + ")";
            *scriptPath = std::string(arg);
            *haveScript = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            *help = true;
        } else {
            // The callback receives &i so it can consume a value word.
            std::string error = option(arg, &i);
            if (!error.empty()) return error;
        }
    }
    return std::string();
}

std::string ParseCommandLine(int argc, const char* const* argv, RunnerOptions* options) {
    bool haveScript = false;
    bool haveOutput = false;
    const std::string error = WalkCommandLine(
        argc, argv, &options->scriptPath, &haveScript, &options->help,
        [&](std::string_view arg, int* i) { return ParseOption(arg, argc, argv, i, &haveOutput, options); });
    if (!error.empty()) return error;
    // With --help or --version no script is required and the output checks are skipped, though
    // errors found during the walk still count.
    if (options->help || options->version) return std::string();
    if (!haveScript) return "no script given";
    // The output format follows the extension; a name without a known one
    // is most likely a slip, so it is refused instead of written as PNG.
    qfhost::SaveOptions save;
    // Its result is not checked here because ParseOption already refused a bad --save-options; a
    // format named there overrides the extension, so any --out name then passes.
    qfhost::ParseSaveOptions(options->saveOptions.c_str(), &save);
    if (!options->output.empty() && save.format == qfhost::FileFormat::kUnknown &&
        qfhost::FileFormatFromExtension(options->output) == qfhost::FileFormat::kUnknown) {
        return "--out " + options->output +
               ": the extension names no format qfjs writes (.png .jpg .jpeg .tif .tiff .webp .gif .ora)";
    }
    // Each -p adds one parameter, and the count is checked once after the whole walk.
    if (options->parameters.size() > kMaxParameters) {
        return "too many parameters (at most " + std::to_string(kMaxParameters) + ")";
    }
    return std::string();
}

}  // namespace qfjs_runner
