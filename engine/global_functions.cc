/*
 * Implements the core script globals: the Result and ErrorMessage accessors, the host-facing
 * functions, and an indexed object over the user parameters. Every callback finds the per-isolate
 * TJSFilterContext through ContextOf and reads or writes its fields directly. Calls into the host
 * are skipped when the host supplied no callback. InstallCoreGlobals puts the accessors and
 * functions on the global template, and NewUserParamTemplate builds the template for the parameter
 * object.
 */
#include "engine/global_functions.h"

#include <algorithm>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/callback_guard.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/host_call.h"
#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"

namespace qfjsbinding {

namespace provided_functions {

// Reads scriptResult straight from the context, so a code set by Quit(code) shows here too.
void Global_ResultGetter(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(ContextOf(info.GetIsolate())->scriptResult);
}

void Global_ResultSetter(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    Isolate* isolate = info.GetIsolate();
    std::int32_t result = 0;
    // A failed conversion returns early, leaving scriptResult as it was.
    if (!js::ToInt32(isolate->GetCurrentContext(), value, &result)) return;
    ContextOf(isolate)->scriptResult = result;
}

void Global_ErrorMessageGetter(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    Local<String> text;
    // If the string cannot be made, no return value is set and the script reads undefined.
    if (!js::NewString(isolate, ContextOf(isolate)->scriptErrorMessage, &text)) return;
    info.GetReturnValue().Set(text);
}

void Global_ErrorMessageSetter(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    Isolate* isolate = info.GetIsolate();
    std::string text;
    // Any value is converted to UTF-8 text; a failed conversion keeps the previous message.
    if (!js::ToUtf8(isolate, isolate->GetCurrentContext(), value, &text)) return;
    ContextOf(isolate)->scriptErrorMessage = std::move(text);
}

void Global_SetVersion(const FunctionCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    std::string version;
    if (!Args(info, 1).Text(&version).OrFalse()) return;
    TJSFilterContext* context = ContextOf(isolate);
    // Only the exact texts "7" and "8" are accepted; "8.0" or "V8" throw instead of returning
    // true.
    if (version == "7") {
        context->isVersion8 = false;
    } else if (version == "8") {
        context->isVersion8 = true;
    } else {
        isolate->ThrowException(String::NewFromUtf8Literal(isolate, "SetVersion() : Invalid version"));
        return;
    }
    info.GetReturnValue().Set(true);
}

void Global_MessageBox(const FunctionCallbackInfo<Value>& info) {
    std::string text;
    Args args(info);
    // Each Text call takes the next argument, and the parts are joined with no separator:
    // MessageBox("a", "b") shows "ab". A failed conversion returns before anything is shown.
    for (int i = 0; i < info.Length(); ++i) {
        std::string part;
        if (!args.Text(&part).ok()) return;
        text += part;
    }
    TJSFilterContext* filter = ContextOf(info.GetIsolate());
    // Without a host message procedure, the text is built and then dropped.
    if (filter->showMessageProc) HostDo([&] { filter->showMessageProc(filter->hostData, text.c_str()); });
}

void Global_SetProgress(const FunctionCallbackInfo<Value>& info) {
    std::int32_t done = 0;
    std::int32_t total = 0;
    if (!Args(info, 2).Int32(&done).Int32(&total).OrFalse()) return;
    // The value returned to the script is the host callback's answer, as a boolean.
    TJSFilterContext* filter = ContextOf(info.GetIsolate());
    // A request may name no progress callback ("0"); the script then sees false.
    const bool result =
        filter->progressProc && HostAnswer(false, [&] { return filter->progressProc(filter->hostData, done, total); });
    info.GetReturnValue().Set(result);
}

void Global_SetStatus(const FunctionCallbackInfo<Value>& info) {
    std::string text;
    if (!Args(info, 1).Text(&text).ok()) return;
    TJSFilterContext* filter = ContextOf(info.GetIsolate());
    // With no setStatusProc, SetStatus only converts its argument.
    if (filter->setStatusProc) HostDo([&] { filter->setStatusProc(filter->hostData, text.c_str()); });
}

void Global_SetProcessOption(const FunctionCallbackInfo<Value>& info) {
    // Accepted for compatibility with older scripts: the arguments are
    // converted (so their conversion errors surface) and nothing else happens.
    std::string key;
    std::string value;
    Args(info, 2).Text(&key).Text(&value);
}

void Global_ValueClip(const FunctionCallbackInfo<Value>& info) {
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    // ValueClip(5, 10, 0): min(5, 0) is 0, then max(0, 10) returns 10.
    if (!Args(info, 3).Int32(&value).Int32(&min).Int32(&max).ok()) return;
    // The upper bound first, then the lower one: with min > max the result is min.
    info.GetReturnValue().Set(std::max(std::min(value, max), min));
}

void Global_ByteClip(const FunctionCallbackInfo<Value>& info) {
    std::int32_t value = 0;
    if (!Args(info, 1).Int32(&value).ok()) return;
    // ByteClip(300) returns 255 and ByteClip(-5) returns 0.
    info.GetReturnValue().Set(std::clamp<std::int32_t>(value, 0, 255));
}

void Global_Quit(const FunctionCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    TJSFilterContext* filter = ContextOf(isolate);
    // The code is optional; when it is given but cannot be converted, Quit returns early without
    // requesting termination.
    if (info.Length() >= 1) {
        std::int32_t code = 0;
        if (!Args(info).Int32(&code).ok()) return;
        filter->scriptResult = code;
    }
    filter->quitRequested = true;
    isolate->TerminateExecution();
    StopScriptNow(isolate);
    // When the isolate reports no termination in progress, a thrown "quit" string still unwinds
    // the script as an ordinary exception.
    if (!isolate->IsExecutionTerminating()) {
        isolate->ThrowException(String::NewFromUtf8Literal(isolate, "quit"));
    }
}

void Global_UserParamGetter(std::uint32_t index, const PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    const std::vector<std::string>& params = ContextOf(isolate)->userParams;
    // Indexes past the list read as null, not undefined.
    if (index >= params.size()) {
        info.GetReturnValue().SetNull();
        return;
    }
    Local<String> text;
    if (!js::NewString(isolate, params[index], &text)) return;
    info.GetReturnValue().Set(text);
}

void Global_UserParamSetter(std::uint32_t index, Local<Value> value, const PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    std::vector<std::string>& params = ContextOf(isolate)->userParams;
    // Intercept every index, so that an index beyond the list never becomes
    // an ordinary property of the object.
    info.GetReturnValue().Set(value);
    // Writes past the end are swallowed, so the list never grows; a failed conversion leaves the
    // entry unchanged.
    if (index >= params.size()) return;
    std::string text;
    if (!js::ToUtf8(isolate, isolate->GetCurrentContext(), value, &text)) return;
    params[index] = std::move(text);
}

}  // namespace provided_functions

void InstallCoreGlobals(Isolate* isolate, Local<v8::ObjectTemplate> global) {
    using namespace provided_functions;
    // Result and ErrorMessage are accessors, so every read and write goes to the context fields
    // instead of a stored property.
    static constexpr AccessorRow kAccessors[] = {
        Accessor<Global_ResultGetter, Global_ResultSetter>("Result"),
        Accessor<Global_ErrorMessageGetter, Global_ErrorMessageSetter>("ErrorMessage"),
    };
    // MessageBox and Print share one callback and behave identically.
    static constexpr MethodRow kFunctions[] = {
        Method<Global_SetVersion>("SetVersion"),
        Method<Global_MessageBox>("MessageBox"),
        Method<Global_MessageBox>("Print"),
        Method<Global_SetProgress>("SetProgress"),
        Method<Global_SetStatus>("SetStatus"),
        Method<Global_SetProcessOption>("SetProcessOption"),
        Method<Global_ValueClip>("ValueClip"),
        Method<Global_ByteClip>("ByteClip"),
        Method<Global_Quit>("Quit"),
    };
    InstallGlobals(isolate, global, kAccessors, kFunctions);
}

Local<v8::ObjectTemplate> NewUserParamTemplate(Isolate* isolate) {
    Local<v8::ObjectTemplate> tmpl = v8::ObjectTemplate::New(isolate);
    // Only indexed properties are intercepted, each through the guarded wrappers of the getter and
    // setter.
    tmpl->SetHandler(
        v8::IndexedPropertyHandlerConfiguration(GuardedIndexedGetter<provided_functions::Global_UserParamGetter>,
                                                GuardedIndexedSetter<provided_functions::Global_UserParamSetter>));
    return tmpl;
}

}  // namespace qfjsbinding
