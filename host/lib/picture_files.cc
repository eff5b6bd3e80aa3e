/*
 * Turns picture files into the factory's pictures and back again. Loading sniffs the file content
 * to choose a reader: PNG goes to the PNG reader, OpenRaster to its own reader, and JPEG, TIFF,
 * WebP and GIF are page-counted and decoded, with several pages becoming an animation timed from
 * the decoded delays. Saving parses the JSON options and takes the format from the "Format" option
 * or else the path's extension, falling back to PNG. It then sends OpenRaster to its writer,
 * multi-frame animations to the animated path and everything else to the still path. Both entry
 * points turn running out of memory into a null or false result.
 */
#include "host/lib/picture_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include <picojson.h>

#include "host/lib/ani_frame.h"
#include "host/lib/bitmap.h"
#include "host/lib/compositing.h"
#include "host/lib/factory.h"
#include "host/lib/gif_index.h"
#include "host/lib/ora_io.h"
#include "host/lib/picture.h"
#include "host/lib/png_io.h"
#include "host/lib/vips_io.h"

namespace qfhost {

namespace {

// One row of the format table: the canonical name, the extension written with its dot, and up to
// three more accepted spellings. Unused alias slots are null and the lookup skips them.
struct FormatNames {
    FileFormat format;
    const char* name;
    const char* extension;
    const char* aliases[3];  // other names and extensions, without the dot
};

// Searched in order; the first row whose name, dotless extension or alias matches wins. kUnknown
// has no row, so the name and extension lookups give "" for it.
constexpr FormatNames kFormats[] = {
    {FileFormat::kPng, "png", ".png", {nullptr, nullptr, nullptr}},
    {FileFormat::kJpeg, "jpeg", ".jpg", {"jpg", "jpe", nullptr}},
    {FileFormat::kTiff, "tiff", ".tif", {"tif", nullptr, nullptr}},
    {FileFormat::kWebp, "webp", ".webp", {nullptr, nullptr, nullptr}},
    {FileFormat::kGif, "gif", ".gif", {nullptr, nullptr, nullptr}},
    {FileFormat::kOra, "ora", ".ora", {"openraster", nullptr, nullptr}},
};

// Lowercases ASCII only and does not depend on the C locale; every other byte, including UTF-8,
// passes through unchanged.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Clears the object first, so a failure or an empty input leaves no keys behind. Null and "" mean
// no options and succeed; any JSON value other than an object, such as an array or a number,
// fails.
bool ParseObject(const char* json, picojson::object* options) {
    options->clear();
    if (!json || !*json) return true;
    picojson::value v;
    const std::string error = picojson::parse(v, std::string(json));
    if (!error.empty() || !v.is<picojson::object>()) return false;
    *options = v.get<picojson::object>();
    return true;
}

// A whole number within [low, high] under `key`, when present.
bool ReadWhole(const picojson::object& o, const char* key, double low, double high, int* value) {
    // An absent key succeeds and leaves *value at its default. A present key must be a number that
    // is whole and in range, so "Quality": 90 passes while 90.5 or 0 fails.
    const auto it = o.find(key);
    if (it == o.end()) return true;
    if (!it->second.is<double>()) return false;
    const double v = it->second.get<double>();
    // NaN fails here because it differs from its own floor. The range test runs before the cast,
    // so the conversion to int never sees a value that int cannot hold.
    if (v != std::floor(v) || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// Works like ReadWhole: an absent key succeeds without touching *value, while null or any value
// that is not a boolean fails.
bool ReadBool(const picojson::object& o, const char* key, bool* value) {
    const auto it = o.find(key);
    if (it == o.end()) return true;
    if (!it->second.is<bool>()) return false;
    *value = it->second.get<bool>();
    return true;
}

// --- Loading -----------------------------------------------------------------

std::uint64_t BudgetLeft(const Factory& factory) {
    // Saturates at zero when the factory already holds more bitmap bytes than its budget, so the
    // unsigned subtraction cannot wrap around.
    return factory.bitmap_bytes() >= factory.memory_budget() ? 0 : factory.memory_budget() - factory.bitmap_bytes();
}

// A frame time of `ms` milliseconds in the seconds form, as a reduced
// fraction (100 ms: 1/10 s).
void SetDelay(AniFrame* frame, int ms) {
    // Reduces by the gcd: 30 ms gives a gcd of 10 and a time of 3/100 s, and 0 ms gives a gcd of
    // 1000 and a time of 0/1.
    const int divisor = std::gcd(ms, 1000);
    frame->SetSecondsTime(ms / divisor, 1000 / divisor);
}

// Moves the page's bytes into a new bitmap of the decoded size, in RGBA32 when the pages carry
// alpha and RGB24 otherwise, so the page buffer must already be in that layout. When the factory
// returns null, the pixels stay in the page.
Bitmap* BitmapOfPage(Factory& factory, const DecodedPages& pages, std::vector<std::uint8_t>* pixels) {
    Bitmap* bitmap =
        factory.MakeBitmap(pages.width, pages.height, pages.has_alpha ? PixelFormat::kRgba32 : PixelFormat::kRgb24);
    if (bitmap) bitmap->data() = std::move(*pixels);
    return bitmap;
}

Picture* PictureOfPages(Factory& factory, DecodedPages* pages) {
    // A single page becomes a still picture. More pages become an animation with one frame per
    // page, each timed from delays_ms at the same index, so delays_ms needs at least as many
    // entries as there are pages. Any bitmap or frame that fails makes the whole load give null.
    if (pages->pages.size() == 1) {
        Bitmap* bitmap = BitmapOfPage(factory, *pages, &pages->pages[0]);
        return bitmap ? factory.NewSinglePicture(bitmap) : nullptr;
    }
    Picture* picture = factory.NewAnimationPicture(pages->width, pages->height);
    if (!picture) return nullptr;
    for (std::size_t i = 0; i < pages->pages.size(); ++i) {
        Bitmap* bitmap = BitmapOfPage(factory, *pages, &pages->pages[i]);
        AniFrame* frame = bitmap ? picture->AppendFrame(bitmap) : nullptr;
        if (!frame) return nullptr;
        SetDelay(frame, pages->delays_ms[i]);
    }
    // Makes the first frame current once all the frames exist.
    picture->SetCurrentFrame(0);
    return picture;
}

// Wraps the decoded image in a still picture, keeping index colour whenever the decoder kept it.
Picture* SinglePictureOf(Factory& factory, PngImage* decoded) {
    Bitmap* bitmap = NewBitmapFromDecoded(factory, decoded);
    return bitmap ? factory.NewSinglePicture(bitmap) : nullptr;
}

// JPEG, TIFF, WebP and GIF: several pages make an animation.
Picture* LoadThroughVips(Factory& factory, const std::string& path, FileFormat format, const LoadOptions& options) {
    // JPEG is always taken as one page without counting. For the other formats, a count below one
    // means the file could not be read.
    const int pages = format == FileFormat::kJpeg ? 1 : CountPages(path, format);
    if (pages < 1) return nullptr;
    // A still GIF loaded with IndexColor keeps its palette through the indexed reader. If that
    // reader fails, the file falls back to the direct-colour decoding below; animated GIFs are
    // always decoded in direct colour.
    if (pages == 1 && format == FileFormat::kGif && options.keep_index) {
        PngImage indexed;
        if (ReadGifIndexed(path, &indexed)) return SinglePictureOf(factory, &indexed);
    }
    DecodedPages decoded;
    // Only files with several pages are decoded as animations. The memory the factory may still
    // allocate is passed to the decoder as its limit.
    if (!DecodePages(path, format, pages > 1, BudgetLeft(factory), &decoded)) return nullptr;
    return PictureOfPages(factory, &decoded);
}

// --- Saving ------------------------------------------------------------------

bool WantAlpha(SaveOptions::Alpha option, bool transparent) {
    // An explicit Alpha option wins. kAuto keeps alpha only when the caller found a pixel or
    // palette entry that is not opaque.
    switch (option) {
        case SaveOptions::Alpha::kOn: return true;
        case SaveOptions::Alpha::kOff: return false;
        case SaveOptions::Alpha::kAuto: break;
    }
    return transparent;
}

// The frame's display time in milliseconds, as the engine's AniFrame.Time
// computes it, limited to what GIF can hold (65535 hundredths).
int DelayMs(const AniFrame& frame) {
    // time_type 0 reads seconds as a fraction, and time_type 1 reads frames per second and inverts
    // them. For example, 1/10 s gives 100 ms and 25/1 fps gives 40 ms; any other type, or a zero
    // divisor, gives 0.
    double ms = 0;
    if (frame.time_type() == 0 && frame.sec_denominator() != 0) {
        ms = 1000.0 * frame.sec_numerator() / frame.sec_denominator();
    } else if (frame.time_type() == 1 && frame.fps_numerator() != 0) {
        ms = 1000.0 * frame.fps_denominator() / frame.fps_numerator();
    }
    // Negative and NaN results also give 0. The cap of 655350 ms equals 65535 hundredths, and
    // lround gives the nearest whole millisecond.
    if (!(ms > 0)) return 0;
    return static_cast<int>(std::lround(std::min(ms, 655350.0)));
}

// An image ready for a writer: composited over the background when its
// alpha is not kept.
RgbaImage Prepared(RgbaImage image, bool alpha, const SaveOptions& options) {
    // Composites only when alpha is dropped and some pixel really is transparent. Otherwise the
    // pixels are returned untouched and only the has_alpha flag changes.
    if (!alpha && image.AnyTransparent()) return OverBackground(image, options.background);
    image.has_alpha = alpha;
    return image;
}

// Every frame of an animation as an animated file (TIFF: pages).
bool SaveAnimation(const Picture& picture, FileFormat format, const SaveOptions& options, const std::string& path) {
    // Flattens every frame before deciding on alpha, so in kAuto a single frame with one
    // transparent pixel keeps alpha for the whole file. An empty flattened frame fails the save
    // before anything is encoded.
    const std::vector<AniFrame*>& frames = picture.frames();
    std::vector<RgbaImage> images;
    std::vector<int> delays;
    bool transparent = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        images.push_back(FlattenPicture(picture, static_cast<int>(i)));
        if (images.back().empty()) return false;
        transparent = transparent || images.back().AnyTransparent();
        delays.push_back(DelayMs(*frames[i]));
    }
    const bool alpha = WantAlpha(options.alpha, transparent) && format != FileFormat::kJpeg;
    // Each view points into an element of images, and images is not resized after this point, so
    // the pointers stay valid until EncodeFrames returns. Every view uses 4 bytes a pixel,
    // matching RgbaImage rows.
    std::vector<PixelView> views;
    for (RgbaImage& image : images) {
        image = Prepared(std::move(image), alpha, options);
        views.push_back(PixelView{image.pixels.data(), image.width, image.height, 4});
    }
    return EncodeFrames(views, delays, alpha, format, options, path);
}

// An index-colour bitmap as a palette PNG; without alpha the palette is
// composited over the background.
bool SavePalettePng(const Bitmap& bitmap, const SaveOptions& options, const std::string& path) {
    // Checks the palette entries rather than the pixels for transparency, so in kAuto an unused
    // translucent entry still turns alpha on. Without alpha, each entry is blended over the
    // background and stored opaque, while the pixel indices are copied unchanged.
    PngImage indexed;
    indexed.width = bitmap.width();
    indexed.height = bitmap.height();
    indexed.indexed = true;
    indexed.palette_count = bitmap.palette_count();
    bool transparent = false;
    for (int i = 0; i < indexed.palette_count; ++i) transparent = transparent || bitmap.PaletteColor(i).a != 255;
    indexed.has_alpha = WantAlpha(options.alpha, transparent);
    for (int i = 0; i < indexed.palette_count; ++i) {
        Rgba c = bitmap.PaletteColor(i);
        if (!indexed.has_alpha) c = BlendOver(options.background, c, 100);
        // The palette holds RGBA quadruples, with entry i starting at byte 4 x i.
        std::uint8_t* e = indexed.palette.data() + static_cast<std::size_t>(i) * 4;
        e[0] = c.r;
        e[1] = c.g;
        e[2] = c.b;
        e[3] = indexed.has_alpha ? c.a : 255;
    }
    indexed.pixels = bitmap.data();
    return WritePalettePngFile(path, indexed, options.compression);
}

// A still picture: the flattened picture (or the chosen frame).
bool SaveStill(const Picture& picture, FileFormat format, const SaveOptions& options, const std::string& path) {
    // Has two direct routes for a single bitmap: index colour to PNG keeps its palette, and direct
    // colour to any format other than PNG is encoded straight from the bitmap's own buffer.
    // Everything else is flattened to RGBA first, including index colour going to other formats
    // and any animation.
    const Bitmap* single = picture.type() == PictureType::kSingle ? picture.bitmap() : nullptr;
    if (single && single->is_index() && format == FileFormat::kPng) return SavePalettePng(*single, options, path);
    if (single && !single->is_index() && format != FileFormat::kPng) {
        // A direct-colour bitmap goes to the image library as it is stored,
        // without a copy, unless its alpha has to be composited away.
        bool transparent = false;
        if (single->has_alpha()) {
            const std::vector<std::uint8_t>& data = single->data();
            // The alpha byte sits at offset 3 of every 4-byte pixel, and the scan stops at the
            // first one below 255. An RGB24 bitmap counts as opaque.
            for (std::size_t i = 3; i < data.size() && !transparent; i += 4) transparent = data[i] != 255;
        }
        const bool alpha = WantAlpha(options.alpha, transparent) && format != FileFormat::kJpeg;
        // When alpha is kept, or nothing would need compositing, the stored bytes are written as
        // they are. A translucent bitmap that loses its alpha, for example one saved to JPEG or
        // with Alpha false, falls through to flattening and compositing.
        if (alpha || !transparent) {
            const PixelView view{single->data().data(), single->width(), single->height(), single->has_alpha() ? 4 : 3};
            return EncodeFrames({view}, {}, alpha, format, options, path);
        }
    }
    // options.frame is passed to the flattening as the frame to take; an empty result fails the
    // save.
    RgbaImage image = FlattenPicture(picture, options.frame);
    if (image.empty()) return false;
    const bool alpha = WantAlpha(options.alpha, image.AnyTransparent()) && format != FileFormat::kJpeg;
    image = Prepared(std::move(image), alpha, options);
    // PNG gets the flattened RGBA through libpng. Every other format gets it through EncodeFrames
    // as one 4-byte frame with no delays.
    if (format == FileFormat::kPng) return WritePngFile(path, image, alpha, options.compression);
    return EncodeFrames({PixelView{image.pixels.data(), image.width, image.height, 4}}, {}, alpha, format, options,
                        path);
}

}  // namespace

// Searches the table in order; a format without a row, such as kUnknown, gives "".
const char* FileFormatName(FileFormat format) {
    for (const FormatNames& f : kFormats) {
        if (f.format == format) return f.name;
    }
    return "";
}

const char* FileFormatExtension(FileFormat format) {
    for (const FormatNames& f : kFormats) {
        if (f.format == format) return f.extension;
    }
    return "";
}

FileFormat FileFormatFromName(const std::string& name) {
    // Removes one leading dot before lowercasing, so ".JPG", "jpg" and "JPEG" all give kJpeg,
    // while "" and a lone "." give kUnknown.
    const std::string bare = Lower(!name.empty() && name[0] == '.' ? name.substr(1) : name);
    if (bare.empty()) return FileFormat::kUnknown;
    for (const FormatNames& f : kFormats) {
        // f.extension + 1 skips the table's dot, so "png" matches ".png" and "tif" matches through
        // both the extension and the alias.
        if (bare == f.name || bare == f.extension + 1) return f.format;
        for (const char* alias : f.aliases) {
            if (alias && bare == alias) return f.format;
        }
    }
    return FileFormat::kUnknown;
}

FileFormat FileFormatFromExtension(const std::string& path) {
    // Only the text after the last '/' counts. "dir.d/file" has its dot before the slash and a
    // trailing "file." has an empty extension, so both give kUnknown; a backslash is not treated
    // as a separator.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) {
        return FileFormat::kUnknown;
    }
    const std::string extension = Lower(path.substr(dot + 1));
    // Only real extensions, not the long names ("x.openraster" is no file name).
    if (extension == "openraster") return FileFormat::kUnknown;
    return FileFormatFromName(extension);
}

FileFormat SniffFileFormat(const std::string& path) {
    // The stream closes itself on every return. Twelve bytes cover the longest check, the WebP tag
    // at offset 8, and a short file simply fails every check that needs more bytes than were read.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return FileFormat::kUnknown;
    unsigned char head[12] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    // True only when the bytes read cover the whole magic string at offset `at` and match it.
    const auto starts = [&](const char* magic, std::size_t n, std::size_t at = 0) {
        return got >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return FileFormat::kPng;
    if (starts("\xff\xd8\xff", 3)) return FileFormat::kJpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return FileFormat::kGif;
    // NOLINTNEXTLINE(bugprone-string-literal-with-embedded-nul): each length is given.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return FileFormat::kTiff;
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return FileFormat::kWebp;
    // A ZIP header alone does not prove the format. The stream is closed first, IsOraFile then
    // examines the archive by path, and any other ZIP gives kUnknown.
    if (starts("PK\x03\x04", 4)) {
        file.reset();
        if (IsOraFile(path)) return FileFormat::kOra;
    }
    return FileFormat::kUnknown;
}

// Resets to the defaults before parsing, so the options are defined even on failure; "IndexColor"
// is the only load key that is read.
bool ParseLoadOptions(const char* json, LoadOptions* options) {
    *options = LoadOptions{};
    picojson::object o;
    return ParseObject(json, &o) && ReadBool(o, "IndexColor", &options->keep_index);
}

bool ParseSaveOptions(const char* json, SaveOptions* options) {
    *options = SaveOptions{};
    picojson::object o;
    if (!ParseObject(json, &o)) return false;
    if (const auto it = o.find("Format"); it != o.end() && !it->second.is<picojson::null>()) {
        if (!it->second.is<std::string>()) return false;
        options->format = FileFormatFromName(it->second.get<std::string>());
        if (options->format == FileFormat::kUnknown) return false;
    }
    if (const auto it = o.find("Alpha"); it != o.end() && !it->second.is<picojson::null>()) {
        if (!it->second.is<bool>()) return false;
        options->alpha = it->second.get<bool>() ? SaveOptions::Alpha::kOn : SaveOptions::Alpha::kOff;
    }
    // Each channel must be a number in 0..255, and NaN fails the test below. Fractions are rounded
    // by ClampChannel, so 127.5 becomes 128, and the colour is always opaque.
    if (const auto it = o.find("Background"); it != o.end()) {
        if (!it->second.is<picojson::array>()) return false;
        const picojson::array& a = it->second.get<picojson::array>();
        if (a.size() != 3) return false;
        std::uint8_t c[3];
        for (std::size_t i = 0; i < 3; ++i) {
            if (!a[i].is<double>()) return false;
            const double v = a[i].get<double>();
            if (!(v >= 0 && v <= 255)) return false;
            c[i] = ClampChannel(v);
        }
        options->background = Rgba{c[0], c[1], c[2], 255};
    }
    if (const auto it = o.find("TiffCompression"); it != o.end()) {
        if (!it->second.is<std::string>()) return false;
        // Compression names match in any case. An unknown name fails rather than falling back to
        // LZW.
        const std::string name = Lower(it->second.get<std::string>());
        using C = SaveOptions::TiffCompression;
        const struct {
            const char* name;
            C value;
        } kinds[] = {{"none", C::kNone}, {"lzw", C::kLzw}, {"deflate", C::kDeflate}, {"jpeg", C::kJpeg}};
        const auto found =
            std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return name == k.name; });
        if (found == std::end(kinds)) return false;
        options->tiff_compression = found->value;
    }
    // Compression must be in -1..9, Quality in 1..100, Loop in 0..65535 and Frame at least -1. A
    // wrong type fails just as a value out of range does.
    return ReadWhole(o, "Compression", -1, 9, &options->compression) &&
           ReadWhole(o, "Quality", 1, 100, &options->quality) && ReadBool(o, "Lossless", &options->lossless) &&
           ReadWhole(o, "Loop", 0, 65535, &options->loop) && ReadWhole(o, "Frame", -1, 1e9, &options->frame);
}

