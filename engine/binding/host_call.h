// Calls into the host's code: its interface operations and the callbacks a
// request names.
//
// The host is built apart from the library, and its code may throw. An
// exception must never unwind into the script engine's frames (that is
// undefined behaviour) nor fail a run the script did not fail: a host call
// that throws is taken as the host's failure answer (null, false, or
// nothing), the same answer a script sees when the host refuses.
#ifndef QFJS_ENGINE_BINDING_HOST_CALL_H
#define QFJS_ENGINE_BINDING_HOST_CALL_H

#include <utility>

namespace qfjsbinding {

// The host's answer of `call()`, or `failure` when it throws.
template <typename R, typename Call>
R HostAnswer(R failure, Call&& call) noexcept {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        return failure;
    }
}

// A host call without an answer; anything it throws is ignored.
template <typename Call>
void HostDo(Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
    } catch (...) {}
}

}  // namespace qfjsbinding

#endif
