// The script's `console` (an extension): log, info, debug, warn, error and
// their companions format their arguments as Node.js does and hand the text
// to the host's "ConsoleProc". Without that request key every console call
// does nothing (no formatting, no message box: ShowMessage may be a dialog).
#ifndef QFJS_ENGINE_CONSOLE_H
#define QFJS_ENGINE_CONSOLE_H

#include <string>

#include <v8.h>

#include "engine/context/console_state.h"

namespace qfjsbinding {

struct TJSFilterContext;

// The levels a ConsoleProc receives.
enum ConsoleLevel : int {
    kConsoleDebug = 0,
    kConsoleLog = 1,    // log, info, dir, table, time, count
    kConsoleWarn = 2,   // warn, assert, and the notes of count and time
    kConsoleError = 3,  // error, trace
};

// The one place console output leaves the engine: every console method ends
// here (a debugger can forward from here too). Indents by the open groups.
void EmitConsoleText(TJSFilterContext* context, int level, const std::string& text);

// Sets the global "console" (non-enumerable, writable and configurable, as
// the engine's own console is) in place of the engine's own, which prints
// nothing without a debugger. False when an exception is pending.
bool InstallConsole(TJSFilterContext* context, v8::Local<v8::Context> scriptContext);

}  // namespace qfjsbinding

#endif
