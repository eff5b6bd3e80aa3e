// The shapes of member rows, compiled by check_row_guard.cmake: as it is, with
// rows made the only way there is (the guard applied by Method<>, Accessor<>
// and ReadOnly<>), it compiles; with one of the RAW_* macros defined, a row
// is built from a bare callback, and the compiler must refuse it.
#include "engine/binding/class_builder.h"

namespace {

void Callback(const v8::FunctionCallbackInfo<v8::Value>&) {}
void Getter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>&) {}
void Setter(v8::Local<v8::Name>, v8::Local<v8::Value>, const v8::PropertyCallbackInfo<void>&) {}

using qfjsbinding::AccessorRow;
using qfjsbinding::MethodRow;

#if defined(RAW_METHOD)
constexpr MethodRow kMethods[] = {{"Callback", &Callback}};
#elif defined(RAW_METHOD_CONSTRUCTED)
constexpr MethodRow kMethods[] = {MethodRow("Callback", &Callback)};
#else
constexpr MethodRow kMethods[] = {qfjsbinding::Method<&Callback>("Callback")};
#endif

#if defined(RAW_ACCESSOR)
constexpr AccessorRow kAccessors[] = {{"Value", &Getter, &Setter, 0}};
#elif defined(RAW_READ_ONLY)
constexpr AccessorRow kAccessors[] = {AccessorRow("Value", &Getter, nullptr, 0)};
#else
constexpr AccessorRow kAccessors[] = {qfjsbinding::Accessor<&Getter, &Setter>("Value"),
                                      qfjsbinding::ReadOnly<&Getter>("Fixed")};
#endif

}  // namespace

// The rows are used, so the compiler looks at every one of them.
const void* RowsOfTheShape() {
    static const qfjsbinding::ClassDef def{"Shape", 2, kAccessors, kMethods};
    return &def;
}
