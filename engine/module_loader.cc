#include "engine/module_loader.h"

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"
#include "engine/context/filter_context.h"
#include "engine/module_resolution.h"
#include "tools/text_convert.h"
#include "tools/text_file.h"

namespace qfjsbinding {

using v8::Context;

namespace {

namespace fs = boost::filesystem;

// Throws an Error with `text`, and Node's error code when there is one.
void ThrowError(Isolate* isolate, const std::string& text, const char* code) {
    Local<String> message;
    if (!js::NewString(isolate, text, &message)) return;
    Local<Value> error = v8::Exception::Error(message);
    if (code && error->IsObject()) {
        Local<Context> context = isolate->GetCurrentContext();
        // Without the code the error is still the right one.
        if (error.As<Object>()->Set(context, js::Name(isolate, "code"), js::Name(isolate, code)).IsNothing()) return;
    }
    isolate->ThrowException(error);
}

bool SetMember(Local<Context> context, Local<Object> object, const char* name, Local<Value> value) {
    return object->Set(context, js::Name(context->GetIsolate(), name), value).FromMaybe(false);
}

bool NewPathString(Isolate* isolate, const fs::path& path, Local<String>* out) {
    return js::NewString(isolate, PathToU8String(path), out);
}

void Require(const FunctionCallbackInfo<Value>& info);
void RequireResolve(const FunctionCallbackInfo<Value>& info);

// The main script's require and each module's own are made of these two
// rows; the function's data is the folder a module's require resolves from.
constexpr MethodRow kRequire = Method<Require>("require");
constexpr MethodRow kResolve = Method<RequireResolve>("resolve");

// The request of a require call and the folder it is resolved from: the
// requiring module's (the function's data) or the main script's base folder.
bool ResolveRequest(const FunctionCallbackInfo<Value>& info, ResolvedModule* module) {
    Isolate* isolate = info.GetIsolate();
    Local<Context> context = isolate->GetCurrentContext();
    if (!info[0]->IsString()) {
        isolate->ThrowException(v8::Exception::TypeError(
            String::NewFromUtf8Literal(isolate, "require() takes the module's name or path as a string")));
        return false;
    }
    std::string request;
    std::string folder;
    if (!Args(info).Text(&request).ok()) return false;
    if (info.Data()->IsString() && !js::ToUtf8(isolate, context, info.Data(), &folder)) return false;
    const fs::path from = info.Data()->IsString() ? PathFromU8String(folder) : ContextOf(isolate)->scriptBaseDir;
    std::string error;
    const ResolveFailure failure = ResolveModule(from, request, module, &error);
    if (failure == ResolveFailure::kNone) return true;
    ThrowError(isolate, error, failure == ResolveFailure::kNotFound ? "MODULE_NOT_FOUND" : nullptr);
    return false;
}

// The require function a module receives, resolving from its folder.
bool NewModuleRequire(Local<Context> context, Local<String> folder, Local<v8::Function>* out) {
    Local<v8::Function> resolve;
    return v8::Function::New(context, kRequire.callback(), folder, 1, v8::ConstructorBehavior::kThrow).ToLocal(out) &&
           v8::Function::New(context, kResolve.callback(), folder, 1, v8::ConstructorBehavior::kThrow)
               .ToLocal(&resolve) &&
           SetMember(context, *out, kResolve.name(), resolve);
}

// A hashbang line is a comment for Node.js; inside the module's function it
// would be a syntax error.
void BlankHashbang(std::string* text) {
    if (text->compare(0, 2, "#!") == 0) text->replace(0, 2, "//");
}

// Compiles the module text as the body of its wrapper function, named after
// its file. An ES module is refused with a sentence that says so.
bool CompileModule(Isolate* isolate, Local<Context> context, const std::string& text, Local<String> filename,
                   const std::string& file, Local<v8::Function>* out) {
    Local<String> source;
    if (!js::NewString(isolate, text, &source)) return false;
    Local<String> parameters[] = {js::Name(isolate, "exports"), js::Name(isolate, "require"),
                                  js::Name(isolate, "module"), js::Name(isolate, "__filename"),
                                  js::Name(isolate, "__dirname")};
    v8::ScriptOrigin origin(isolate, filename);
    v8::ScriptCompiler::Source compilerSource(source, origin);
    bool esModule = false;
    {
        v8::TryCatch catcher(isolate);
        if (v8::ScriptCompiler::CompileFunction(context, &compilerSource, 5, parameters).ToLocal(out)) return true;
        if (!catcher.HasTerminated() && !catcher.Message().IsEmpty()) {
            std::string message;
            js::ToUtf8(isolate, context, catcher.Message()->Get(), &message);
            esModule = message.find("Cannot use import statement outside a module") != std::string::npos ||
                       message.find("Unexpected token 'export'") != std::string::npos ||
                       message.find("import.meta") != std::string::npos;
        }
        // Anything else keeps the engine's error, with its place in the file.
        if (!esModule) catcher.ReThrow();
    }
    if (esModule)
        ThrowError(isolate, file + " is an ES module (import/export); require loads CommonJS modules only", nullptr);
    return false;
}

// Runs a module in its wrapper: module.exports is set by the module.
bool RunScriptModule(Isolate* isolate, Local<Context> context, const ResolvedModule& resolved, const std::string& text,
                     Local<Object> module, Local<Object> exports) {
    Local<String> filename;
    Local<String> folder;
    Local<v8::Function> require;
    Local<v8::Function> body;
    if (!NewPathString(isolate, resolved.file, &filename) ||
        !NewPathString(isolate, resolved.file.parent_path(), &folder) || !NewModuleRequire(context, folder, &require) ||
        !SetMember(context, module, "require", require) ||
        !CompileModule(isolate, context, text, filename, resolved.file.string(), &body)) {
        return false;
    }
    Local<Value> arguments[] = {exports, require, module, filename, folder};
    return !body->Call(context, exports, 5, arguments).IsEmpty();
}

bool RunJsonModule(Isolate* isolate, Local<Context> context, const ResolvedModule& resolved, const std::string& text,
                   Local<Object> module) {
    Local<String> source;
    if (!js::NewString(isolate, text, &source)) return false;
    std::string message;
    {
        v8::TryCatch catcher(isolate);
        Local<Value> parsed;
        if (v8::JSON::Parse(context, source).ToLocal(&parsed)) return SetMember(context, module, "exports", parsed);
        if (catcher.HasTerminated()) {
            catcher.ReThrow();
            return false;
        }
        // The engine's own SyntaxError: its message is a plain string.
        Local<Value> error = catcher.Exception();
        if (error->IsObject() && !error.As<Object>()->Get(context, js::Name(isolate, "message")).ToLocal(&error)) {
            return false;
        }
        js::ToUtf8(isolate, context, error, &message);
    }
    // Node names the file in a JSON module's syntax error.
    Local<String> named;
    if (js::NewString(isolate, resolved.file.string() + ": " + message, &named)) {
        isolate->ThrowException(v8::Exception::SyntaxError(named));
    }
    return false;
}

// module.exports of the module at `resolved`, loading it on first use.
bool LoadModule(Isolate* isolate, const ResolvedModule& resolved, Local<Value>* out) {
    Local<Context> context = isolate->GetCurrentContext();
    TJSFilterContext* filter = ContextOf(isolate);
    const std::string key = PathToU8String(resolved.file);
    const auto cached = filter->modules.modules.find(key);
    if (cached != filter->modules.modules.end()) {
        // Loaded already, or still loading (a cycle): its exports as they are.
        return cached->second.Get(isolate)->Get(context, js::Name(isolate, "exports")).ToLocal(out);
    }

    std::string text;
    if (!LoadTextFile(resolved.file, text, std::string_view())) {
        ThrowError(isolate, "Cannot read the module file " + key, nullptr);
        return false;
    }
    if (resolved.format == ModuleFormat::kScript) BlankHashbang(&text);
    Local<String> filename;
    Local<String> folder;
    Local<Object> module = Object::New(isolate);
    Local<Object> exports = Object::New(isolate);
    if (!NewPathString(isolate, resolved.file, &filename) ||
        !NewPathString(isolate, resolved.file.parent_path(), &folder) || !SetMember(context, module, "id", filename) ||
        !SetMember(context, module, "filename", filename) || !SetMember(context, module, "path", folder) ||
        !SetMember(context, module, "exports", exports) || !SetMember(context, module, "loaded", v8::False(isolate))) {
        return false;
    }
    filter->modules.modules[key].Reset(isolate, module);
    filter->modules.files.insert(key);
    const bool ran = resolved.format == ModuleFormat::kJson
                         ? RunJsonModule(isolate, context, resolved, text, module)
                         : RunScriptModule(isolate, context, resolved, text, module, exports);
    if (!ran) {
        // As in Node, a module that failed is loaded afresh when required again.
        filter->modules.modules.erase(key);
        return false;
    }
    return SetMember(context, module, "loaded", v8::True(isolate)) &&
           module->Get(context, js::Name(isolate, "exports")).ToLocal(out);
}

void Require(const FunctionCallbackInfo<Value>& info) {
    ResolvedModule resolved;
    Local<Value> exports;
    if (!ResolveRequest(info, &resolved) || !LoadModule(info.GetIsolate(), resolved, &exports)) return;
    info.GetReturnValue().Set(exports);
}

void RequireResolve(const FunctionCallbackInfo<Value>& info) {
    ResolvedModule resolved;
    Local<String> path;
    if (!ResolveRequest(info, &resolved) || !NewPathString(info.GetIsolate(), resolved.file, &path)) return;
    info.GetReturnValue().Set(path);
}

}  // namespace

Local<v8::FunctionTemplate> NewRequireTemplate(Isolate* isolate) {
    Local<v8::FunctionTemplate> require = v8::FunctionTemplate::New(
        isolate, kRequire.callback(), Local<Value>(), Local<v8::Signature>(), 1, v8::ConstructorBehavior::kThrow);
    require->Set(js::Name(isolate, kResolve.name()),
                 v8::FunctionTemplate::New(isolate, kResolve.callback(), Local<Value>(), Local<v8::Signature>(), 1,
                                           v8::ConstructorBehavior::kThrow));
    return require;
}

}  // namespace qfjsbinding
