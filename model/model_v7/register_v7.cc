/*
 * Builds the version 7 class templates into the filter context, then gives a script context a
 * global Image object. The templates must be stored first, because object factories such as
 * NewPixelObject and NewPaletteEntryObject read them from the context.
 */
#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"
#include "engine/context/model_registration.h"
#include "model/model_v7/classes_v7.h"

namespace qfjsbinding {

void RegisterV7Classes(Local<v8::ObjectTemplate>, TJSFilterContext* context) {
    v8::Isolate* isolate = context->isolate;
    context->imageTemplate = NewImageClass(isolate);
    context->v7LayerTemplate = NewV7LayerClass(isolate);
    context->pixelTemplate = NewPixelClass(isolate);
    context->paletteEntryTemplate = NewPaletteEntryClass(isolate);
    context->colorTemplate = NewColorClass(isolate);
}

bool RegisterV7ContextData(Local<v8::ObjectTemplate>, Local<v8::Context> scriptContext, TJSFilterContext* context) {
    Local<v8::Object> image;
    if (!NewImageObject(scriptContext, context, &image)) return false;
    // Returns false if the Image object cannot be made or the global property is not defined; an
    // empty Maybe counts as failure.
    return scriptContext->Global()
        ->CreateDataProperty(scriptContext, js::Name(context->isolate, "Image"), image)
        .FromMaybe(false);
}

}  // namespace qfjsbinding
