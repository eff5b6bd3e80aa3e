#include "engine/binding/host_call.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"
#include "engine/context/filter_context.h"
#include "engine/context/model_registration.h"
#include "model/model_v8/classes_v8.h"

namespace qfjsbinding {

void RegisterV8Classes(Local<v8::ObjectTemplate> global, TJSFilterContext* context) {
    Isolate* isolate = context->isolate;
    InstallConstructorFunctions(isolate, global);
    InstallFileFunctions(isolate, global);

    context->systemTemplate = NewSystemClass(isolate);
    context->pathTemplate = NewPathClass(isolate);
    context->documentTemplate = NewDocumentClass(isolate);
    context->pictureTemplate = NewPictureClass(isolate);
    context->aniFrameTemplate = NewAniFrameClass(isolate);
    context->layerTemplate = NewLayerClass(isolate);
    context->bitmapTemplate = NewBitmapClass(isolate);
    context->colorObjectTemplate = NewColorObjectClass(isolate);
}

bool RegisterV8ContextData(TJSFilterContext* context) {
    Isolate* isolate = context->isolate;
    Local<v8::Context> scriptContext = isolate->GetCurrentContext();
    Local<v8::Object> global = scriptContext->Global();

    auto publish = [&](const char* name, Local<v8::FunctionTemplate> tmpl, void* native) {
        Local<v8::Object> object;
        return NewWrapper(scriptContext, tmpl, context, native, &object) &&
               global->Set(scriptContext, js::Name(isolate, name), object).FromMaybe(false);
    };
    // System and Path carry the context alone (one internal field): writing
    // a host pointer into a field they do not have is an engine API failure.
    auto publishContextOnly = [&](const char* name, Local<v8::FunctionTemplate> tmpl) {
        Local<v8::Object> object;
        if (!NewInstance(scriptContext, tmpl, &object)) return false;
        object->SetAlignedPointerInInternalField(kContextField, context);
        return global->Set(scriptContext, js::Name(isolate, name), object).FromMaybe(false);
    };

    // The factory is asked at every execution, in this order, whatever the
    // script's API version; its answers are wrapped as they come (a null
    // answer gives an object whose members read null).
    // A factory call that throws answers null.
    IQFJSFactory* factory = context->factory;
    auto picture = [factory](const void* handle) {
        return factory ? HostAnswer<IQFPicture*>(nullptr, [&] { return factory->GetPicture(handle); }) : nullptr;
    };
    if (!publishContextOnly("System", context->systemTemplate)) return false;
    if (!publishContextOnly("Path", context->pathTemplate)) return false;
    IQFDocument* document =
        factory ? HostAnswer<IQFDocument*>(nullptr, [&] { return factory->GetDocument(context->document); }) : nullptr;
    if (!publish("Document", context->documentTemplate, document)) return false;
    if (!publish("SourcePicture", context->pictureTemplate, picture(context->sourcePicture))) return false;
    return publish("ResultPicture", context->pictureTemplate, picture(context->targetPicture));
}

}  // namespace qfjsbinding
