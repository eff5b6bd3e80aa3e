/*
 * Runs the benchmark's invert scripts on a plain V8 isolate that publishes the same script names
 * as the library: SourcePicture.Bitmap with GetPixelR/G/B, SetPixel and GetPixel, and
 * Image.CreateOutLayer with PixelAt. BareEngine owns one isolate and a hidden Impl whose address
 * sits in isolate data slot 0, where the static callbacks find the shared colour and pixel
 * templates and the layer buffer. Script objects keep their state in internal fields: the bitmap
 * object holds the host bitmap, colour objects hold the bitmap and clipped coordinates, and pixel
 * objects hold a byte address into the layer. The constructor builds the templates, and each entry
 * point takes a Locker and enters the isolate itself.
 */
#include "bench/bare_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <v8.h>

namespace qfjs_bench {

using v8::FunctionCallbackInfo;
using v8::FunctionTemplate;
using v8::Isolate;
using v8::Local;
using v8::Name;
using v8::Object;
using v8::ObjectTemplate;
using v8::PropertyCallbackInfo;
using v8::String;
using v8::Value;

namespace {

// Internalized strings are used because these names serve as property keys on templates and
// objects.
Local<String> Str(Isolate* isolate, const char* text) {
    return String::NewFromUtf8(isolate, text, v8::NewStringType::kInternalized).ToLocalChecked();
}

// Only objects made by Run carry the host bitmap, in internal field 1; field 0 holds the Impl.
IQFBitmap* BitmapOf(Local<Object> holder) {
    return static_cast<IQFBitmap*>(holder->GetAlignedPointerFromInternalField(1));
}

// The position rule with the same host calls the library makes.
void Clip(IQFBitmap* bitmap, int& x, int& y) {
    // Example with a width of 1000: x = -5 becomes 0 and x = 1200 becomes 999, so every read and
    // write lands on an edge pixel instead of failing.
    const int w = bitmap->GetWidth();
    const int h = bitmap->GetHeight();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= w) x = w - 1;
    if (y >= h) y = h - 1;
}

// One callback body serves all three channels through the member-function pointer. A failed
// argument conversion counts as coordinate 0 before clipping.
template <double (IQFBitmap::*Get)(int, int)>
void GetChannel(const FunctionCallbackInfo<Value>& info) {
    Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    IQFBitmap* bitmap = BitmapOf(info.Holder());
    int x = info[0]->Int32Value(context).FromMaybe(0);
    int y = info[1]->Int32Value(context).FromMaybe(0);
    Clip(bitmap, x, y);
    info.GetReturnValue().Set((bitmap->*Get)(x, y));
}

// The colour arguments are clipped by nothing here and go to the bitmap as doubles; the two
// trailing channel pointers are passed as null.
void SetPixel(const FunctionCallbackInfo<Value>& info) {
    Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    IQFBitmap* bitmap = BitmapOf(info.Holder());
    int x = info[0]->Int32Value(context).FromMaybe(0);
    int y = info[1]->Int32Value(context).FromMaybe(0);
    Clip(bitmap, x, y);
    const double r = info[2]->NumberValue(context).FromMaybe(0);
    const double g = info[3]->NumberValue(context).FromMaybe(0);
    const double b = info[4]->NumberValue(context).FromMaybe(0);
    bitmap->SetPixel(x, y, &r, &g, &b, nullptr, nullptr);
    // The script always sees true, since the host call's outcome is not checked.
    info.GetReturnValue().Set(true);
}

// Colour objects: fields 0 context, 1 kind, 2 bitmap, 3 x, 4 y (5..7 unused).
template <double (IQFBitmap::*Get)(int, int)>
void ColorGet(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    // The coordinates were clipped when GetPixel made the object, so they are used as stored.
    // Reads go to the bitmap each time; the object caches no channel values.
    Local<Object> self = info.Holder();
    IQFBitmap* bitmap = static_cast<IQFBitmap*>(self->GetAlignedPointerFromInternalField(2));
    const int x = self->GetInternalField(3).As<v8::Int32>()->Value();
    const int y = self->GetInternalField(4).As<v8::Int32>()->Value();
    info.GetReturnValue().Set((bitmap->*Get)(x, y));
}

template <void (IQFBitmap::*Set)(int, int, double)>
void ColorSet(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    Local<Object> self = info.Holder();
    IQFBitmap* bitmap = static_cast<IQFBitmap*>(self->GetAlignedPointerFromInternalField(2));
    const int x = self->GetInternalField(3).As<v8::Int32>()->Value();
    const int y = self->GetInternalField(4).As<v8::Int32>()->Value();
    // A value that cannot be converted is written as 0; the write reaches the bitmap at once.
    const double v = value->NumberValue(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
    (bitmap->*Set)(x, y, v);
}

// Pixel objects: fields 0 context, 1 record, 2 bit count, 3 pixel address
// (shifted left by one bit), 4..6 null.
std::uint8_t* PixelBytes(Local<Object> self) {
    // The stored address was shifted left by one in PixelAt so that an odd byte address becomes
    // even, as aligned-pointer fields require; shifting right restores it.
    return reinterpret_cast<std::uint8_t*>(
        reinterpret_cast<std::uintptr_t>(self->GetAlignedPointerFromInternalField(3)) >> 1);
}

// The offset selects a byte within the pixel's three bytes, which the constructor maps as b at 0,
// g at 1 and r at 2.
template <int Offset>
void PixelGet(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(PixelBytes(info.Holder())[Offset]);
}

template <int Offset>
void PixelSet(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    const int v = value->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
    // Clamping keeps script values in byte range: 300 stores 255 and -4 stores 0.
    PixelBytes(info.Holder())[Offset] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// The allocator is declared before the isolate and outlives it, because the isolate is disposed in
// the destructor body while impl_ is still alive.
struct BareEngine::Impl {
    // The isolate is given this allocator in the constructor's CreateParams.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator{v8::ArrayBuffer::Allocator::NewDefaultAllocator()};
    // The layer holds 1000 rows of 3000 bytes (three per pixel), zeroed at construction.
    Isolate* isolate = nullptr;
    // The layer image of the pixel floor: 24-bit rows, bottom-up.
    std::vector<std::uint8_t> layer = std::vector<std::uint8_t>(1000 * 3000);

    // Global handles keep both templates alive across the HandleScopes of separate calls.
    v8::Global<ObjectTemplate> colorTemplate;
    v8::Global<ObjectTemplate> pixelTemplate;

    // Slot 0 is set in the constructor before any callback can run.
    static Impl* Of(Isolate* isolate) { return static_cast<Impl*>(isolate->GetData(0)); }

    static void GetPixel(const FunctionCallbackInfo<Value>& info) {
        Isolate* isolate = info.GetIsolate();
        Local<v8::Context> context = isolate->GetCurrentContext();
        IQFBitmap* bitmap = BitmapOf(info.Holder());
        int x = info[0]->Int32Value(context).FromMaybe(0);
        int y = info[1]->Int32Value(context).FromMaybe(0);
        Clip(bitmap, x, y);
        // A fresh colour object is made for every call.
        Local<Object> color = Of(isolate)->colorTemplate.Get(isolate)->NewInstance(context).ToLocalChecked();
        color->SetAlignedPointerInInternalField(0, Of(isolate));
        // The kind is stored as the integer 2.
        color->SetInternalField(1, v8::Integer::New(isolate, 2));
        color->SetAlignedPointerInInternalField(2, bitmap);
        color->SetInternalField(3, v8::Integer::New(isolate, x));
        color->SetInternalField(4, v8::Integer::New(isolate, y));
        info.GetReturnValue().Set(color);
    }

    // Every layer object shares this one buffer, so writes through one layer are seen by the next.
    static void PixelAt(const FunctionCallbackInfo<Value>& info) {
        Isolate* isolate = info.GetIsolate();
        Local<v8::Context> context = isolate->GetCurrentContext();
        Impl* self = Of(isolate);
        // Both coordinates are clamped to 0..999 whatever the layer's Width and Height report.
        const int x = std::clamp(info[0]->Int32Value(context).FromMaybe(0), 0, 999);
        const int y = std::clamp(info[1]->Int32Value(context).FromMaybe(0), 0, 999);
        // Rows are stored bottom-up: y = 0, x = 5 gives offset 3000 * 999 + 15 = 2,997,015.
        std::uint8_t* pixel = self->layer.data() + 3000 * (999 - y) + 3 * x;
        Local<Object> p = self->pixelTemplate.Get(isolate)->NewInstance(context).ToLocalChecked();
        p->SetAlignedPointerInInternalField(0, self);
        p->SetAlignedPointerInInternalField(1, self);
        // Field 2 holds the integer 24.
        p->SetInternalField(2, v8::Integer::New(isolate, 24));
        p->SetAlignedPointerInInternalField(3, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(pixel) << 1));
        p->SetAlignedPointerInInternalField(4, nullptr);
        p->SetAlignedPointerInInternalField(5, nullptr);
        p->SetAlignedPointerInInternalField(6, nullptr);
        info.GetReturnValue().Set(p);
    }

    // The script's arguments are ignored; every layer is 1000 x 1000. A new template is built on
    // each call.
    static void CreateOutLayer(const FunctionCallbackInfo<Value>& info) {
        Isolate* isolate = info.GetIsolate();
        Local<v8::Context> context = isolate->GetCurrentContext();
        Local<ObjectTemplate> t = ObjectTemplate::New(isolate);
        t->Set(Str(isolate, "Width"), v8::Integer::New(isolate, 1000));
        t->Set(Str(isolate, "Height"), v8::Integer::New(isolate, 1000));
        t->Set(Str(isolate, "PixelAt"), FunctionTemplate::New(isolate, PixelAt));
        info.GetReturnValue().Set(t->NewInstance(context).ToLocalChecked());
    }
};

// Isolate data is set first so that any callback can find the Impl through Of.
BareEngine::BareEngine() : impl_(std::make_unique<Impl>()) {
    Isolate::CreateParams params;
    params.array_buffer_allocator = impl_->allocator.get();
    impl_->isolate = Isolate::New(params);
    impl_->isolate->SetData(0, impl_.get());
    Isolate* isolate = impl_->isolate;
    v8::Locker locker(isolate);
    Isolate::Scope scope(isolate);
    v8::HandleScope handles(isolate);
    Local<ObjectTemplate> color = ObjectTemplate::New(isolate);
    // The colour template needs eight fields to match the layout read by ColorGet and ColorSet.
    color->SetInternalFieldCount(8);
    color->SetAccessor(Str(isolate, "R"), ColorGet<&IQFBitmap::GetPixelR>, ColorSet<&IQFBitmap::SetPixelR>);
    color->SetAccessor(Str(isolate, "G"), ColorGet<&IQFBitmap::GetPixelG>, ColorSet<&IQFBitmap::SetPixelG>);
    color->SetAccessor(Str(isolate, "B"), ColorGet<&IQFBitmap::GetPixelB>, ColorSet<&IQFBitmap::SetPixelB>);
    impl_->colorTemplate.Reset(isolate, color);
    Local<ObjectTemplate> pixel = ObjectTemplate::New(isolate);
    // The pixel template needs seven fields, filled in order 0..6 by PixelAt.
    pixel->SetInternalFieldCount(7);
    pixel->SetAccessor(Str(isolate, "r"), PixelGet<2>, PixelSet<2>);
    pixel->SetAccessor(Str(isolate, "g"), PixelGet<1>, PixelSet<1>);
    pixel->SetAccessor(Str(isolate, "b"), PixelGet<0>, PixelSet<0>);
    impl_->pixelTemplate.Reset(isolate, pixel);
}

// The inner scope resets the global handles under the lock while the isolate is still alive and
// releases the Locker before Dispose.
BareEngine::~BareEngine() {
    {
        v8::Locker locker(impl_->isolate);
        impl_->colorTemplate.Reset();
        impl_->pixelTemplate.Reset();
    }
    impl_->isolate->Dispose();
}

// Each call makes a new context and compiles an empty script, so the timing covers the
// per-execution setup alone. There is no TryCatch; a failed run aborts the process.
void BareEngine::EmptyExecution() {
    Isolate* isolate = impl_->isolate;
    v8::Locker locker(isolate);
    Isolate::Scope scope(isolate);
    v8::HandleScope handles(isolate);
    Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope contextScope(context);
    Local<v8::Script> script = v8::Script::Compile(context, String::NewFromUtf8Literal(isolate, "")).ToLocalChecked();
    if (script->Run(context).IsEmpty()) std::abort();
}

// Templates and the context are built anew on every call, so no globals survive from one script to
// the next and their cost is part of each run.
bool BareEngine::Run(const std::string& source, IQFBitmap* bitmap) {
    Isolate* isolate = impl_->isolate;
    v8::Locker locker(isolate);
    Isolate::Scope scope(isolate);
    v8::HandleScope handles(isolate);

    Local<ObjectTemplate> bitmapTemplate = ObjectTemplate::New(isolate);
    bitmapTemplate->SetInternalFieldCount(2);
    bitmapTemplate->Set(Str(isolate, "GetPixelR"), FunctionTemplate::New(isolate, GetChannel<&IQFBitmap::GetPixelR>));
    bitmapTemplate->Set(Str(isolate, "GetPixelG"), FunctionTemplate::New(isolate, GetChannel<&IQFBitmap::GetPixelG>));
    bitmapTemplate->Set(Str(isolate, "GetPixelB"), FunctionTemplate::New(isolate, GetChannel<&IQFBitmap::GetPixelB>));
    bitmapTemplate->Set(Str(isolate, "SetPixel"), FunctionTemplate::New(isolate, SetPixel));
    bitmapTemplate->Set(Str(isolate, "GetPixel"), FunctionTemplate::New(isolate, Impl::GetPixel));

    Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope contextScope(context);
    Local<Object> global = context->Global();
    Local<Object> bmp = bitmapTemplate->NewInstance(context).ToLocalChecked();
    bmp->SetAlignedPointerInInternalField(0, impl_.get());
    bmp->SetAlignedPointerInInternalField(1, bitmap);
    // With a null bitmap, Width and Height are left undefined; scripts that use only
    // Image.CreateOutLayer still run.
    if (bitmap) {
        bmp->Set(context, Str(isolate, "Width"), v8::Integer::New(isolate, bitmap->GetWidth())).Check();
        bmp->Set(context, Str(isolate, "Height"), v8::Integer::New(isolate, bitmap->GetHeight())).Check();
    }
    Local<Object> picture = Object::New(isolate);
    picture->Set(context, Str(isolate, "Bitmap"), bmp).Check();
    global->Set(context, Str(isolate, "SourcePicture"), picture).Check();
    Local<Object> image = Object::New(isolate);
    image
        ->Set(context, Str(isolate, "CreateOutLayer"),
              FunctionTemplate::New(isolate, Impl::CreateOutLayer)->GetFunction(context).ToLocalChecked())
        .Check();
    global->Set(context, Str(isolate, "Image"), image).Check();

    // The TryCatch captures a compile or run failure so that it can be printed; either failure
    // returns false.
    v8::TryCatch catcher(isolate);
    Local<v8::Script> script;
    if (!v8::Script::Compile(context, String::NewFromUtf8(isolate, source.c_str()).ToLocalChecked()).ToLocal(&script) ||
        script->Run(context).IsEmpty()) {
        v8::String::Utf8Value text(isolate, catcher.Exception());
        // "?" is printed when the exception cannot be turned into UTF-8 text.
        std::fprintf(stderr, "bare script failed: %s\n", *text ? *text : "?");
        return false;
    }
    return true;
}

}  // namespace qfjs_bench
