/*
 * Builds the script's Params object before the script runs. It parses the declarations from the
 * context's script source, reads parameter i from UserParam entry i, converts the read value into
 * a V8 value of its type and installs the object as a global. Any failed conversion or property
 * definition stops the install with false.
 */
#include "engine/script_params_global.h"

#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"
#include "engine/context/filter_context.h"
#include "engine/script_parameters.h"

namespace qfjsbinding {

namespace {

// The object gets own integer properties R, G, B and A; it fails when a property cannot be set.
bool NewColor(Local<v8::Context> context, const ParameterColor& color, Local<Value>* out) {
    Isolate* isolate = context->GetIsolate();
    Local<Object> object = Object::New(isolate);
    const std::pair<const char*, int> channels[] = {{"R", color.r}, {"G", color.g}, {"B", color.b}, {"A", color.a}};
    for (const auto& [name, value] : channels) {
        if (!object->Set(context, js::Name(isolate, name), v8::Integer::New(isolate, value)).FromMaybe(false)) {
            return false;
        }
    }
    *out = object;
    return true;
}

bool NewValue(Local<v8::Context> context, const ScriptParameter& parameter, const ParameterValue& value,
              Local<Value>* out) {
    Isolate* isolate = context->GetIsolate();
    switch (parameter.type) {
        case ParameterType::kInteger:
        // Integer and number parameters both become plain JS numbers.
        case ParameterType::kNumber: *out = v8::Number::New(isolate, value.number); return true;
        case ParameterType::kBool: *out = v8::Boolean::New(isolate, value.flag); return true;
        case ParameterType::kColor: return NewColor(context, value.color, out);
        case ParameterType::kChoice:
        case ParameterType::kText: {
            Local<v8::String> text;
            if (!js::NewString(isolate, value.text, &text)) return false;
            *out = text;
            return true;
        }
    }
    // Reached only for an enum value outside the listed cases.
    return false;
}

}  // namespace

bool InstallParams(TJSFilterContext* context, Local<v8::Context> scriptContext) {
    Isolate* isolate = context->isolate;
    Local<Object> params = Object::New(isolate);
    // Labels play no part here: the declarations are read without a language.
    const std::vector<ScriptParameter> parameters = ParseScriptParameters(context->scriptSource, std::string());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // Entries that UserParam lacks read as empty text, so those parameters get their defaults.
        const std::string text = i < context->userParams.size() ? context->userParams[i] : std::string();
        Local<Value> value;
        if (!NewValue(scriptContext, parameters[i], ReadParameterValue(parameters[i], text), &value) ||
            !params->CreateDataProperty(scriptContext, js::Name(isolate, parameters[i].name.c_str()), value)
                 .FromMaybe(false)) {
            // The first failure ends the install, and Params is left undefined.
            return false;
        }
    }
    // Only DontEnum is given, so the property stays writable and configurable.
    return scriptContext->Global()
        ->DefineOwnProperty(scriptContext, js::Name(isolate, "Params"), params, v8::DontEnum)
        .FromMaybe(false);
}

}  // namespace qfjsbinding
