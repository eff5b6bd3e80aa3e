// Reading the debugger's and the profile's request keys (extensions).
#ifndef QFJS_ENGINE_DEBUGGER_DEBUG_REQUEST_H
#define QFJS_ENGINE_DEBUGGER_DEBUG_REQUEST_H

#include <picojson.h>

#include "engine/context/debug_state.h"

namespace qfjsbinding::inspector {

// Reads "Inspector", "InspectorReady" and "CpuProfile" from a request
// object; 0, or the status of the first malformed one.
int ReadDebugRequest(const picojson::object& request, DebugRequest* out);

}  // namespace qfjsbinding::inspector

#endif
