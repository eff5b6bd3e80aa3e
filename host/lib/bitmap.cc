/*
 * Implements the host bitmap. data_ holds the pixels row by row with 1, 3 or 4 bytes each, and
 * palette_ holds 256 RGBA entries for index colour. Interface methods record each call through
 * core_ and delegate to internal helpers. The per-pixel getters and SetPixel take a separate
 * out-of-line path only while logging is on. Writes with out-of-range coordinates, indices or
 * palette entries are ignored. Format changes go through an RgbaImage: ToRgba expands any format
 * to 4 bytes per pixel, and AssignRgba or quantization rebuilds the data. Operations that can
 * allocate a lot catch bad_alloc.
 */
#include "host/lib/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/lib/compositing.h"
#include "host/lib/factory.h"
#include "host/lib/quantize.h"
#include "host/lib/resample.h"

namespace qfhost {

namespace {

std::size_t BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::kIndex8: return 1;
        case PixelFormat::kRgb24: return 3;
        case PixelFormat::kRgba32: return 4;
    }
    // The final return covers values outside the enumerators.
    return 4;
}

std::uint8_t ChannelOf(Rgba c, int channel) {
    switch (channel) {
        case 0: return c.r;
        case 1: return c.g;
        case 2: return c.b;
        // Channels 0 to 2 are r, g and b; any other number, not just 3, selects alpha.
        default: return c.a;
    }
}

void SetChannelOf(Rgba& c, int channel, std::uint8_t v) {
    switch (channel) {
        case 0: c.r = v; break;
        case 1: c.g = v; break;
        case 2: c.b = v; break;
        // Like ChannelOf, any channel number other than 0 to 2 writes alpha.
        default: c.a = v; break;
    }
}

// The text of a SetPixel call: x, y and each channel given, e.g.
// "1,2,r=10,g=20,b=30" or "1,2,i=3".
logarg::Raw SetPixelArguments(int x, int y, const double* r, const double* g, const double* b, const double* a,
                              const int* index) {
    logarg::Raw raw;
    logarg::Append(raw.text, x);
    raw.text += ',';
    logarg::Append(raw.text, y);
    const double* channels[4] = {r, g, b, a};
    const char* names[4] = {"r=", "g=", "b=", "a="};
    for (int c = 0; c < 4; ++c) {
        if (!channels[c]) continue;
        raw.text += ',';
        raw.text += names[c];
        logarg::Append(raw.text, *channels[c]);
    }
    if (index) {
        raw.text += ",i=";
        logarg::Append(raw.text, *index);
    }
    return raw;
}

// Records a SetPixel call; out of line, like the log's own recording, so
// that SetPixel itself stays a small function while the log is off.
[[gnu::cold, gnu::noinline]] void LogSetPixel(const ObjectCore& core, int x, int y, const double* r, const double* g,
                                              const double* b, const double* a, const int* index) {
    core.Log("SetPixel", SetPixelArguments(x, y, r, g, b, a, index));
}

}  // namespace

// Inlined into the per-pixel getters, which benchmarks call for every pixel.
[[gnu::always_inline]] inline int Bitmap::Channel(int x, int y, int channel) const {
    // Out-of-range coordinates read as 0 in every channel.
    if (!Contains(x, y)) return 0;
    // i is the pixel number; for example, at width 5 the pixel (2,3) is number 17, which is bytes
    // 51 to 53 in RGB24.
    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    switch (format_) {
        // RGB24 stores no alpha byte, so channel 3 reads as opaque 255.
        case PixelFormat::kRgb24: return channel == 3 ? 255 : data_[i * 3 + channel];
        case PixelFormat::kRgba32: return data_[i * 4 + channel];
        case PixelFormat::kIndex8:
            // Without index alpha, the palette entry's stored alpha is ignored and the pixel reads
            // as opaque.
            if (channel == 3 && !index_alpha_) return 255;
            return palette_[static_cast<std::size_t>(data_[i]) * 4 + channel];
    }
    return 0;
}

Bitmap* AsBitmap(IQFBitmap* bitmap) {
    return dynamic_cast<Bitmap*>(bitmap);
}

const Bitmap* AsBitmap(const IQFBitmap* bitmap) {
    return dynamic_cast<const Bitmap*>(bitmap);
}

