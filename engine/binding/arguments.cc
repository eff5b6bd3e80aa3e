/*
 * Reads an optional object argument as JSON text: a stringify that throws becomes a thrown
 * outcome, and one that yields "undefined" becomes a refusal.
 */
#include "engine/binding/arguments.h"

namespace qfjsbinding {

Args& Args::OptionalJson(std::string* out) {
    out->clear();
    // An absent argument, or an earlier failure, leaves *out empty and the outcome unchanged.
    if (!ok() || next_ >= info_.Length()) return *this;
    v8::Local<v8::Object> object;
    if (!Object(&object).ok()) return *this;
    if (!js::Stringify(Context(), object, out)) {
        outcome_ = Outcome::kThrown;
    } else if (*out == "undefined") {
        out->clear();
        outcome_ = Outcome::kRefused;
    }
    return *this;
}

}  // namespace qfjsbinding
