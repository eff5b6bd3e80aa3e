// The script's `require` (an extension): CommonJS modules as Node.js loads
// them. A module's text is read with the engine's text-file reader and
// compiled as the body of a function of (exports, require, module,
// __filename, __dirname) whose origin is the module's file, so errors and
// stacks name it with the file's own lines and columns. Each execution has
// its own cache of loaded modules; a cycle gets the partial exports.
#ifndef QFJS_ENGINE_MODULE_LOADER_H
#define QFJS_ENGINE_MODULE_LOADER_H

#include <v8.h>

namespace qfjsbinding {

// The main script's `require` for the global template; it resolves from the
// script's base folder (the folder of "ScriptFile").
v8::Local<v8::FunctionTemplate> NewRequireTemplate(v8::Isolate* isolate);

}  // namespace qfjsbinding

#endif
