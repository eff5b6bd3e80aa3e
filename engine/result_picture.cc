/*
 * Reads the host picture pointer out of a script value after checking that the value came from the
 * context's Picture template.
 */
#include "engine/result_picture.h"

#include "engine/binding/wrapper.h"
#include "engine/context/filter_context.h"

namespace qfjsbinding {

bool ResultPictureOf(TJSFilterContext* context, v8::Local<v8::Value> value, void** picture) {
    if (!IsInstance(context->pictureTemplate, value)) return false;
    *picture = value.As<v8::Object>()->GetAlignedPointerFromInternalField(kNativeField);
    return true;
}

}  // namespace qfjsbinding
