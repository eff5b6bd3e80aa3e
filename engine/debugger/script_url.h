// How the debugger and the profile name scripts. Scripts are compiled with
// their file's absolute path as resource name (what stack traces show, as in
// Node.js); debuggers and profiles see that path as a file:// URL, which is
// what DevTools, VS Code and `node inspect` match breakpoints against.
#ifndef QFJS_ENGINE_DEBUGGER_SCRIPT_URL_H
#define QFJS_ENGINE_DEBUGGER_SCRIPT_URL_H

#include <string>

namespace qfjsbinding::inspector {

// The resource name of a script run without a "ScriptFile".
extern const char kUnnamedScriptName[];

// The main script's resource name: the absolute path of "ScriptFile"
// (relative to the current folder when it is relative), or
// kUnnamedScriptName when the request names no file.
std::string MainScriptName(const std::string& scriptFile);

// The URL debuggers see for a resource name: file:// with the path
// percent-encoded for an absolute path, the name itself otherwise.
std::string ScriptUrl(const std::string& resourceName);

}  // namespace qfjsbinding::inspector

#endif
