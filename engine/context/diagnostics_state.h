// What a failed run reports when the request asks for error details (an
// extension, engine/diagnostics.h): the kind of failure, where it arose and
// the call chain, gathered by the runner while the run goes on.
#ifndef QFJS_ENGINE_CONTEXT_DIAGNOSTICS_STATE_H
#define QFJS_ENGINE_CONTEXT_DIAGNOSTICS_STATE_H

#include <string>
#include <vector>

namespace qfjsbinding {

// One frame of the call chain, in the main script or a module.
struct ScriptFrame {
    std::string function;  // empty for top-level code
    std::string file;      // the module's path, or the main script's "ScriptFile"
    int line = 0;          // 1-based
    int column = 0;        // 1-based
};

// What a failed run reports, filled by the runner where the failure is seen.
struct ErrorDetails {
    std::string kind;  // "compile", "exception", "result", "memory", "terminated"
    std::string file;
    int line = 0;
    int column = 0;
    std::vector<ScriptFrame> stack;  // innermost first, outermost last
    std::string detail;              // a sentence for "memory"
};

// The per-execution state: whether the request asked, the id of the main
// script (its frames carry no file name) and what was found.
struct DiagnosticsState {
    bool requested = false;
    int mainScriptId = -1;
    ErrorDetails details;

    void Start(bool asked) {
        requested = asked;
        mainScriptId = -1;
        details = ErrorDetails();
    }
};

}  // namespace qfjsbinding

#endif
