// Host pointers as the request writes them: unsigned decimal numbers in text.
#ifndef QFJS_ENGINE_CONTEXT_POINTER_TEXT_H
#define QFJS_ENGINE_CONTEXT_POINTER_TEXT_H

#include <string_view>

namespace qfjsbinding {

// Parses a pointer string: optional white space, then an unsigned decimal
// number (characters after it are ignored). Fails on an empty text, when no
// digits follow, and when the number does not fit a pointer.
bool str2ptr(std::string_view text, const void** out);

}  // namespace qfjsbinding

#endif
