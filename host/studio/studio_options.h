// The command line of `qfjs studio`.
#ifndef QFJS_HOST_STUDIO_STUDIO_OPTIONS_H
#define QFJS_HOST_STUDIO_STUDIO_OPTIONS_H

#include <string>
#include <vector>

namespace qfjs_studio {

// The address the studio listens on unless --host says otherwise: this
// machine only, since whoever reaches the studio runs scripts as its user.
constexpr const char* kDefaultHost = "127.0.0.1";

struct StudioOptions {
    // The script to edit; empty to start from the template (Save then asks
    // for a file name). A path that does not exist yet starts from the
    // template too, and Save creates it.
    std::string scriptPath;
    // Each -i file in command-line order; empty for the built-in picture.
    std::vector<std::string> inputs;
    std::string loadOptions;
    std::string host = kDefaultHost;
    // 0: a free port chosen by the system.
    int port = 0;
    bool help = false;
};

// Reads argv[1..] of `qfjs studio ...` (argv[0] is the word "studio").
// Returns an empty text on success, else what is wrong.
std::string ParseStudioCommandLine(int argc, const char* const* argv, StudioOptions* options);

// The usage text of `qfjs studio`, ending with a line break.
std::string StudioUsageText();

}  // namespace qfjs_studio

#endif
