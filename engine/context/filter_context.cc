/*
 * Defines the context record's constructor, destructor and template list; ClearTemplates walks
 * that list, emptying each per-execution handle.
 */
#include "engine/context/filter_context.h"

#include "engine/context/array_buffer_allocator.h"

namespace qfjsbinding {

TJSFilterContext::TJSFilterContext() = default;
// Defaulted here, where the allocator type is complete, so its unique_ptr member can be destroyed.
TJSFilterContext::~TJSFilterContext() = default;

std::array<v8::Local<v8::FunctionTemplate>*, 13> TJSFilterContext::TemplateFields() {
    return {&pixelTemplate,  &paletteEntryTemplate, &colorTemplate,      &imageTemplate,   &v7LayerTemplate,
            &systemTemplate, &pathTemplate,         &documentTemplate,   &pictureTemplate, &aniFrameTemplate,
            &layerTemplate,  &bitmapTemplate,       &colorObjectTemplate};
}

void TJSFilterContext::ClearTemplates() {
    for (v8::Local<v8::FunctionTemplate>* t : TemplateFields()) t->Clear();
}

}  // namespace qfjsbinding
