// Picture files: the factory's LoadPicture and SavePicture for every format
// the reference host knows.
//
// | Format    | Read as                                  | Written from               | Through  |
// |-----------|------------------------------------------|----------------------------|----------|
// | PNG       | "SINGLE"; palette files stay index colour | flattened; index colour as a palette PNG | libpng |
// | JPEG      | "SINGLE"                                 | flattened, over Background | libvips  |
// | TIFF      | "SINGLE"; several pages: "ANIMATION"     | flattened; an animation as pages | libvips |
// | WebP      | "SINGLE"; animated: "ANIMATION"          | flattened; an animation animated | libvips |
// | GIF       | "SINGLE" (index colour); animated: "ANIMATION" | flattened; an animation animated | giflib, libvips |
// | OpenRaster| "LAYER" with folders, names, positions, opacity, visibility | layers as they are | libzip, pugixml,
// libpng |
//
// Files are recognised by their content, never by their name. A file is
// written in the format of its path's extension (.png, .jpg/.jpeg, .tif/
// .tiff, .webp, .gif, .ora, any case), or the "Format" save option; any
// other extension writes PNG. Every file is written beside its target and
// renamed over it, so a failure leaves no partial file and keeps an
// existing one. Pixels are 8 bits a channel inside the host: 16-bit files
// are read rounded to 8 bits.
//
// Load options (JSON object or ""):
//   {"IndexColor": true}   false reads palette PNG and GIF files as direct
//                          colour
// Save options (JSON object or ""):
//   {"Format": null}       "png", "jpeg", "tiff", "webp", "gif", "ora"
//                          (also "jpg", "tif"): overrides the extension
//   {"Alpha": null}        true forces alpha, false drops it (pixels that
//                          are not opaque are composited over
//                          "Background"); absent or null: alpha when some
//                          pixel is not fully opaque. JPEG has no alpha.
//   {"Background": [255, 255, 255]}  three numbers 0..255
//   {"Compression": -1}    PNG: zlib level 0..9, -1 for libpng's default
//   {"Quality": 90}        JPEG and lossy WebP: 1..100
//   {"Lossless": false}    WebP: lossless
//   {"TiffCompression": "lzw"}  "none", "lzw", "deflate" or "jpeg"
//   {"Loop": 0}            animated GIF and WebP: how often the animation
//                          plays, 0 for ever (0..65535)
//   {"Frame": -1}          single-image formats: the frame of an animation
//                          that is written, -1 the current one
// Unknown keys are ignored; options that are not a JSON object, or a known
// key of the wrong type or range, make the call fail.
//
// Failures give null / false and print nothing: no such file, a format the
// host does not read, a damaged or truncated file, a size beyond the limits
// of pixel.h or the factory's memory budget, a path that cannot be written.
#ifndef QFHOST_PICTURE_FILES_H
#define QFHOST_PICTURE_FILES_H

#include <string>

#include "host/lib/pixel.h"

namespace qfhost {

class Bitmap;
class Factory;
class Picture;
struct PngImage;

enum class FileFormat { kUnknown, kPng, kJpeg, kTiff, kWebp, kGif, kOra };

// "png", "jpeg", "tiff", "webp", "gif", "ora"; "" for kUnknown.
const char* FileFormatName(FileFormat format);
// The extension written for the format (".png", ".jpg", ".tif", ...).
const char* FileFormatExtension(FileFormat format);
// A format name as users write it: the names above, "jpg", "jpe", "tif",
// "openraster", any case, with or without a leading dot; kUnknown otherwise.
FileFormat FileFormatFromName(const std::string& name);
// The format a path's extension names; kUnknown for others and none.
FileFormat FileFormatFromExtension(const std::string& path);
// The format of a file's content; kUnknown when it is none the host reads
// (or cannot be opened).
FileFormat SniffFileFormat(const std::string& path);

struct LoadOptions {
    bool keep_index = true;
};

struct SaveOptions {
    enum class Alpha { kAuto, kOn, kOff };
    FileFormat format = FileFormat::kUnknown;  // kUnknown: from the extension
    Alpha alpha = Alpha::kAuto;
    Rgba background{255, 255, 255, 255};
    int compression = -1;
    int quality = 90;
    bool lossless = false;
    enum class TiffCompression { kNone, kLzw, kDeflate, kJpeg };
    TiffCompression tiff_compression = TiffCompression::kLzw;
    int loop = 0;
    int frame = -1;
};

// Null or "" gives the defaults.
bool ParseLoadOptions(const char* json, LoadOptions* options);
bool ParseSaveOptions(const char* json, SaveOptions* options);

// The format SavePicture writes for `path` with `options`.
FileFormat SaveFormatFor(const std::string& path, const SaveOptions& options);

// The factory's LoadPicture / SavePicture.
Picture* LoadPictureFile(Factory& factory, const char* path, const char* options);
bool SavePictureFile(const Picture& picture, const char* path, const char* options);

// A bitmap of the factory holding a decoded image (its pixels are moved
// out): index colour with its palette, else RGBA32 or RGB24 as it has
// alpha. Null when the factory refuses the size or memory runs out.
Bitmap* NewBitmapFromDecoded(Factory& factory, PngImage* decoded);

// Versions of the libraries behind the files, for --version texts.
std::string ImageLibraryVersions();

}  // namespace qfhost

#endif
