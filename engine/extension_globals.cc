/*
 * Installs the extension globals in two phases: require on the global template before the context
 * exists, then console and Params on the entered context.
 */
#include "engine/extension_globals.h"

#include "engine/binding/js_convert.h"
#include "engine/console.h"
#include "engine/module_loader.h"
#include "engine/script_params_global.h"

namespace qfjsbinding {

void InstallExtensionTemplates(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> global) {
    global->Set(js::Name(isolate, "require"), NewRequireTemplate(isolate), v8::DontEnum);
}

bool InstallExtensionContextData(TJSFilterContext* context, v8::Local<v8::Context> scriptContext) {
    // The && short-circuits, so a failed console leaves Params unset.
    return InstallConsole(context, scriptContext) && InstallParams(context, scriptContext);
}

}  // namespace qfjsbinding
