// The V8 names every binding file uses, taken into our namespace once, so a
// callback reads `Local<Value>` and `FunctionCallbackInfo<Value>` everywhere
// without each file repeating the same block of declarations. Rarer names
// stay in the `using v8::...;` block of the file that needs them.
#ifndef QFJS_ENGINE_BINDING_V8_NAMES_H
#define QFJS_ENGINE_BINDING_V8_NAMES_H

#include <v8.h>

namespace qfjsbinding {

using v8::FunctionCallbackInfo;
using v8::Isolate;
using v8::Local;
using v8::Name;
using v8::Object;
using v8::PropertyCallbackInfo;
using v8::String;
using v8::Value;

}  // namespace qfjsbinding

#endif
