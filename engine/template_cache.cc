/*
 * Builds the script environment's templates for one execution, or takes them from the context's
 * TemplateCache. When a cache exists, the global, UserParam and class templates are read back from
 * its persistent handles and the function returns. Otherwise it builds them, registers the model
 * classes on the global template, and stores all of them in a new cache on the context, so every
 * later call takes the first path.
 */
#include "engine/template_cache.h"

#include <memory>

#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"
#include "engine/extension_globals.h"
#include "engine/global_functions.h"
#include "engine/model_registrars.h"

namespace qfjsbinding {

void PrepareTemplates(TJSFilterContext* context, Local<v8::ObjectTemplate>* global,
                      Local<v8::ObjectTemplate>* userParam) {
    Isolate* isolate = context->isolate;
    auto fields = context->TemplateFields();
    if (TemplateCache* cache = context->templateCache.get()) {
        *global = cache->global.Get(isolate);
        *userParam = cache->userParam.Get(isolate);
        // classes[i] pairs with fields[i] by position, the same pairing the build path uses when
        // it fills the cache.
        for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = cache->classes[i].Get(isolate);
        return;
    }

    Local<v8::FunctionTemplate> globalConstructor = v8::FunctionTemplate::New(isolate);
    globalConstructor->SetClassName(js::Name(isolate, "QuillFrame"));
    *global = globalConstructor->InstanceTemplate();
    InstallCoreGlobals(isolate, *global);
    InstallExtensionTemplates(isolate, *global);
    *userParam = NewUserParamTemplate(isolate);
    RegisterModelClasses(*global, context);

    // Persistent handles keep the templates alive after this call's handle scope closes; the Local
    // results are valid only inside it.
    auto cache = std::make_unique<TemplateCache>();
    cache->global.Reset(isolate, *global);
    cache->userParam.Reset(isolate, *userParam);
    for (std::size_t i = 0; i < fields.size(); ++i) cache->classes[i].Reset(isolate, *fields[i]);
    context->templateCache = std::move(cache);
}

}  // namespace qfjsbinding