bool OfferBitmapPixels(const void*, IQFBitmap* bitmap, bool forWriting, QFJS_PIXEL_MEMORY* memory) {
    Bitmap* ours = AsBitmap(bitmap);
    // The first parameter is not used; a bitmap that is not a host Bitmap offers no memory.
    return ours && ours->PixelMemory(forWriting, memory);
}

Bitmap::Bitmap(ObjectKey, Factory& factory, int id, int width, int height, PixelFormat format, int paletteCount)
    : core_(factory, "Bitmap", id), width_(std::max(width, 0)), height_(std::max(height, 0)), format_(format) {
    data_.assign(static_cast<std::size_t>(width_) * height_ * BytesPerPixel(format_), 0);
    if (is_index()) {
        // An index bitmap gets 1 to 256 entries filled as a grey ramp: entry i is i*255/(count-1)
        // rounded to nearest. With 3 entries that is 0, 128 and 255, since (255+1)/2 = 128; a
        // single entry is black.
        palette_count_ = std::clamp(paletteCount, 1, 256);
        for (int i = 0; i < palette_count_; ++i) {
            const std::uint8_t grey = static_cast<std::uint8_t>(
                palette_count_ == 1 ? 0 : (i * 255 + (palette_count_ - 1) / 2) / (palette_count_ - 1));
            SetPaletteColor(i, Rgba{grey, grey, grey, 255});
        }
    }
    // Entries from palette_count_ upward get opaque alpha, the same state that ConvertToIndex and
    // AssignRgba leave unused entries in.
    for (int i = palette_count_; i < 256; ++i) {
        palette_[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
}

// ---------------------------------------------------------------------------
// Interface operations: record the call, then do the work through the
// internal helpers.

void Bitmap::ReservedObject0() {
    core_.Log("ReservedObject0");
}

bool Bitmap::Equals(IQFObject* other) {
    core_.Log("Equals", static_cast<const IQFObject*>(other));
    if (!other) return false;
    const Bitmap* o = dynamic_cast<const Bitmap*>(other);
    return o && (o == this || SameContent(*o));
}

std::string Bitmap::Jsonize() {
    core_.Log("Jsonize");
    return ToJson().serialize();
}

int Bitmap::GetWidth() {
    // With logging off, the getter is a plain field read; the logged path is kept out of line.
    if (core_.logging()) [[unlikely]]
        return LoggedSize("GetWidth", width_);
    return width_;
}

int Bitmap::GetHeight() {
    if (core_.logging()) [[unlikely]]
        return LoggedSize("GetHeight", height_);
    return height_;
}

[[gnu::cold, gnu::noinline]] int Bitmap::LoggedSize(const char* op, int value) const {
    core_.Log(op);
    return value;
}

[[gnu::cold, gnu::noinline]] double Bitmap::LoggedChannel(const char* op, int x, int y, int channel) const {
    core_.Log(op, x, y);
    return Channel(x, y, channel);
}

bool Bitmap::IsIndexColor() {
    core_.Log("IsIndexColor");
    return is_index();
}

void Bitmap::SetIndexColor(bool indexColor) {
    core_.Log("SetIndexColor", indexColor);
    // Converting to index quantizes the pixels into a new palette; converting back expands them
    // through the palette. Either call does nothing when the bitmap is already in that form.
    try {
        if (indexColor) {
            ConvertToIndex();
        } else {
            ConvertToDirect();
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the bitmap keeps its format.
    }
}

bool Bitmap::HasAlpha() {
    core_.Log("HasAlpha");
    return has_alpha();
}

void Bitmap::SetHasAlpha(bool hasAlpha) {
    core_.Log("SetHasAlpha", hasAlpha);
    try {
        // When memory runs out, the bitmap keeps its format and alpha.
        ChangeAlpha(hasAlpha);
    } catch (const std::bad_alloc&) {}
}

int Bitmap::GetPaletteCount() {
    core_.Log("GetPaletteCount");
    return palette_count();
}

void Bitmap::SetPaletteCount(int count) {
    core_.Log("SetPaletteCount", count);
    // Counts outside 1 to 256, an unchanged count or a direct-colour bitmap are ignored by
    // ChangePaletteCount.
    ChangePaletteCount(count);
}

std::string Bitmap::GetPixelType() {
    core_.Log("GetPixelType");
    return PixelTypeName(format_);
}

IQFBitmap* Bitmap::Duplicate() {
    core_.Log("Duplicate");
    // Copy returns null when the factory cannot make a bitmap.
    return Copy();
}

void Bitmap::ReservedBitmap0() {
    core_.Log("ReservedBitmap0");
}

void Bitmap::Overlay(IQFBitmap* source, int x, int y) {
    core_.Log("Overlay", static_cast<const IQFObject*>(source), x, y);
    try {
        // AsBitmap gives null for a null or foreign source, and OverlayFrom does nothing with it.
        OverlayFrom(AsBitmap(source), x, y);
    } catch (const std::bad_alloc&) {}
}

bool Bitmap::PixelMemory(bool forWriting, QFJS_PIXEL_MEMORY* memory) {
    core_.Log("PixelMemory", forWriting);
    // Only direct colour exposes memory; index bitmaps and empty ones return false and leave
    // *memory untouched. forWriting only goes to the log.
    if (is_index() || data_.empty()) return false;
    const std::size_t bpp = bytes_per_pixel();
    memory->topRow = data_.data();
    // Rows are packed with no padding; for example, an RGBA bitmap 640 pixels wide has 2560 bytes
    // per row. A format change replaces data_, so the pointer must not be kept across one.
    memory->rowBytes = static_cast<std::ptrdiff_t>(bpp * static_cast<std::size_t>(width_));
    memory->channels = static_cast<int>(bpp);
    return true;
}

IQFBitmap* Bitmap::Resize(int width, int height, const char* method) {
    core_.Log("Resize", width, height, method);
    // Resized returns null for a method name ParseResampleMethod rejects, a size ValidSize
    // rejects, or failed allocation.
    return Resized(width, height, method);
}

IQFBitmap* Bitmap::Clip(int a, int b, int c, int d) {
    core_.Log("Clip", a, b, c, d);
    // Clipped reads the four numbers as left, top, width and height.
    return Clipped(a, b, c, d);
}

int Bitmap::GetPaletteR(int index) {
    core_.Log("GetPaletteR", index);
    // An index outside the palette, or any index on a direct bitmap, reads as the matching channel
    // of a default Rgba.
    return PaletteChannel(index, 0);
}

int Bitmap::GetPaletteG(int index) {
    core_.Log("GetPaletteG", index);
    return PaletteChannel(index, 1);
}

int Bitmap::GetPaletteB(int index) {
    core_.Log("GetPaletteB", index);
    return PaletteChannel(index, 2);
}

int Bitmap::GetPaletteA(int index) {
    core_.Log("GetPaletteA", index);
    return PaletteChannel(index, 3);
}

void Bitmap::SetPaletteR(int index, int value) {
    core_.Log("SetPaletteR", index, value);
    SetPaletteChannel(index, 0, value);
}

void Bitmap::SetPaletteG(int index, int value) {
    core_.Log("SetPaletteG", index, value);
    SetPaletteChannel(index, 1, value);
}

void Bitmap::SetPaletteB(int index, int value) {
    core_.Log("SetPaletteB", index, value);
    SetPaletteChannel(index, 2, value);
}

void Bitmap::SetPaletteA(int index, int value) {
    core_.Log("SetPaletteA", index, value);
    SetPaletteChannel(index, 3, value);
}

double Bitmap::GetPixelR(int x, int y) {
    if (core_.logging()) [[unlikely]]
        return LoggedChannel("GetPixelR", x, y, 0);
    // The value is the stored 8-bit channel returned as a double.
    return Channel(x, y, 0);
}

double Bitmap::GetPixelG(int x, int y) {
    if (core_.logging()) [[unlikely]]
        return LoggedChannel("GetPixelG", x, y, 1);
    return Channel(x, y, 1);
}

double Bitmap::GetPixelB(int x, int y) {
    if (core_.logging()) [[unlikely]]
        return LoggedChannel("GetPixelB", x, y, 2);
    return Channel(x, y, 2);
}

double Bitmap::GetPixelA(int x, int y) {
    if (core_.logging()) [[unlikely]]
        return LoggedChannel("GetPixelA", x, y, 3);
    return Channel(x, y, 3);
}

int Bitmap::GetPixelI(int x, int y) {
    core_.Log("GetPixelI", x, y);
    // Direct colour and out-of-range coordinates both read as 0, the same as a pixel that uses
    // entry 0.
    return PixelIndex(x, y);
}

void Bitmap::SetPixelR(int x, int y, double value) {
    core_.Log("SetPixelR", x, y, value);
    SetChannel(x, y, 0, value);
}

void Bitmap::SetPixelG(int x, int y, double value) {
    core_.Log("SetPixelG", x, y, value);
    SetChannel(x, y, 1, value);
}

void Bitmap::SetPixelB(int x, int y, double value) {
    core_.Log("SetPixelB", x, y, value);
    SetChannel(x, y, 2, value);
}

void Bitmap::SetPixelA(int x, int y, double value) {
    core_.Log("SetPixelA", x, y, value);
    SetChannel(x, y, 3, value);
}

void Bitmap::SetPixelI(int x, int y, int index) {
    core_.Log("SetPixelI", x, y, index);
    SetPixelIndex(x, y, index);
}

void Bitmap::SetPixel(int x, int y, const double* r, const double* g, const double* b, const double* a,
                      const int* index) {
    // Only direct colour with logging off takes the inline path; on index colour the channels must
    // go through the palette.
    if (core_.logging() || is_index()) [[unlikely]] {
        return WritePixel(x, y, r, g, b, a, index);
    }
    WriteDirect(x, y, r, g, b, a);
}

// Direct colour: the given channels are written in place (there is no
// palette, so an index does not count). The per-pixel path of scripts that
// paint whole bitmaps, kept free of calls.
[[gnu::always_inline]] inline void Bitmap::WriteDirect(int x, int y, const double* r, const double* g, const double* b,
                                                       const double* a) {
    // This code assumes direct colour, so callers must test is_index first. Channels that are not
    // given keep their bytes.
    if (!Contains(x, y)) return;
    const std::size_t bpp = format_ == PixelFormat::kRgba32 ? 4 : 3;
    std::uint8_t* p = &data_[(static_cast<std::size_t>(y) * width_ + x) * bpp];
    if (r) p[0] = ClampChannel(*r);
    if (g) p[1] = ClampChannel(*g);
    if (b) p[2] = ClampChannel(*b);
    // Alpha has no byte in RGB24 and is dropped there.
    if (a && bpp == 4) p[3] = ClampChannel(*a);
}

// SetPixel with the log on, or on an index-colour bitmap.
[[gnu::noinline]] void Bitmap::WritePixel(int x, int y, const double* r, const double* g, const double* b,
                                          const double* a, const int* index) {
    // The call is logged even when the coordinates are out of range and nothing is written.
    if (core_.logging()) LogSetPixel(core_, x, y, r, g, b, a, index);
    if (!is_index()) return WriteDirect(x, y, r, g, b, a);
    if (!Contains(x, y)) return;
    // An index wins over the channels.
    if (index) {
        // An out-of-range index is ignored by SetPixelIndex, and the channels are then not used
        // either.
        SetPixelIndex(x, y, *index);
        return;
    }
    // With no channel given, the stored index is kept rather than being replaced by the nearest
    // entry of its own colour.
    if (!r && !g && !b && !a) return;
    // The given channels are merged into the current colour and the result snaps to the nearest
    // existing palette entry; the palette itself never changes.
    Rgba c = PixelColor(x, y);
    if (r) c.r = ClampChannel(*r);
    if (g) c.g = ClampChannel(*g);
    if (b) c.b = ClampChannel(*b);
    if (a) c.a = ClampChannel(*a);
    SetPixelColor(x, y, c);
}

// ---------------------------------------------------------------------------
// Pixel and palette access.

void Bitmap::SetChannel(int x, int y, int channel, double value) {
    if (!Contains(x, y)) return;
    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    switch (format_) {
        case PixelFormat::kRgb24:
            // Alpha writes to RGB24 are ignored.
            if (channel != 3) data_[i * 3 + channel] = ClampChannel(value);
            return;
        case PixelFormat::kRgba32: data_[i * 4 + channel] = ClampChannel(value); return;
        case PixelFormat::kIndex8: {
            // Without index alpha, alpha cannot change.
            if (channel == 3 && !index_alpha_) return;
            Rgba c = PixelColor(x, y);
            SetChannelOf(c, channel, ClampChannel(value));
            // The pixel moves to the nearest existing entry, so a small change may leave it on the
            // same entry.
            data_[i] = static_cast<std::uint8_t>(NearestIndex(c));
            return;
        }
    }
}

Rgba Bitmap::PixelColor(int x, int y) const {
    if (!Contains(x, y)) return Rgba{};
    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    switch (format_) {
        case PixelFormat::kRgb24: {
            const std::uint8_t* p = &data_[i * 3];
            return Rgba{p[0], p[1], p[2], 255};
        }
        case PixelFormat::kRgba32: {
            const std::uint8_t* p = &data_[i * 4];
            return Rgba{p[0], p[1], p[2], p[3]};
        }
        case PixelFormat::kIndex8: {
            const std::uint8_t* e = &palette_[static_cast<std::size_t>(data_[i]) * 4];
            return Rgba{e[0], e[1], e[2], index_alpha_ ? e[3] : std::uint8_t{255}};
        }
    }
    return Rgba{};
}

void Bitmap::SetPixelColor(int x, int y, Rgba color) {
    if (!Contains(x, y)) return;
    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
    switch (format_) {
        case PixelFormat::kRgb24:
            data_[i * 3] = color.r;
            data_[i * 3 + 1] = color.g;
            data_[i * 3 + 2] = color.b;
            return;
        case PixelFormat::kRgba32:
            data_[i * 4] = color.r;
            data_[i * 4 + 1] = color.g;
            data_[i * 4 + 2] = color.b;
            data_[i * 4 + 3] = color.a;
            return;
        // Index colour stores the nearest palette entry; the palette is not modified.
        case PixelFormat::kIndex8: data_[i] = static_cast<std::uint8_t>(NearestIndex(color)); return;
    }
}

int Bitmap::PixelIndex(int x, int y) const {
    if (!is_index() || !Contains(x, y)) return 0;
    return data_[static_cast<std::size_t>(y) * width_ + x];
}

void Bitmap::SetPixelIndex(int x, int y, int index) {
    // Indices at or above palette_count_ are rejected, even though palette_ always has 256
    // entries.
    if (!is_index() || !Contains(x, y) || index < 0 || index >= palette_count_) return;
    data_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(index);
}

int Bitmap::PaletteChannel(int index, int channel) const {
    return ChannelOf(PaletteColor(index), channel);
}

void Bitmap::SetPaletteChannel(int index, int channel, int value) {
    if (!is_index() || index < 0 || index >= palette_count_) return;
    // Palette alpha can be set only while index alpha is on.
    if (channel == 3 && !index_alpha_) return;
    palette_[static_cast<std::size_t>(index) * 4 + channel] = ClampChannel(value);
}

Rgba Bitmap::PaletteColor(int index) const {
    if (!is_index() || index < 0 || index >= palette_count_) return Rgba{};
    const std::uint8_t* e = &palette_[static_cast<std::size_t>(index) * 4];
    return Rgba{e[0], e[1], e[2], index_alpha_ ? e[3] : std::uint8_t{255}};
}

void Bitmap::SetPaletteColor(int index, Rgba color) {
    if (!is_index() || index < 0 || index >= palette_count_) return;
    std::uint8_t* e = &palette_[static_cast<std::size_t>(index) * 4];
    e[0] = color.r;
    e[1] = color.g;
    e[2] = color.b;
    // Without index alpha, entries stay opaque whatever color.a is, so turning alpha on later
    // starts from opaque entries.
    e[3] = index_alpha_ ? color.a : std::uint8_t{255};
}

int Bitmap::NearestIndex(Rgba color) const {
    return NearestPaletteIndex(palette_, palette_count_, color, index_alpha_);
}

// ---------------------------------------------------------------------------
// Format changes.

void Bitmap::ConvertToIndex() {
    if (is_index()) return;
    // Alpha is decided before quantizing, so transparency is kept only when the bitmap already had
    // alpha.
    const bool alpha = has_alpha();
    PaletteTable palette{};
    int count = 0;
    std::vector<std::uint8_t> indices;
    // Nothing in the bitmap changes until QuantizeImage has filled the palette, the count and one
    // index per pixel, so an exception leaves the bitmap as it was.
    QuantizeImage(ToRgba(), alpha, &palette, &count, &indices);
    palette_ = palette;
    // Entries beyond the new count are made opaque, as the constructor does.
    for (int i = count; i < 256; ++i) palette_[static_cast<std::size_t>(i) * 4 + 3] = 255;
    palette_count_ = count;
    data_ = std::move(indices);
    index_alpha_ = alpha;
    format_ = PixelFormat::kIndex8;
}

void Bitmap::ConvertToDirect() {
    if (!is_index()) return;
    const RgbaImage image = ToRgba();
    // The index alpha flag decides whether the result is RGBA32 or RGB24.
    const bool alpha = index_alpha_;
    AssignRgba(image, alpha);
}

void Bitmap::ChangeAlpha(bool on) {
    switch (format_) {
        case PixelFormat::kRgb24:
            // RGB24 to RGBA32 gives every pixel alpha 255; RGBA32 to RGB24 drops alpha without
            // blending.
            if (on) AssignRgba(ToRgba(), true);
            return;
        case PixelFormat::kRgba32:
            if (!on) AssignRgba(ToRgba(), false);
            return;
        case PixelFormat::kIndex8:
            // For index colour only the flag changes; turning alpha on keeps the entries' stored
            // alphas.
            index_alpha_ = on;
            // Alpha that is switched off is forgotten: every entry is opaque.
            if (!on) {
                for (int i = 0; i < 256; ++i) palette_[static_cast<std::size_t>(i) * 4 + 3] = 255;
            }
            return;
    }
}

void Bitmap::ChangePaletteCount(int count) {
    if (!is_index() || count < 1 || count > 256 || count == palette_count_) return;
    if (count > palette_count_) {
        for (int i = palette_count_; i < count; ++i) {
            std::uint8_t* e = &palette_[static_cast<std::size_t>(i) * 4];
            // Growing the palette adds opaque black entries and leaves the pixels untouched.
            e[0] = e[1] = e[2] = 0;
            e[3] = 255;
        }
        palette_count_ = count;
        return;
    }
    // Pixels that used a dropped entry take the nearest remaining one.
    int remap[256];
    // The table covers all 256 byte values, so every byte in data_ can be looked up. Kept entries
    // map to themselves, and each dropped entry is matched with the new count; for example, going
    // from 8 to 2 sends entry 5 to whichever of entries 0 and 1 it is nearest to.
    for (int i = 0; i < 256; ++i) {
        if (i < count) {
            remap[i] = i;
        } else {
            const std::uint8_t* e = &palette_[static_cast<std::size_t>(i) * 4];
            remap[i] = NearestPaletteIndex(palette_, count, Rgba{e[0], e[1], e[2], e[3]}, index_alpha_);
        }
    }
    for (std::uint8_t& p : data_) p = static_cast<std::uint8_t>(remap[p]);
    palette_count_ = count;
}

// ---------------------------------------------------------------------------
// Whole-bitmap helpers.

std::size_t Bitmap::bytes_per_pixel() const {
    return BytesPerPixel(format_);
}

RgbaImage Bitmap::ToRgba() const {
    // The image has alpha exactly when the bitmap has alpha.
    RgbaImage image(width_, height_, has_alpha());
    // Direct colour is converted in one pass over the bytes: previews of
    // large pictures are made from it while an author waits.
    if (format_ == PixelFormat::kRgba32 && image.pixels.size() == data_.size()) {
        image.pixels = data_;
        return image;
    }
    // Pixel counts are compared; for example, 10 pixels give 40/4 == 30/3.
    if (format_ == PixelFormat::kRgb24 && image.pixels.size() / 4 == data_.size() / 3) {
        std::uint8_t* out = image.pixels.data();
        const std::uint8_t* in = data_.data();
        for (std::size_t n = data_.size() / 3; n > 0; --n, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
        return image;
    }
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int x = 0; x < width_; ++x) {
            const Rgba c = PixelColor(x, y);
            std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    }
    return image;
}

void Bitmap::AssignRgba(const RgbaImage& image, bool alpha) {
    const PixelFormat format = alpha ? PixelFormat::kRgba32 : PixelFormat::kRgb24;
    const std::size_t n =
        static_cast<std::size_t>(image.empty() ? 0 : image.width) * (image.empty() ? 0 : image.height);
    // The new data is built fully before any member changes, so a bad_alloc here leaves the bitmap
    // intact.
    std::vector<std::uint8_t> data(n * BytesPerPixel(format));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = image.pixels.data() + i * 4;
        if (alpha) {
            std::memcpy(&data[i * 4], p, 4);
        } else {
            // Without alpha, only the first three of each pixel's four bytes are copied.
            std::memcpy(&data[i * 3], p, 3);
        }
    }
    data_ = std::move(data);
    width_ = image.empty() ? 0 : image.width;
    height_ = image.empty() ? 0 : image.height;
    format_ = format;
    index_alpha_ = false;
    // A direct bitmap keeps palette count 0 and an all-opaque black palette.
    palette_count_ = 0;
    palette_.fill(0);
    for (int i = 0; i < 256; ++i) palette_[static_cast<std::size_t>(i) * 4 + 3] = 255;
}

bool Bitmap::SameContent(const Bitmap& other) const {
    if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_ ||
        has_alpha() != other.has_alpha() || palette_count() != other.palette_count()) {
        return false;
    }
    // Only the first palette_count_ entries are compared; unused entries never matter.
    if (is_index() &&
        std::memcmp(palette_.data(), other.palette_.data(), static_cast<std::size_t>(palette_count_) * 4) != 0) {
        return false;
    }
    // Pixel bytes are compared exactly, so the same picture stored in two formats is unequal.
    return data_ == other.data_;
}

Bitmap* Bitmap::Copy() const {
    return CopyInto(factory());
}

Bitmap* Bitmap::CopyInto(Factory& factory) const {
    // At least 1 is passed because the constructor clamps index palettes to 1 or more; the real
    // count and palette are copied right after, so a direct copy keeps count 0.
    Bitmap* copy = factory.MakeBitmap(width_, height_, format_, std::max(palette_count_, 1));
    if (!copy) return nullptr;
    copy->index_alpha_ = index_alpha_;
    copy->palette_count_ = palette_count_;
    copy->palette_ = palette_;
    copy->data_ = data_;
    return copy;
}

void Bitmap::MapColors(const std::function<Rgba(Rgba)>& map) {
    if (is_index()) {
        // Index colour maps each palette entry once, and every pixel using it follows. Without
        // index alpha, the alpha the map returns is dropped.
        for (int i = 0; i < palette_count_; ++i) SetPaletteColor(i, map(PaletteColor(i)));
        return;
    }
    for (int y = 0; y < height_; ++y) {
        // Direct colour maps every pixel; on RGB24, SetPixelColor drops the alpha the map returns.
        for (int x = 0; x < width_; ++x) SetPixelColor(x, y, map(PixelColor(x, y)));
    }
}

picojson::value Bitmap::ToJson() const {
    // Only the description goes into the JSON; pixel and palette data do not.
    picojson::object o;
    o["Type"] = picojson::value("Bitmap");
    o["Width"] = picojson::value(static_cast<std::int64_t>(width_));
    o["Height"] = picojson::value(static_cast<std::int64_t>(height_));
    o["PixelType"] = picojson::value(PixelTypeName(format_));
    o["IndexColor"] = picojson::value(is_index());
    o["HasAlpha"] = picojson::value(has_alpha());
    o["PaletteCount"] = picojson::value(static_cast<std::int64_t>(palette_count()));
    return picojson::value(o);
}

void Bitmap::OverlayFrom(const Bitmap* source, int x, int y) {
    if (!source) return;
    // Overlaying a bitmap on itself reads from a snapshot so that written
    // pixels are not read again.
    RgbaImage snapshot;
    // The snapshot is taken only when the source is this bitmap.
    if (source == this) snapshot = ToRgba();
    const int sw = source->width_, sh = source->height_;
    // Bounds are computed in long long so that extreme offsets cannot overflow. For a 4-wide
    // source on a 10-wide bitmap, x=8 gives source columns 0 and 1, and x=-3 gives only column 3,
    // drawn at column 0.
    const long long x0 = std::max<long long>(0, -static_cast<long long>(x));
    const long long y0 = std::max<long long>(0, -static_cast<long long>(y));
    const long long x1 = std::min<long long>(sw, static_cast<long long>(width_) - x);
    const long long y1 = std::min<long long>(sh, static_cast<long long>(height_) - y);
    for (long long sy = y0; sy < y1; ++sy) {
        const int dy = static_cast<int>(sy + y);
        for (long long sx = x0; sx < x1; ++sx) {
            const int dx = static_cast<int>(sx + x);
            const Rgba s = source == this ? snapshot.At(static_cast<int>(sx), static_cast<int>(sy))
                                          : source->PixelColor(static_cast<int>(sx), static_cast<int>(sy));
            // Each source pixel is blended with BlendOver over the current destination colour and
            // stored in the destination's own format.
            SetPixelColor(dx, dy, BlendOver(PixelColor(dx, dy), s, 100));
        }
    }
}

Bitmap* Bitmap::Resized(int width, int height, const char* method) const {
    ResampleMethod how;
    if (!ParseResampleMethod(method, &how) || !ValidSize(width, height)) return nullptr;
    try {
        // Index colour, whatever the method, and kNearest copy stored bytes from the nearest
        // source row and column, so the palette and format carry over unchanged.
        if (is_index() || how == ResampleMethod::kNearest) {
            // Index colour keeps its palette: every method picks pixels.
            Bitmap* out = factory().MakeBitmap(width, height, format_, std::max(palette_count_, 1));
            if (!out) return nullptr;
            out->index_alpha_ = index_alpha_;
            out->palette_count_ = palette_count_;
            out->palette_ = palette_;
            const std::size_t bpp = bytes_per_pixel();
            std::vector<int> columns(static_cast<std::size_t>(width));
            // The column table is computed once and reused for every row.
            for (int x = 0; x < width; ++x) columns[x] = NearestSourceIndex(x, width_, width);
            for (int y = 0; y < height; ++y) {
                const int sy = NearestSourceIndex(y, height_, height);
                const std::uint8_t* src = data_.data() + static_cast<std::size_t>(sy) * width_ * bpp;
                std::uint8_t* dst = out->data_.data() + static_cast<std::size_t>(y) * width * bpp;
                for (int x = 0; x < width; ++x) std::memcpy(dst + x * bpp, src + columns[x] * bpp, bpp);
            }
            return out;
        }
        // Other methods resample a full RGBA image and store direct colour with the same alpha as
        // the source.
        const RgbaImage scaled = Resample(ToRgba(), width, height, how);
        // The palette count of 1 only satisfies the constructor; AssignRgba then replaces data,
        // size, format and palette.
        Bitmap* out = factory().MakeBitmap(width, height, format_, 1);
        if (!out) return nullptr;
        out->AssignRgba(scaled, has_alpha());
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Bitmap* Bitmap::Clipped(int left, int top, int width, int height) const {
    // Null when the requested width or height is not positive, or when the rectangle misses the
    // bitmap.
    if (width <= 0 || height <= 0) return nullptr;
    const long long x0 = std::max<long long>(left, 0);
    const long long y0 = std::max<long long>(top, 0);
    // The rectangle is intersected with the bitmap in long long, so left + width cannot overflow.
    // For example, on a 100x50 bitmap, Clip(-10, 40, 30, 30) gives 20x10 from (0,40).
    const long long x1 = std::min<long long>(static_cast<long long>(left) + width, width_);
    const long long y1 = std::min<long long>(static_cast<long long>(top) + height, height_);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    Bitmap* out = factory().MakeBitmap(w, h, format_, std::max(palette_count_, 1));
    if (!out) return nullptr;
    out->index_alpha_ = index_alpha_;
    out->palette_count_ = palette_count_;
    // The palette is copied so that the copied index bytes keep their colours.
    out->palette_ = palette_;
    const std::size_t bpp = bytes_per_pixel();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src =
            data_.data() + (static_cast<std::size_t>(y0 + y) * width_ + static_cast<std::size_t>(x0)) * bpp;
        // Rows are copied byte for byte in the stored format; source rows are width_ pixels long
        // and destination rows w pixels.
        std::memcpy(out->data_.data() + static_cast<std::size_t>(y) * w * bpp, src, w * bpp);
    }
    return out;
}

}  // namespace qfhost
