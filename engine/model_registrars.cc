/*
 * Runs each object model's two registration steps from one fixed table: classes on the global
 * template first, then context data in the entered script context, in table order, V7 before V8.
 */
#include "engine/model_registrars.h"

#include "engine/context/model_registration.h"

namespace qfjsbinding {

namespace {

// The lambda adapts RegisterV8ContextData, which takes only the filter context, to the registrar's
// three-parameter signature.
const ModelRegistrar kModelRegistrars[] = {
    {RegisterV7Classes, RegisterV7ContextData},
    {RegisterV8Classes, [](v8::Local<v8::ObjectTemplate>, v8::Local<v8::Context>,
                           TJSFilterContext* context) { return RegisterV8ContextData(context); }},
};

}  // namespace

void RegisterModelClasses(v8::Local<v8::ObjectTemplate> global, TJSFilterContext* context) {
    for (const ModelRegistrar& model : kModelRegistrars) model.registerClasses(global, context);
}

bool RegisterModelContextData(v8::Local<v8::ObjectTemplate> global, v8::Local<v8::Context> scriptContext,
                              TJSFilterContext* context) {
    for (const ModelRegistrar& model : kModelRegistrars) {
        if (!model.registerContextData(global, scriptContext, context)) return false;
    }
    return true;
}

}  // namespace qfjsbinding
