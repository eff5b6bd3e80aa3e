// The picture a successful version 8 run leaves in its global "ResultPicture".
#ifndef QFJS_ENGINE_RESULT_PICTURE_H
#define QFJS_ENGINE_RESULT_PICTURE_H

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// When `value` is a Picture wrapper: its host pointer (possibly null) in
// *picture, and true. Otherwise false: anything else a script assigned is no
// result picture. Asks the class template, runs no script code.
bool ResultPictureOf(TJSFilterContext* context, v8::Local<v8::Value> value, void** picture);

}  // namespace qfjsbinding

#endif
