// The version 8 "Bitmap" class: pixels and palette of one host bitmap, and
// the bitmaps derived from it. Every member forwards to the host; the wrapper
// holds nothing but the context and the host pointer.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/fast_call.h"
#include "engine/binding/image_data.h"
#include "model/model_v8/classes_v8.h"
#include "model/model_v8/color_object.h"
#include "model/model_v8/host_wrap.h"
#include "model/model_v8/pixel_memory.h"

namespace qfjsbinding {

namespace {

enum BitmapMember : int { kWidth, kHeight, kPixelType, kPaletteCount, kIsIndexColor, kHasAlpha };

// Limits a pixel position to the bitmap under the option
// "Bitmap.GetPixel.Clip": with clipping on, each coordinate moves to the
// nearest edge pixel; with it off, a position outside is rejected.
// (Inlined: it runs on every per-pixel call.)
[[gnu::always_inline]] inline bool PositionClip(const TJSFilterContext* context, IQFBitmap* bitmap, std::int32_t& x,
                                                std::int32_t& y) {
    if (context->getPixelClip) {
        // Each coordinate is limited as soon as its size is known (nothing
        // to keep across the second host call).
        const std::int32_t width = bitmap->GetWidth();
        if (x < 0) x = 0;
        if (x >= width) x = width - 1;
        const std::int32_t height = bitmap->GetHeight();
        if (y < 0) y = 0;
        if (y >= height) y = height - 1;
        return true;
    }
    if (x < 0 || y < 0) return false;
    if (x >= bitmap->GetWidth()) return false;
    return y < bitmap->GetHeight();
}

// The position arguments (x, y), limited to the bitmap by PositionClip: a
// position it rejects refuses the call.
Args& ReadPosition(Args& args, IQFBitmap* bitmap, std::int32_t* x, std::int32_t* y) {
    if (args.Int32(x).Int32(y).ok()) args.RefuseIf(!PositionClip(ContextOf(args.isolate()), bitmap, *x, *y));
    return args;
}

template <double (IQFBitmap::*Get)(int, int)>
void GetPixelChannel(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t x = 0;
    std::int32_t y = 0;
    Args args(info, 2, bitmap != nullptr);
    if (!ReadPosition(args, bitmap, &x, &y).OrNull()) return;
    info.GetReturnValue().Set((bitmap->*Get)(x, y));
}

// The palette entries one GetImageData call has read, as RGBA bytes, so each
// entry costs the host calls once however many pixels use it.
class PaletteCache {
public:
    PaletteCache(IQFBitmap* bitmap, bool alpha) : bitmap_(bitmap), alpha_(alpha) {}

    const std::array<std::uint8_t, 4>& Entry(int index) {
        if (index >= 0 && index < 256) {
            if (!known_[static_cast<std::size_t>(index)]) {
                small_[static_cast<std::size_t>(index)] = Read(index);
                known_[static_cast<std::size_t>(index)] = true;
            }
            return small_[static_cast<std::size_t>(index)];
        }
        // The host decides what an index outside 0..255 shows; it is still
        // asked only once.
        auto found = other_.find(index);
        if (found == other_.end()) found = other_.emplace(index, Read(index)).first;
        return found->second;
    }

private:
    std::array<std::uint8_t, 4> Read(int index) {
        using image_data::ClampChannel;
        return {ClampChannel(bitmap_->GetPaletteR(index)), ClampChannel(bitmap_->GetPaletteG(index)),
                ClampChannel(bitmap_->GetPaletteB(index)),
                alpha_ ? ClampChannel(bitmap_->GetPaletteA(index)) : std::uint8_t{255}};
    }

