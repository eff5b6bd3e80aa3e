/*
 * Turns the words after `studio` into StudioOptions. ParseStudioCommandLine leaves the script
 * path, "--" and help to the shared walker and passes each other word to ParseStudioOption, which
 * tries the known options in turn. TakeValue recognizes an option in either its two-word form or
 * its `name=VALUE` form, and each branch then checks the value before storing it. Every parser
 * returns an empty text on success, or else the message to show.
 */
#include "host/studio/studio_options.h"

#include <cstdlib>
#include <string_view>

#include "host/lib/picture_files.h"
#include "host/runner/options.h"

namespace qfjs_studio {

namespace {

// The value of `arg` when it is `name` (the value is the next word) or
// `name=VALUE`; false when `arg` is another option.
bool TakeValue(std::string_view arg, std::string_view name, int argc, const char* const* argv, int* i,
               std::string* value, std::string* error) {
    // The `name=VALUE` form: for name "--port", "--port=8080" gives "8080", while "--portal" fails
    // the '=' test here and the exact match below, so it is not taken as --port.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        *value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    if (arg != name) return false;
    // A name given as the last word is still reported as recognized, with the error set, so the
    // caller reports a missing value instead of an unknown option.
    if (*i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return true;
    }
    *value = argv[++*i];
    return true;
}

bool ReadPort(const std::string& text, int* port) {
    // At most five digits keeps strtol far from overflow; "70000" passes here and is rejected by
    // the range check below.
    if (text.empty() || text.size() > 5) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long number = std::strtol(text.c_str(), nullptr, 10);
    if (number > 65535) return false;
    *port = static_cast<int>(number);
    return true;
}

// One option of `qfjs studio` other than the script, "--" and help; `*i`
// is the index of its word and moves past a value it takes.
std::string ParseStudioOption(std::string_view arg, int argc, const char* const* argv, int* i, StudioOptions* options) {
    std::string value;
    std::string error;
    // Both spellings share one branch, and `-i=FILE` is accepted as well. Repeating the option
    // appends, keeping command-line order.
    if (TakeValue(arg, "-i", argc, argv, i, &value, &error) || TakeValue(arg, "--in", argc, argv, i, &value, &error)) {
        if (!error.empty()) return error;
        if (value.empty()) return "--in needs a file name";
        options->inputs.push_back(value);
    } else if (TakeValue(arg, "--load-options", argc, argv, i, &value, &error)) {
        if (!error.empty()) return error;
        qfhost::LoadOptions parsed;
        // The parsed options only validate the text; the original text is what is kept, for
        // LoadStudioSource to use.
        if (!qfhost::ParseLoadOptions(value.c_str(), &parsed)) {
            return "--load-options wants a JSON object of known reader options, not " + value;
        }
        options->loadOptions = value;
    } else if (TakeValue(arg, "--port", argc, argv, i, &value, &error)) {
        if (!error.empty()) return error;
        // Port 0 is accepted and leaves the choice of port to the system.
        if (!ReadPort(value, &options->port)) return "--port wants a number 0 to 65535, not \"" + value + "\"";
    } else if (TakeValue(arg, "--host", argc, argv, i, &value, &error)) {
        if (!error.empty()) return error;
        if (value.empty()) return "--host needs an address";
        options->host = value;
    } else {
        return "unknown option " + std::string(arg);
    }
    return std::string();
}

}  // namespace

std::string StudioUsageText() {
    return "usage: qfjs studio [SCRIPT.js] [-i PICTURE ...] [--port N] [--host H]\n"
           "Serves the filter studio: a page to write a script in and see its result\n"
           "picture as you type, run by the script engine library.\n"
           "  SCRIPT.js              the script to edit; Save writes it back (without it,\n"
           "                         or when it does not exist yet: a small template)\n"
           "  -i, --in FILE          the source picture (PNG, JPEG, TIFF, WebP, GIF or\n"
           "                         OpenRaster); several times: one layer per file\n"
           "                         (without it: the built-in 256 x 256 test picture)\n"
           "  --load-options JSON    options of the picture reader: {\"IndexColor\":false}\n"
           "  --port N               the port to listen on (default: a free one)\n"
           "  --host H               the address to listen on (default 127.0.0.1, this\n"
           "                         machine only: whoever reaches the studio with its\n"
           "                         address runs scripts as you)\n"
           "  -h, --help             show this text\n"
           "The studio prints its address, with a token that every request must carry.\n"
           "Ctrl-C stops it.\n";
}

std::string ParseStudioCommandLine(int argc, const char* const* argv, StudioOptions* options) {
    bool haveScript = false;
    return qfjs_runner::WalkCommandLine(
        argc, argv, &options->scriptPath, &haveScript, &options->help,
        [&](std::string_view arg, int* i) { return ParseStudioOption(arg, argc, argv, i, options); });
}

}  // namespace qfjs_studio
