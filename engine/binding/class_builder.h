// Script classes and globals as data: tables of rows, turned into templates
// by one builder.
//
// A row is made only by Method<>, LongMethod<>, Accessor<> or ReadOnly<>,
// which wrap the callback in its guard (callback_guard.h) themselves; the row
// types have no public constructor, so a callback cannot be registered
// unguarded:
//
//     static constexpr MethodRow kMethods[] = {
//         Method<&Bitmap_GetPixel>("GetPixel"),
//     };
//     static constexpr AccessorRow kAccessors[] = {
//         Accessor<&Bitmap_GetMember, &Bitmap_SetMember>("PaletteCount", kPaletteCount),
//         ReadOnly<&Bitmap_GetMember>("Width", kWidth),
//     };
//
// Class members and global functions use the same rows; BuildClass and
// InstallGlobals decide where they go and with which attributes.
#ifndef QFJS_ENGINE_BINDING_CLASS_BUILDER_H
#define QFJS_ENGINE_BINDING_CLASS_BUILDER_H

#include <cstddef>

#include <v8.h>

#include "engine/binding/callback_guard.h"

namespace qfjsbinding {

using MethodCallback = void (*)(const v8::FunctionCallbackInfo<v8::Value>&);
using GetterCallback = void (*)(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>&);
using SetterCallback = void (*)(v8::Local<v8::Name>, v8::Local<v8::Value>, const v8::PropertyCallbackInfo<void>&);

// The fast functions of a method (fast_call.h), one per number of arguments.
using FastOverloads = v8::MemorySpan<const v8::CFunction> (*)();

// A method (or a global function): its name, its guarded callback and, for
// a method whose calls the engine's optimised code may make directly, its
// fast functions (fast_call.h); the guarded callback stays for every other
// case.
class MethodRow {
public:
    template <MethodCallback F>
    static constexpr MethodRow Guarding(const char* name) {
        return MethodRow(name, &Guarded<F>);
    }
    template <MethodCallback F>
    static constexpr MethodRow GuardingLong(const char* name) {
        return MethodRow(name, &GuardedLong<F>);
    }

    const char* name() const { return name_; }
    v8::FunctionCallback callback() const { return callback_; }
    FastOverloads fast() const { return fast_; }

private:
    // FastMethod<> (fast_call.h) makes its rows here, with its own guards.
    friend struct FastRows;

    constexpr MethodRow(const char* rowName, v8::FunctionCallback guarded, FastOverloads fastOverloads = nullptr)
        : name_(rowName), callback_(guarded), fast_(fastOverloads) {}

    const char* name_;
    v8::FunctionCallback callback_;
    FastOverloads fast_;
};

// An accessor: its name, the guarded getter and setter (no setter: the
// member is read-only towards the host, and an assignment is silently
// ignored), and `member`, which travels as the accessor's data so that a
// getter shared by several members dispatches on it without comparing names.
class AccessorRow {
public:
    template <GetterCallback G, SetterCallback S>
    static constexpr AccessorRow Guarding(const char* name, int member) {
        return AccessorRow(name, &GuardedGetter<G>, &GuardedSetter<S>, member);
    }
    template <GetterCallback G>
    static constexpr AccessorRow GuardingReadOnly(const char* name, int member) {
        return AccessorRow(name, &GuardedGetter<G>, nullptr, member);
    }

    const char* name() const { return name_; }
    v8::AccessorNameGetterCallback getter() const { return getter_; }
    v8::AccessorNameSetterCallback setter() const { return setter_; }
    int member() const { return member_; }

private:
    constexpr AccessorRow(const char* rowName, v8::AccessorNameGetterCallback guardedGetter,
                          v8::AccessorNameSetterCallback guardedSetter, int memberIndex)
        : name_(rowName), getter_(guardedGetter), setter_(guardedSetter), member_(memberIndex) {}

    const char* name_;
    v8::AccessorNameGetterCallback getter_;
    v8::AccessorNameSetterCallback setter_;
    int member_;
};

template <MethodCallback F>
constexpr MethodRow Method(const char* name) {
    return MethodRow::Guarding<F>(name);
}

// A method that may work or wait long (file calls, picture files, host
// filters, whole-bitmap copies): a termination the host asked for meanwhile
// takes effect as it returns (GuardedLong).
template <MethodCallback F>
constexpr MethodRow LongMethod(const char* name) {
    return MethodRow::GuardingLong<F>(name);
}

template <GetterCallback G, SetterCallback S>
constexpr AccessorRow Accessor(const char* name, int member = 0) {
    return AccessorRow::Guarding<G, S>(name, member);
}

template <GetterCallback G>
constexpr AccessorRow ReadOnly(const char* name, int member = 0) {
    return AccessorRow::GuardingReadOnly<G>(name, member);
}

// A table of rows (a whole array, or none).
template <typename Row>
class Rows {
public:
    constexpr Rows() = default;
    template <std::size_t N>
    constexpr Rows(const Row (&rows)[N]) : begin_(rows), end_(rows + N) {}  // NOLINT(google-explicit-constructor)

    const Row* begin() const { return begin_; }
    const Row* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

private:
    const Row* begin_ = nullptr;
    const Row* end_ = nullptr;
};

struct ClassDef {
    const char* className;
    int internalFieldCount;
    Rows<AccessorRow> accessors;
    Rows<MethodRow> methods;
};

// A function template named `className` that scripts cannot call or
// construct (instances come only from the engine), with the internal field
// count and the accessors (in table order, not deletable) on its instance
// template and the methods on its prototype template. Methods carry a
// receiver signature of the class, so the engine itself rejects a call on
// anything that is not an instance (a borrowed method, the prototype object)
// with a TypeError before our code runs; calling a method with `new` throws
// too.
v8::Local<v8::FunctionTemplate> BuildClass(v8::Isolate* isolate, const ClassDef& def);

// Global accessors and functions on the global object template, in table
// order and with default attributes; the functions are plain function
// templates (no receiver signature, length 0).
void InstallGlobals(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> global, Rows<AccessorRow> accessors,
                    Rows<MethodRow> functions);

// The member index an accessor was registered with.
inline int MemberOf(v8::Local<v8::Value> data) {
    return data.As<v8::Int32>()->Value();
}

}  // namespace qfjsbinding

#endif