FileFormat SaveFormatFor(const std::string& path, const SaveOptions& options) {
    // An explicit Format wins. Otherwise an unknown or missing extension writes PNG, so "out.bmp"
    // becomes a PNG file under that name.
    if (options.format != FileFormat::kUnknown) return options.format;
    const FileFormat format = FileFormatFromExtension(path);
    return format == FileFormat::kUnknown ? FileFormat::kPng : format;
}

Bitmap* NewBitmapFromDecoded(Factory& factory, PngImage* decoded) {
    // Index colour keeps its palette: the bitmap's alpha flag follows the decoded alpha state,
    // each RGBA quadruple is copied, and the index bytes are moved in. Direct colour moves its
    // pixels into an RgbaImage for NewBitmapFromRgba.
    if (decoded->indexed) {
        Bitmap* bitmap =
            factory.MakeBitmap(decoded->width, decoded->height, PixelFormat::kIndex8, decoded->palette_count);
        if (!bitmap) return nullptr;
        bitmap->ChangeAlpha(decoded->has_alpha);
        for (int i = 0; i < decoded->palette_count; ++i) {
            const std::uint8_t* e = decoded->palette.data() + static_cast<std::size_t>(i) * 4;
            bitmap->SetPaletteColor(i, Rgba{e[0], e[1], e[2], e[3]});
        }
        bitmap->data() = std::move(decoded->pixels);
        return bitmap;
    }
    RgbaImage rgba;
    rgba.width = decoded->width;
    rgba.height = decoded->height;
    rgba.has_alpha = decoded->has_alpha;
    rgba.pixels = std::move(decoded->pixels);
    return factory.NewBitmapFromRgba(rgba);
}

