#include "engine/binding/wrapper.h"

namespace qfjsbinding {

bool NewInstance(Local<v8::Context> context, Local<v8::FunctionTemplate> tmpl, Local<Object>* out) {
    // Instantiated from the instance template, so the class function's own
    // call handler (which refuses scripts) is not involved.
    return tmpl->InstanceTemplate()->NewInstance(context).ToLocal(out);
}

bool NewWrapper(Local<v8::Context> context, Local<v8::FunctionTemplate> tmpl, void* owner, void* native,
                Local<Object>* out) {
    Local<Object> obj;
    if (!NewInstance(context, tmpl, &obj)) return false;
    obj->SetAlignedPointerInInternalField(kContextField, owner);
    obj->SetAlignedPointerInInternalField(kNativeField, native);
    *out = obj;
    return true;
}

}  // namespace qfjsbinding
