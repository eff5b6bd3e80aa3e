// The object models the engine registers in every execution: one table, in
// registration order. The engine reaches the models only through it.
#ifndef QFJS_ENGINE_MODEL_REGISTRARS_H
#define QFJS_ENGINE_MODEL_REGISTRARS_H

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// The two steps of one object model (engine/context/model_registration.h).
struct ModelRegistrar {
    // Before the script context exists: classes and global functions.
    void (*registerClasses)(v8::Local<v8::ObjectTemplate> global, TJSFilterContext* context);
    // In the new, entered script context: the ready-made globals. False when
    // the engine could not make an object (an exception or termination is
    // pending).
    bool (*registerContextData)(v8::Local<v8::ObjectTemplate> global, v8::Local<v8::Context> scriptContext,
                                TJSFilterContext* context);
};

// Every model's classes, in table order.
void RegisterModelClasses(v8::Local<v8::ObjectTemplate> global, TJSFilterContext* context);

// Every model's ready-made globals, in table order; stops at the first that
// fails.
bool RegisterModelContextData(v8::Local<v8::ObjectTemplate> global, v8::Local<v8::Context> scriptContext,
                              TJSFilterContext* context);

}  // namespace qfjsbinding

#endif