    IQFBitmap* bitmap_;
    bool alpha_;
    std::array<bool, 256> known_{};
    std::array<std::array<std::uint8_t, 4>, 256> small_{};
    std::unordered_map<int, std::array<std::uint8_t, 4>> other_;
};

// Reads `region` (inside the bitmap) into RGBA bytes, rows top to bottom,
// through the host's per-pixel interface.
void ReadRegion(IQFBitmap* bitmap, const image_data::Region& region, bool indexColor, bool alpha, std::uint8_t* out) {
    using image_data::RoundChannel;
    const int right = region.x + region.width;
    const int bottom = region.y + region.height;
    if (indexColor) {
        PaletteCache palette(bitmap, alpha);
        for (int y = region.y; y < bottom; ++y) {
            for (int x = region.x; x < right; ++x, out += 4) {
                const std::array<std::uint8_t, 4>& entry = palette.Entry(bitmap->GetPixelI(x, y));
                out[0] = entry[0];
                out[1] = entry[1];
                out[2] = entry[2];
                out[3] = entry[3];
            }
        }
        return;
    }
    // Two loops, so the alpha test is not made per pixel.
    if (alpha) {
        for (int y = region.y; y < bottom; ++y) {
            for (int x = region.x; x < right; ++x, out += 4) {
                out[0] = RoundChannel(bitmap->GetPixelR(x, y));
                out[1] = RoundChannel(bitmap->GetPixelG(x, y));
                out[2] = RoundChannel(bitmap->GetPixelB(x, y));
                out[3] = RoundChannel(bitmap->GetPixelA(x, y));
            }
        }
        return;
    }
    for (int y = region.y; y < bottom; ++y) {
        for (int x = region.x; x < right; ++x, out += 4) {
            out[0] = RoundChannel(bitmap->GetPixelR(x, y));
            out[1] = RoundChannel(bitmap->GetPixelG(x, y));
            out[2] = RoundChannel(bitmap->GetPixelB(x, y));
            out[3] = 255;
        }
    }
}

// Writes `cut` (inside the bitmap) from RGBA bytes laid out as `source`, one
// SetPixel per pixel: R, G and B, and A when the bitmap has alpha.
void WriteRegion(IQFBitmap* bitmap, const image_data::Source& source, const image_data::Region& cut, bool alpha) {
    const int right = cut.x + cut.width;
    const int bottom = cut.y + cut.height;
    for (int y = cut.y; y < bottom; ++y) {
        const std::uint8_t* in = image_data::SourcePixelAt(source, cut.x, y);
        if (alpha) {
            for (int x = cut.x; x < right; ++x, in += 4) {
                const double r = in[0], g = in[1], b = in[2], a = in[3];
                bitmap->SetPixel(x, y, &r, &g, &b, &a, nullptr);
            }
        } else {
            for (int x = cut.x; x < right; ++x, in += 4) {
                const double r = in[0], g = in[1], b = in[2];
                bitmap->SetPixel(x, y, &r, &g, &b, nullptr, nullptr);
            }
        }
    }
}

void Bitmap_GetMember(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOrNull<IQFBitmap>(info);
    if (!bitmap) return;
    switch (MemberOf(info.Data())) {
        case kWidth: info.GetReturnValue().Set(bitmap->GetWidth()); return;
        case kHeight: info.GetReturnValue().Set(bitmap->GetHeight()); return;
        case kPixelType: {
            Local<v8::String> text;
            if (js::NewHostString(info.GetIsolate(), bitmap->GetPixelType(), &text)) info.GetReturnValue().Set(text);
            return;
        }
        case kPaletteCount: info.GetReturnValue().Set(bitmap->GetPaletteCount()); return;
        case kIsIndexColor: info.GetReturnValue().Set(bitmap->IsIndexColor()); return;
        case kHasAlpha: info.GetReturnValue().Set(bitmap->HasAlpha()); return;
    }
}

void Bitmap_SetMember(Local<Name>, Local<Value> value, const PropertyCallbackInfo<void>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    if (!bitmap) return;
    Isolate* isolate = info.GetIsolate();
    switch (MemberOf(info.Data())) {
        case kPaletteCount: {
            std::int32_t count = 0;
            if (!js::ToInt32(isolate->GetCurrentContext(), value, &count)) return;
            bitmap->SetPaletteCount(count);
            return;
        }
        case kIsIndexColor: bitmap->SetIndexColor(js::ToBool(isolate, value)); return;
        case kHasAlpha: bitmap->SetHasAlpha(js::ToBool(isolate, value)); return;
        default: return;
    }
}

// The members Bitmap shares with other classes.
constexpr MethodCallback Bitmap_Equals = HostEquals<IQFBitmap, &TJSFilterContext::bitmapTemplate>;
constexpr MethodCallback Bitmap_Jsonize = HostJsonize<IQFBitmap>;

void Bitmap_Duplicate(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    if (!Args(info, 0, bitmap != nullptr).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::bitmapTemplate), bitmap->Duplicate());
}

void Bitmap_GetPixel(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t x = 0;
    std::int32_t y = 0;
    Args args(info, 2, bitmap != nullptr);
    if (!ReadPosition(args, bitmap, &x, &y).OrNull()) return;
    Isolate* isolate = info.GetIsolate();
    Local<Object> color;
    if (!NewPixelColorObject(isolate->GetCurrentContext(), ContextOf(isolate), bitmap, x, y, &color)) return;
    info.GetReturnValue().Set(color);
}

void Bitmap_GetPaletteEntry(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t index = 0;
    if (!Args(info, 1, bitmap != nullptr).Int32(&index).OrNull()) return;
    Isolate* isolate = info.GetIsolate();
    Local<Object> color;
    if (!NewPaletteColorObject(isolate->GetCurrentContext(), ContextOf(isolate), bitmap, index, &color)) return;
    info.GetReturnValue().Set(color);
}

void Bitmap_SetPaletteEntry(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    // The index-colour test comes first, before any argument is looked at.
    Args args(info, 4, bitmap && bitmap->IsIndexColor());
    std::int32_t index = 0, r = 0, g = 0, b = 0;
    if (!args.Int32(&index).Int32(&r).Int32(&g).Int32(&b).OrFalse()) return;
    std::int32_t a = 0;
    const bool hasAlpha = info.Length() >= 5;
    if (hasAlpha && !args.Int32(&a).ok()) return;
    bitmap->SetPaletteR(index, r);
    bitmap->SetPaletteG(index, g);
    bitmap->SetPaletteB(index, b);
    if (hasAlpha) bitmap->SetPaletteA(index, a);
    info.GetReturnValue().Set(true);
}

void Bitmap_SetPixel(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    const int count = info.Length();
    std::int32_t x = 0;
    std::int32_t y = 0;
    Args args(info, 3, bitmap != nullptr);
    if (!ReadPosition(args, bitmap, &x, &y).OrFalse()) return;
    if (count == 3) {
        std::int32_t index = 0;
        if (!args.Int32(&index).ok()) return;
        bitmap->SetPixel(x, y, nullptr, nullptr, nullptr, nullptr, &index);
    } else if (count == 5 || count == 6) {
        double r = 0, g = 0, b = 0, a = 0;
        if (!args.Number(&r).Number(&g).Number(&b).ok()) return;
        if (count == 6 && !args.Number(&a).ok()) return;
        bitmap->SetPixel(x, y, &r, &g, &b, count == 6 ? &a : nullptr, nullptr);
    } else {
        info.GetReturnValue().Set(false);
        return;
    }
    info.GetReturnValue().Set(true);
}

constexpr MethodCallback Bitmap_GetPixelR = GetPixelChannel<&IQFBitmap::GetPixelR>;
constexpr MethodCallback Bitmap_GetPixelG = GetPixelChannel<&IQFBitmap::GetPixelG>;
constexpr MethodCallback Bitmap_GetPixelB = GetPixelChannel<&IQFBitmap::GetPixelB>;
constexpr MethodCallback Bitmap_GetPixelA = GetPixelChannel<&IQFBitmap::GetPixelA>;

void Bitmap_GetPixelI(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    // Only index-colour bitmaps have pixel indices; tested before anything else.
    Args args(info, 2, bitmap && bitmap->IsIndexColor());
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!ReadPosition(args, bitmap, &x, &y).OrNull()) return;
    info.GetReturnValue().Set(bitmap->GetPixelI(x, y));
}

