#include "engine/binding/class_builder.h"

#include "engine/binding/fast_call.h"
#include "engine/binding/js_convert.h"

namespace qfjsbinding {

using v8::FunctionTemplate;
using v8::Integer;
using v8::ObjectTemplate;
using v8::Signature;

namespace {

// Scripts can reach a class function through an instance's "constructor"
// property. An object made with `new` there would be an instance whose
// internal fields were never set, so the class refuses to be constructed or
// called by scripts; the engine makes its instances from the instance
// template, which does not run this handler.
void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Isolate* isolate = info.GetIsolate();
    isolate->ThrowException(v8::Exception::TypeError(v8::String::NewFromUtf8Literal(isolate, "Illegal constructor")));
}

}  // namespace

Local<FunctionTemplate> BuildClass(Isolate* isolate, const ClassDef& def) {
    Local<FunctionTemplate> tmpl = FunctionTemplate::New(isolate, IllegalConstructor);
    tmpl->SetClassName(js::Name(isolate, def.className));
    Local<ObjectTemplate> instance = tmpl->InstanceTemplate();
    instance->SetInternalFieldCount(def.internalFieldCount);

    // The engine installs a template's accessors on each instance in the
    // reverse order of their registration; registering the table backwards
    // makes scripts list them in table order. A member cannot be deleted
    // from an instance: the object would lose it for the rest of the run.
    // (Counted by index: a class without accessors has an empty table with
    // no storage, where stepping a pointer below its start is undefined.)
    for (std::size_t i = def.accessors.size(); i-- > 0;) {
        const AccessorRow& a = def.accessors.begin()[i];
        instance->SetAccessor(js::Name(isolate, a.name()), a.getter(), a.setter(), Integer::New(isolate, a.member()),
                              v8::DEFAULT, v8::DontDelete);
    }

    Local<Signature> signature = Signature::New(isolate, tmpl);
    Local<ObjectTemplate> proto = tmpl->PrototypeTemplate();
    const bool fast = FastCallsEnabled();
    for (const MethodRow& m : def.methods) {
        Local<FunctionTemplate> method;
        if (fast && m.fast()) {
            // The engine's optimised code calls the fast functions only on
            // receivers it has checked against the signature.
            method = FunctionTemplate::NewWithCFunctionOverloads(isolate, m.callback(), Local<v8::Value>(), signature,
                                                                 0, v8::ConstructorBehavior::kThrow,
                                                                 v8::SideEffectType::kHasSideEffect, m.fast()());
        } else {
            method = FunctionTemplate::New(isolate, m.callback(), Local<v8::Value>(), signature, 0,
                                           v8::ConstructorBehavior::kThrow);
        }
        proto->Set(js::Name(isolate, m.name()), method);
    }
    return tmpl;
}

void InstallGlobals(Isolate* isolate, Local<ObjectTemplate> global, Rows<AccessorRow> accessors,
                    Rows<MethodRow> functions) {
    for (const AccessorRow& a : accessors) {
        global->SetAccessor(js::Name(isolate, a.name()), a.getter(), a.setter(), Integer::New(isolate, a.member()));
    }
    for (const MethodRow& f : functions) {
        global->Set(js::Name(isolate, f.name()), FunctionTemplate::New(isolate, f.callback()));
    }
}

}  // namespace qfjsbinding