Picture* LoadPictureFile(Factory& factory, const char* path, const char* options) {
    LoadOptions opts;
    // A null or empty path, or bad options, fail before any file is opened.
    if (!path || !*path || !ParseLoadOptions(options, &opts)) return nullptr;
    try {
        // The format comes from the content alone, so a PNG named .jpg still loads as PNG.
        const FileFormat format = SniffFileFormat(path);
        switch (format) {
            case FileFormat::kPng: {
                PngImage png;
                return ReadPngFile(path, opts.keep_index, &png) ? SinglePictureOf(factory, &png) : nullptr;
            }
            case FileFormat::kOra: return ReadOraFile(factory, path, opts);
            case FileFormat::kJpeg:
            case FileFormat::kTiff:
            case FileFormat::kWebp:
            case FileFormat::kGif: return LoadThroughVips(factory, path, format, opts);
            case FileFormat::kUnknown: break;
        }
    } catch (const std::bad_alloc&) {}
    return nullptr;
}

bool SavePictureFile(const Picture& picture, const char* path, const char* options) {
    SaveOptions opts;
    if (!path || !*path || !ParseSaveOptions(options, &opts)) return false;
    try {
        const FileFormat format = SaveFormatFor(path, opts);
        // OpenRaster keeps the layers and goes to its own writer before any flattening.
        if (format == FileFormat::kOra) return WriteOraFile(picture, path, opts);
        // Only GIF, WebP and TIFF receive several frames, and only when no Frame is chosen and
        // there is more than one frame. A one-frame animation, or a chosen frame, is saved as a
        // still.
        const bool animated =
            picture.type() == PictureType::kAnimation && picture.frames().size() > 1 && opts.frame < 0 &&
            (format == FileFormat::kGif || format == FileFormat::kWebp || format == FileFormat::kTiff);
        if (animated) return SaveAnimation(picture, format, opts, path);
        return SaveStill(picture, format, opts, path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string ImageLibraryVersions() {
    // Joins the four library texts in a fixed order, separated by commas.
    return VipsVersionText() + ", " + LibpngVersionText() + ", " + GiflibVersionText() + ", " + OraLibraryVersions();
}

}  // namespace qfhost