// The fast functions of the per-pixel members (engine/binding/fast_call.h).
// The engine calls them from optimised code once it knows the receiver is a
// Bitmap and every argument a number, already converted as ToInt32 and
// ToNumber convert it; they answer exactly as the members above do, with the
// same host calls in the same order.
using v8::FastApiCallbackOptions;

// SetPixel with more than six arguments is refused. The engine also offers a
// call with more arguments than a fast function takes to the one that takes
// the most, dropping the rest; this one takes them and hands the call to the
// guarded callback, which refuses it.
bool FastSetPixelTooMany(FastSelf, std::int32_t, std::int32_t, double, double, double, double, Local<Value>,
                         FastApiCallbackOptions& options) {
    FallBack(options);
    return false;
}

// The receiver's context and host bitmap. The engine makes a fast call only
// on a receiver whose map it has checked against the method's receiver
// signature (an optimised call site on any other object takes the guarded
// callback, which throws the TypeError), so the receiver is a Bitmap wrapper
// here; asking the class template again would cost more than the host's own
// work on every pixel. Builds with assertions check it anyway, so the tests
// would catch an engine that broke that promise.
struct FastBitmap {
    TJSFilterContext* context;
    IQFBitmap* bitmap;
};
inline FastBitmap FastBitmapOf(const FastSelf& self) {
    assert(ContextOf(self.receiver->GetIsolate())->bitmapTemplate->HasInstance(self.receiver));
    return {static_cast<TJSFilterContext*>(self.context), static_cast<IQFBitmap*>(self.native)};
}

