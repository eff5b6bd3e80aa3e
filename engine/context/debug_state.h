// What a request asks of the debugger and the CPU profiler (extensions:
// "Inspector", "InspectorReady", "CpuProfile"), kept in the filter context.
// Every request sets it anew: a host that does not name the keys gets
// neither, whatever an earlier request asked for.
#ifndef QFJS_ENGINE_CONTEXT_DEBUG_STATE_H
#define QFJS_ENGINE_CONTEXT_DEBUG_STATE_H

#include <cstdint>
#include <string>

#include "qfjs/qfjs.h"

namespace qfjsbinding {

namespace inspector {
class DebugRun;
}

// Request statuses of the keys.
enum DebugRequestStatus : int {
    kInspectorMalformed = 181,        // a member of "Inspector" of the wrong type or range
    kInspectorCannotListen = 182,     // the host cannot be resolved or the port is taken
    kInspectorReadyUnparsable = 183,  // "InspectorReady" is a string but no pointer
    kCpuProfileUnwritable = 184,      // "CpuProfile" names no file that can be written
};

struct DebugRequest {
    bool inspect = false;
    std::string host = "127.0.0.1";
    std::uint16_t port = 9229;
    bool breakOnStart = false;
    QFJS_InspectorReadyProc readyProc = nullptr;
    std::string cpuProfilePath;  // empty: no profile
};

struct DebugState {
    DebugRequest request;
    // During an execution that is debugged or profiled; null otherwise.
    inspector::DebugRun* run = nullptr;
    // Why the last execution's profile could not be written; empty when it
    // was, or when none was asked for.
    std::string profileError;
};

}  // namespace qfjsbinding

#endif
