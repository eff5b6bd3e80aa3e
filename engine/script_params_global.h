// The script's `Params` (an extension): each parameter declared in the
// script's header ("//qfjs-param", script_parameters.h) by name, typed and
// read from its UserParam entry as the run starts.
#ifndef QFJS_ENGINE_SCRIPT_PARAMS_GLOBAL_H
#define QFJS_ENGINE_SCRIPT_PARAMS_GLOBAL_H

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// Sets the global "Params" (non-enumerable, writable, configurable): integer
// and number parameters as numbers, bool as booleans, choice and text as
// strings, color as {R, G, B, A}. False when a script exception is pending.
bool InstallParams(TJSFilterContext* context, v8::Local<v8::Context> scriptContext);

}  // namespace qfjsbinding

#endif
