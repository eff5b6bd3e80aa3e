// Script values as readable text, the way Node.js's console prints them
// (util.inspect with its default options): objects as `{ a: 1, b: 'x' }`,
// arrays as `[ 1, 2, 3 ]`, nested objects to a depth of 2, circular
// references as `[Circular *1]`, long entries broken over lines at 80
// columns. Getters are not called (`[Getter]`) and proxies show their target
// without running a trap, so printing a value runs no script code of its
// own except an error's stack formatting and the host's own accessors of
// engine objects.
#ifndef QFJS_ENGINE_VALUE_TEXT_H
#define QFJS_ENGINE_VALUE_TEXT_H

#include <string>

#include <v8.h>

namespace qfjsbinding {

// One value as text (strings quoted, as inside an object). False when a
// script exception is pending (an accessor or a conversion threw).
bool InspectValue(v8::Local<v8::Context> context, v8::Local<v8::Value> value, int depth, std::string* out);

// The arguments info[first..] as console.log joins them: a leading string
// with %s, %d, %i, %f, %j, %o, %O, %c and %% placeholders takes the next
// arguments; the rest follow separated by blanks, strings as they are and
// other values inspected. False when a script exception is pending.
bool FormatConsoleArguments(const v8::FunctionCallbackInfo<v8::Value>& info, int first, std::string* out);

}  // namespace qfjsbinding

#endif
