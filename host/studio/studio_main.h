// `qfjs studio`: serves the filter studio until Ctrl-C.
#ifndef QFJS_HOST_STUDIO_STUDIO_MAIN_H
#define QFJS_HOST_STUDIO_STUDIO_MAIN_H

#include <cstdio>

namespace qfjs_studio {

// argv[0] is the word "studio". The address goes to `out`, errors and
// notes to `err`. Returns the exit status: 0 after Ctrl-C (or SIGTERM,
// SIGHUP), 2 for a usage error or a script or picture that cannot be read,
// 1 when the studio cannot start.
int RunStudio(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace qfjs_studio

#endif
