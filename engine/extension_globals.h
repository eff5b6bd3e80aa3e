// The globals the engine adds beyond the documented environment: console,
// require and Params. Each is an ordinary non-enumerable, writable and
// configurable property of the global object, so a script that defines its
// own `console`, `require` or `Params` keeps working as before.
#ifndef QFJS_ENGINE_EXTENSION_GLOBALS_H
#define QFJS_ENGINE_EXTENSION_GLOBALS_H

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// require, on the global object template.
void InstallExtensionTemplates(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> global);

// What is set on the new global object (console, which would otherwise be
// the engine's own, and Params, which depends on the execution); false when
// an exception is pending.
bool InstallExtensionContextData(TJSFilterContext* context, v8::Local<v8::Context> scriptContext);

}  // namespace qfjsbinding

#endif
