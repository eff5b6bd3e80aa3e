// Host pointers as the request writes them: unsigned decimal numbers in text.
#ifndef QFJS_ENGINE_CONTEXT_POINTER_TEXT_H
#define QFJS_ENGINE_CONTEXT_POINTER_TEXT_H

#include <string_view>

#include <picojson.h>

namespace qfjsbinding {

// Parses a pointer string: optional white space, then an unsigned decimal
// number (characters after it are ignored). Fails on an empty text, when no
// digits follow, and when the number does not fit a pointer.
bool str2ptr(std::string_view text, const void** out);

// An optional callback key of a request (a pointer string): 0 with *out null
// when the key is absent or of another JSON type, as for every optional key;
// `unparsable` when it is a string but no pointer.
int ReadOptionalPointer(const picojson::object& request, const char* key, int unparsable, const void** out);

}  // namespace qfjsbinding

#endif
