// The binding kit on its own, on a bare isolate without the engine or a
// model: rows carry their guard, instances keep their members, globals are
// plain, and the argument reader stops at the first failure.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/wrapper.h"

namespace qfjsbinding {
namespace {

// What the callbacks below saw, for the test to read.
struct Record {
    std::vector<std::string> calls;
    std::int32_t number = 0;
    std::string text;
    Outcome outcome = Outcome::kOk;
};
Record* g_record = nullptr;
Local<v8::FunctionTemplate>* g_class = nullptr;

void Throwing(const FunctionCallbackInfo<Value>&) {
    throw std::runtime_error("thrown below the binding");
}
void OutOfMemory(Local<Name>, const PropertyCallbackInfo<Value>&) {
    throw std::bad_alloc();
}
void ReadOnlyGetter(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(MemberOf(info.Data()));
}
void Getter(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(g_record->number);
}
void Setter(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    js::ToInt32(info.GetIsolate(), value, &g_record->number);
}
void Plain(const FunctionCallbackInfo<Value>& info) {
    g_record->calls.push_back("plain");
    info.GetReturnValue().Set(info.Length());
}
// Reads (Int32, text, instance of the class) and says how it ended.
void Reader(const FunctionCallbackInfo<Value>& info) {
    void* native = nullptr;
    Args args(info, 3);
    args.Int32(&g_record->number).Text(&g_record->text).Instance(*g_class, &native);
    g_record->outcome = args.outcome();
    if (!args.OrNull()) return;
    g_record->calls.push_back("host");
    info.GetReturnValue().Set(true);
}

class BindingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform_ = v8::platform::NewDefaultPlatform().release();
        v8::V8::InitializePlatform(platform_);
        v8::V8::Initialize();
    }

    void SetUp() override {
        allocator_.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
        Isolate::CreateParams params;
        params.array_buffer_allocator = allocator_.get();
        isolate_ = Isolate::New(params);
        g_record = &record_;
    }
    void TearDown() override {
        isolate_->Dispose();
        g_record = nullptr;
    }

    // Runs `script` in a new context whose global has a "Thing" instance and
    // the functions "plain" and "read"; the text of its value, or of what it
    // threw, prefixed with "threw ".
    std::string Run(const std::string& script) {
        Isolate::Scope isolateScope(isolate_);
        v8::HandleScope handles(isolate_);
        static constexpr AccessorRow kAccessors[] = {
            ReadOnly<&ReadOnlyGetter>("Fixed", 7),
            Accessor<&Getter, &Setter>("Number"),
            ReadOnly<&OutOfMemory>("Huge"),
        };
        static constexpr MethodRow kMethods[] = {Method<&Throwing>("Throw")};
        Local<v8::FunctionTemplate> thing = BuildClass(isolate_, {"Thing", 2, kAccessors, kMethods});
        g_class = &thing;

        static constexpr AccessorRow kGlobalAccessors[] = {Accessor<&Getter, &Setter>("number")};
        static constexpr MethodRow kFunctions[] = {Method<&Plain>("plain"), Method<&Reader>("read")};
        Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate_);
        InstallGlobals(isolate_, global, kGlobalAccessors, kFunctions);

        Local<v8::Context> context = v8::Context::New(isolate_, nullptr, global);
        v8::Context::Scope contextScope(context);
        Local<v8::Object> instance;
        EXPECT_TRUE(NewWrapper(context, thing, nullptr, &record_, &instance));
        EXPECT_TRUE(context->Global()->Set(context, js::Name(isolate_, "thing"), instance).FromJust());

        v8::TryCatch catcher(isolate_);
        Local<v8::String> source = js::Name(isolate_, script.c_str());
        Local<Value> result;
        std::string text;
        Local<v8::Script> compiled;
        if (!v8::Script::Compile(context, source).ToLocal(&compiled) || !compiled->Run(context).ToLocal(&result)) {
            js::ToUtf8(isolate_, context, catcher.Exception(), &text);
            g_class = nullptr;
            return "threw " + text;
        }
        js::ToUtf8(isolate_, context, result, &text);
        g_class = nullptr;
        return text;
    }

    static v8::Platform* platform_;
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator_;
    Isolate* isolate_ = nullptr;
    Record record_;
};

v8::Platform* BindingTest::platform_ = nullptr;

// A C++ exception below a row's callback ends the member as every failure
// does, with null and no script exception, for methods and accessors alike:
// the row applied the guard (without it the exception would end the process).
TEST_F(BindingTest, RowsCarryTheirGuard) {
    EXPECT_EQ(Run("String(thing.Throw())"), "null");
    EXPECT_EQ(Run("try { String(thing.Huge) } catch (e) { 'threw ' + e }"), "null");
}

// Instance members stay on the object: delete fails (a TypeError in strict
// code), a read-only member ignores writes, a writable one takes them.
TEST_F(BindingTest, InstanceMembersCannotBeDeleted) {
    EXPECT_EQ(Run("[delete thing.Fixed, delete thing.Number, thing.Fixed, Object.keys(thing).join()].join()"),
              "false,false,7,Fixed,Number,Huge");
    EXPECT_EQ(Run("'use strict'; delete thing.Fixed"), "threw TypeError: Cannot delete property 'Fixed' of #<Thing>");
    EXPECT_EQ(Run("'use strict'; thing.Fixed = 3; thing.Number = 5; [thing.Fixed, thing.Number].join()"), "7,5");
}

// Global rows are plain: any receiver, deletable, no construction guard.
TEST_F(BindingTest, GlobalRowsArePlainFunctionsAndAccessors) {
    EXPECT_EQ(Run("[plain.call(42, 1, 2), plain.length, number = 9, number].join()"), "2,0,9,9");
    EXPECT_EQ(Run("[delete globalThis.plain, typeof plain, delete globalThis.number].join()"), "true,undefined,true");
    EXPECT_EQ(record_.calls, (std::vector<std::string>{"plain"}));
}

// The reader: too few arguments are refused before any conversion; a
// throwing conversion stops it (later arguments are not converted); an
// object of no or another class is refused; null throws the TypeError of
// ToObject.
TEST_F(BindingTest, ArgumentReaderStopsAtTheFirstFailure) {
    struct Case {
        const char* script;
        const char* result;
        Outcome outcome;
        bool hostCalled;
    };
    const Case cases[] = {
        {"read(1, 'a')", "null", Outcome::kRefused, false},
        {"read(1, 'a', thing)", "true", Outcome::kOk, true},
        {"read(2**32 + 5, {toString() { return 'b' }}, thing)", "true", Outcome::kOk, true},
        {"read({valueOf() { throw 'first' }}, {toString() { throw 'second' }}, thing)", "threw first", Outcome::kThrown,
         false},
        {"read(1, 'a', {})", "null", Outcome::kRefused, false},
        {"read(1, 'a', Object.create(thing))", "null", Outcome::kRefused, false},
        {"read(1, 'a', null)", "threw TypeError: Cannot convert undefined or null to object", Outcome::kThrown, false},
    };
    for (const Case& c : cases) {
        record_ = Record();
        EXPECT_EQ(Run(c.script), c.result) << c.script;
        EXPECT_EQ(record_.outcome, c.outcome) << c.script;
        EXPECT_EQ(!record_.calls.empty(), c.hostCalled) << c.script;
    }
    record_ = Record();
    Run("read(2**32 + 5, {toString() { return 'b' }}, thing)");
    EXPECT_EQ(record_.number, 5);
    EXPECT_EQ(record_.text, "b");
}

}  // namespace
}  // namespace qfjsbinding