// PositionClip for a fast call; a rejected position refuses the call (the
// host may already have been asked for the bitmap's size).
[[gnu::always_inline]] inline bool FastPosition(const FastBitmap& self, std::int32_t& x, std::int32_t& y,
                                                FastApiCallbackOptions& options) {
    if (PositionClip(self.context, self.bitmap, x, y)) return true;
    RefuseAfterHostCalls(options, self.bitmap);
    return false;
}

template <double (IQFBitmap::*Get)(int, int)>
double FastGetPixelChannel(FastSelf receiver, std::int32_t x, std::int32_t y, FastApiCallbackOptions& options) {
    const FastBitmap self = FastBitmapOf(receiver);
    if (!FastPosition(self, x, y, options)) return 0;
    return (self.bitmap->*Get)(x, y);
}

std::int32_t FastGetPixelI(FastSelf receiver, std::int32_t x, std::int32_t y, FastApiCallbackOptions& options) {
    const FastBitmap self = FastBitmapOf(receiver);
    if (!self.bitmap->IsIndexColor()) {
        RefuseAfterHostCalls(options, self.bitmap);
        return 0;
    }
    if (!FastPosition(self, x, y, options)) return 0;
    return self.bitmap->GetPixelI(x, y);
}

bool FastSetPixelIndex(FastSelf receiver, std::int32_t x, std::int32_t y, std::int32_t index,
                       FastApiCallbackOptions& options) {
    const FastBitmap self = FastBitmapOf(receiver);
    if (!FastPosition(self, x, y, options)) return false;
    self.bitmap->SetPixel(x, y, nullptr, nullptr, nullptr, nullptr, &index);
    return true;
}

bool FastSetPixelRgb(FastSelf receiver, std::int32_t x, std::int32_t y, double r, double g, double b,
                     FastApiCallbackOptions& options) {
    const FastBitmap self = FastBitmapOf(receiver);
    if (!FastPosition(self, x, y, options)) return false;
    self.bitmap->SetPixel(x, y, &r, &g, &b, nullptr, nullptr);
    return true;
}

bool FastSetPixelRgba(FastSelf receiver, std::int32_t x, std::int32_t y, double r, double g, double b, double a,
                      FastApiCallbackOptions& options) {
    const FastBitmap self = FastBitmapOf(receiver);
    if (!FastPosition(self, x, y, options)) return false;
    self.bitmap->SetPixel(x, y, &r, &g, &b, &a, nullptr);
    return true;
}

