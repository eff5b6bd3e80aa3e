// The command line of qfjs.
#ifndef QFJS_HOST_RUNNER_OPTIONS_H
#define QFJS_HOST_RUNNER_OPTIONS_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qfjs_runner {

// --selection L,T,W,H: left and top may be anywhere, width and height >= 0.
struct SelectionOption {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// --color R,G,B[,A[,I]]: channels 0..255 (fractions allowed, as the host's
// colours are numbers), the palette index 0..255.
struct ColorOption {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 255;
    int index = 0;
};

// --inspect[=[HOST:]PORT] and --inspect-brk[=[HOST:]PORT], as Node.js
// spells them.
struct InspectOption {
    std::string host = "127.0.0.1";
    int port = 9229;
    // --inspect-brk: wait for a debugger before the first statement.
    bool breakOnStart = false;
};

struct RunnerOptions {
    std::string scriptPath;
    // Each -p value in command-line order; they become UserParam[0], [1], ...
    std::vector<std::string> parameters;
    // Each --set NAME=VALUE in command-line order, for declared parameters.
    std::vector<std::pair<std::string, std::string>> settings;
    // Each -i file in command-line order; empty for the built-in picture.
    std::vector<std::string> inputs;
    // -o: where the result picture goes; empty for no output.
    std::string output;
    std::optional<SelectionOption> selection;
    // Opaque black when not given.
    ColorOption color;
    // --load-options / --save-options: JSON objects for the picture reader
    // and writer (host/lib/picture_files.h); empty for the defaults.
    std::string loadOptions;
    std::string saveOptions;
    // Serve the debugger during the run.
    std::optional<InspectOption> inspect;
    // --cpu-prof: where the run's CPU profile goes; empty for none.
    std::string cpuProfile;
    // Print the result JSON as the last line of standard output.
    bool json = false;
    // No progress output and no notes of the runner's own.
    bool quiet = false;
    bool help = false;
    // --describe: print the script's description and parameters, run nothing.
    bool describe = false;
    // --version: print the version and exit.
    bool version = false;
};

// The most parameters a request can carry.
constexpr std::size_t kMaxParameters = 256;

// Walks argv[1..] the way every qfjs command line reads it: a word that is
// not an option, and every word after "--", is the script (one at most; it
// goes to *scriptPath and sets *haveScript); -h and --help set *help; any
// other option goes to `option` with the index of its word, which `option`
// moves past a value it takes. Returns an empty text on success, else what
// is wrong (the first error `option` returns ends the walk).
std::string WalkCommandLine(int argc, const char* const* argv, std::string* scriptPath, bool* haveScript, bool* help,
                            const std::function<std::string(std::string_view arg, int* i)>& option);

// Reads argv[1..]; returns an empty text on success, else what is wrong.
std::string ParseCommandLine(int argc, const char* const* argv, RunnerOptions* options);

// The usage text, ending with a line break.
std::string UsageText();

// What --version prints: the versions of qfjs, the script engine library,
// V8 and the image libraries, one a line.
std::string VersionText();

}  // namespace qfjs_runner

#endif