void Bitmap_Overlay(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t x = 0;
    std::int32_t y = 0;
    Local<Object> source;
    // The position is converted before the source.
    if (!Args(info, 3, bitmap != nullptr).At(1).Int32(&x).Int32(&y).At(0).Object(&source).OrFalse()) return;
    TJSFilterContext* filter = ContextOf(info.GetIsolate());
    IQFBitmap* sourceBitmap = nullptr;
    if (IsInstance(filter->pictureTemplate, source)) {
        auto* picture = static_cast<IQFPicture*>(source->GetAlignedPointerFromInternalField(kNativeField));
        // A picture without a host object has no bitmap to give.
        sourceBitmap = picture ? picture->GetBitmap() : nullptr;
    } else if (IsInstance(filter->bitmapTemplate, source)) {
        sourceBitmap = static_cast<IQFBitmap*>(source->GetAlignedPointerFromInternalField(kNativeField));
    } else {
        info.GetReturnValue().Set(false);
        return;
    }
    bitmap->Overlay(sourceBitmap, x, y);
    info.GetReturnValue().Set(true);
}

void Bitmap_Resize(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t width = 0;
    std::int32_t height = 0;
    Args args(info, 2, bitmap != nullptr);
    if (!args.Int32(&width).Int32(&height).OrNull()) return;
    std::string method;
    if (info.Length() >= 3 && !args.HostText(&method).ok()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::bitmapTemplate),
                        bitmap->Resize(width, height, method.c_str()));
}

void Bitmap_Clip(const FunctionCallbackInfo<Value>& info) {
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    std::int32_t v[4] = {};
    if (!Args(info, 4, bitmap != nullptr).Int32(&v[0]).Int32(&v[1]).Int32(&v[2]).Int32(&v[3]).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::bitmapTemplate), bitmap->Clip(v[0], v[1], v[2], v[3]));
}

// GetImageData([x, y, width, height]): the pixels of the whole bitmap or of a
// rectangle cut to it as { width, height, data }, data RGBA bytes rows top to
// bottom. An extension of this engine. The bitmap's size and kind are asked
// once per call; the pixels through the same per-pixel host operations the
// other members use, or straight from the bitmap's memory when the host
// offers it ("BitmapPixels").
void Bitmap_GetImageData(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    if (!bitmap) return;
    image_data::Region region;
    bool whole = false;
    if (image_data::ReadRegionArguments(info, &region, &whole) != Outcome::kOk) return;
    const std::int32_t width = bitmap->GetWidth();
    const std::int32_t height = bitmap->GetHeight();
    if (whole) region = image_data::Region{0, 0, width, height};
    image_data::Region cut;
    if (!image_data::CutToBitmap(region, width, height, &cut)) return;
    const bool indexColor = bitmap->IsIndexColor();
    const bool alpha = bitmap->HasAlpha();

    Isolate* isolate = info.GetIsolate();
    const std::size_t length =
        std::size_t{4} * static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height);
    Local<v8::Uint8ClampedArray> data;
    std::uint8_t* bytes = nullptr;
    if (!image_data::NewPixelArray(isolate, length, &data, &bytes)) return;
    QFJS_PIXEL_MEMORY memory;
    if (!indexColor && HostPixelMemory(isolate, bitmap, false, width, &memory)) {
        ReadMemoryRegion(memory, cut, alpha, bytes);
    } else {
        ReadRegion(bitmap, cut, indexColor, alpha, bytes);
    }
    Local<Object> result;
    if (!image_data::NewImageDataObject(isolate->GetCurrentContext(), cut.width, cut.height, data, &result)) return;
    info.GetReturnValue().Set(result);
}

// PutImageData(imageData [, x, y]): writes RGBA bytes back at (x, y), cut to
// the bitmap, one SetPixel per pixel (R, G, B, and A when the bitmap has
// alpha) or straight into the bitmap's memory when the host offers it. An
// extension of this engine. False for an index-colour bitmap, whose pixels
// are palette indices, and for missing or malformed arguments, which are
// found before any host call.
void Bitmap_PutImageData(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(false);
    IQFBitmap* bitmap = HostOf<IQFBitmap>(info);
    if (!bitmap) return;
    image_data::Source source;
    if (image_data::ReadSourceArguments(info, &source) != Outcome::kOk) return;
    if (bitmap->IsIndexColor()) return;
    const std::int32_t width = bitmap->GetWidth();
    const std::int32_t height = bitmap->GetHeight();
    const bool alpha = bitmap->HasAlpha();
    image_data::Region cut;
    if (image_data::CutToBitmap({source.x, source.y, source.width, source.height}, width, height, &cut)) {
        QFJS_PIXEL_MEMORY memory;
        if (HostPixelMemory(info.GetIsolate(), bitmap, true, width, &memory)) {
            WriteMemoryRegion(memory, source, cut, alpha);
        } else {
            WriteRegion(bitmap, source, cut, alpha);
        }
    }
    info.GetReturnValue().Set(true);
}

}  // namespace

Local<v8::FunctionTemplate> NewBitmapClass(Isolate* isolate) {
    static constexpr AccessorRow kAccessors[] = {
        ReadOnly<Bitmap_GetMember>("Width", kWidth),
        ReadOnly<Bitmap_GetMember>("Height", kHeight),
        ReadOnly<Bitmap_GetMember>("PixelType", kPixelType),
        Accessor<Bitmap_GetMember, Bitmap_SetMember>("PaletteCount", kPaletteCount),
        Accessor<Bitmap_GetMember, Bitmap_SetMember>("IsIndexColor", kIsIndexColor),
        Accessor<Bitmap_GetMember, Bitmap_SetMember>("HasAlpha", kHasAlpha),
    };
    static constexpr MethodRow kMethods[] = {
        Method<Bitmap_Equals>("Equals"),
        Method<Bitmap_Jsonize>("Jsonize"),
        LongMethod<Bitmap_Duplicate>("Duplicate"),
        Method<Bitmap_GetPixel>("GetPixel"),
        Method<Bitmap_GetPaletteEntry>("GetPaletteEntry"),
        Method<Bitmap_SetPaletteEntry>("SetPaletteEntry"),
        // The per-pixel members also have fast functions for optimised code.
        FastMethod<Bitmap_SetPixel, Refusal::kFalse, FastSetPixelIndex, FastSetPixelRgb, FastSetPixelRgba,
                   FastSetPixelTooMany>("SetPixel"),
        FastMethod<Bitmap_GetPixelR, Refusal::kNull, FastGetPixelChannel<&IQFBitmap::GetPixelR>>("GetPixelR"),
        FastMethod<Bitmap_GetPixelG, Refusal::kNull, FastGetPixelChannel<&IQFBitmap::GetPixelG>>("GetPixelG"),
        FastMethod<Bitmap_GetPixelB, Refusal::kNull, FastGetPixelChannel<&IQFBitmap::GetPixelB>>("GetPixelB"),
        FastMethod<Bitmap_GetPixelA, Refusal::kNull, FastGetPixelChannel<&IQFBitmap::GetPixelA>>("GetPixelA"),
        FastMethod<Bitmap_GetPixelI, Refusal::kNull, FastGetPixelI>("GetPixelI"),
        LongMethod<Bitmap_Overlay>("Overlay"),
        LongMethod<Bitmap_Resize>("Resize"),
        Method<Bitmap_Clip>("Clip"),
        // Extensions of this engine: bulk pixels in the web's ImageData shape.
        LongMethod<Bitmap_GetImageData>("GetImageData"),
        LongMethod<Bitmap_PutImageData>("PutImageData"),
    };
    return BuildClass(isolate, {"Bitmap", 2, kAccessors, kMethods});
}

}  // namespace qfjsbinding
