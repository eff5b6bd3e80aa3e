/*
 * Holds the invert scripts timed by the benchmark cases, builds the JSON request that every
 * execution carries, and runs scripts through the library's C interface. PictureContext creates a
 * library context over its own host factory and a gradient bitmap, sets version 8 once in its
 * constructor, then reuses one request for each Run. ResidentBytes reads the process's resident
 * memory for the memory checks.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <picojson.h>

namespace qfjs_bench {

// Four host calls per pixel (three reads and a set), which is 4,000,000 calls for a 1000 x 1000
// bitmap.
const char* const kV8InvertScript = R"(
var bmp = SourcePicture.Bitmap;
var w = bmp.Width, h = bmp.Height;
for (var y = 0; y < h; y++) {
  for (var x = 0; x < w; x++) {
    bmp.SetPixel(x, y, 255 - bmp.GetPixelR(x, y), 255 - bmp.GetPixelG(x, y), 255 - bmp.GetPixelB(x, y));
  }
}
)";

// One GetPixel call per pixel, then three accessor reads and three writes on the returned object.
const char* const kColorObjectInvertScript = R"(
var bmp = SourcePicture.Bitmap;
var w = bmp.Width, h = bmp.Height;
for (var y = 0; y < h; y++) {
  for (var x = 0; x < w; x++) {
    var c = bmp.GetPixel(x, y);
    c.R = 255 - c.R; c.G = 255 - c.G; c.B = 255 - c.B;
  }
}
)";

// PixelAt returns an object per pixel whose r, g and b accessors read and write bytes in place.
const char* const kV7InvertScript = R"(
var layer = Image.CreateOutLayer(0, 1000, 1000);
var w = layer.Width, h = layer.Height;
for (var y = 0; y < h; y++) {
  for (var x = 0; x < w; x++) {
    var p = layer.PixelAt(x, y);
    p.r = 255 - p.r; p.g = 255 - p.g; p.b = 255 - p.b;
  }
}
)";

// A new zeroed array of 3,000,000 bytes is made each run; no host object is touched.
const char* const kTypedArrayInvertScript = R"(
var data = new Uint8Array(1000 * 1000 * 3);
for (var i = 0; i < data.length; i++) data[i] = 255 - data[i];
)";

// A stride of 4 skips every fourth byte, so 4,000,000 bytes take 1,000,000 loop passes with three
// writes each.
const char* const kTypedArrayInvertInFunctionScript = R"(
function invert(d) {
  for (var i = 0; i < d.length; i += 4) {
    d[i] = 255 - d[i]; d[i + 1] = 255 - d[i + 1]; d[i + 2] = 255 - d[i + 2];
  }
}
invert(new Uint8ClampedArray(1000 * 1000 * 4));
)";

// GetImageData and PutImageData exist only in the library, so no bare-engine case runs this
// script.
const char* const kV8BulkInvertInFunctionScript = R"(
function invert(bmp) {
  var img = bmp.GetImageData();
  var d = img.data;
  for (var i = 0; i < d.length; i += 4) {
    d[i] = 255 - d[i]; d[i + 1] = 255 - d[i + 1]; d[i + 2] = 255 - d[i + 2];
  }
  bmp.PutImageData(img);
}
invert(SourcePicture.Bitmap);
)";

const char* const kV8InvertInFunctionScript = R"(
function invert(bmp) {
  var w = bmp.Width, h = bmp.Height;
  for (var y = 0; y < h; y++) {
    for (var x = 0; x < w; x++) {
      bmp.SetPixel(x, y, 255 - bmp.GetPixelR(x, y), 255 - bmp.GetPixelG(x, y), 255 - bmp.GetPixelB(x, y));
    }
  }
}
invert(SourcePicture.Bitmap);
)";

const char* const kV8BulkInvertScript = R"(
var bmp = SourcePicture.Bitmap;
var img = bmp.GetImageData();
var d = img.data;
for (var i = 0; i < d.length; i += 4) {
  d[i] = 255 - d[i]; d[i + 1] = 255 - d[i + 1]; d[i + 2] = 255 - d[i + 2];
}
bmp.PutImageData(img);
)";

const char* const kV7BulkInvertScript = R"(
var layer = Image.CreateOutLayer(0, 1000, 1000);
var img = layer.GetImageData();
var d = img.data;
for (var i = 0; i < d.length; i += 4) {
  d[i] = 255 - d[i]; d[i + 1] = 255 - d[i + 1]; d[i + 2] = 255 - d[i + 2];
}
layer.PutImageData(img);
)";

// Each callback key is first set to "0", and ShowMessage is then replaced only when a pointer is
// given. Pointers travel as the strings made by qfhost::PointerString.
std::string MakeRequest(const void* source, const void* target, const void* showMessage) {
    picojson::object color;
    for (const char* c : {"R", "G", "B", "A", "I"}) color[c] = picojson::value(0.0);
    picojson::object request;
    request["FileName"] = picojson::value("bench.png");
    request["HostData"] = picojson::value("0");
    request["SourcePicture"] = picojson::value(picojson::object{});
    request["SourcePicturePtr"] = picojson::value(qfhost::PointerString(source));
    request["TargetPicturePtr"] = picojson::value(qfhost::PointerString(target));
    request["SelColor"] = picojson::value(color);
    for (const char* key : {"ProgressProc", "ShowMessage", "SetStatus", "GetV7Bitmap", "GetV7LayerData", "Document"}) {
        request[key] = picojson::value("0");
    }
    if (showMessage) request["ShowMessage"] = picojson::value(qfhost::PointerString(showMessage));
    return picojson::value(request).serialize();
}

bool RunIn(QFJS_HANDLE handle, const std::string& script, const std::string& request) {
    char* result = nullptr;
    const int status = QFJS_FilterExecute(handle, script.c_str(), request.c_str(), &result);
    // Success needs status 0, a non-null result and the exact text "ScriptResult":0 in it; this is
    // a plain substring search, so a space after the colon would not match.
    bool ok = status == 0 && result && std::string(result).find("\"ScriptResult\":0") != std::string::npos;
    if (!ok) std::fprintf(stderr, "bench script failed: status %d %s\n", status, result ? result : "");
    QFJS_MemFree(result);
    return ok;
}

// The gradient wraps at 256 through the byte casts: pixel (300, 10) gets R 44, G 10, B 54.
PictureContext::PictureContext(bool hostMemory) {
    bitmap_ = factory_.MakeBitmap(kSide, kSide, qfhost::PixelFormat::kRgb24);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            bitmap_->SetPixelColor(x, y, qfhost::Rgba{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y), 255});
        }
    }
    qfhost::Picture* picture = factory_.NewSinglePicture(bitmap_);
    factory_.set_free_on_release(false);
    handle_ = QFJS_FilterCreateContext(&factory_);
    // The same picture is passed as both source and target.
    request_ = MakeRequest(picture, picture);
    if (hostMemory) {
        picojson::value request;
        picojson::parse(request, request_);
        // The request is parsed and serialized again to add the BitmapPixels entry, which carries
        // the address of qfhost::OfferBitmapPixels.
        request.get<picojson::object>()["BitmapPixels"] =
            picojson::value(qfhost::PointerString(reinterpret_cast<const void*>(&qfhost::OfferBitmapPixels)));
        request_ = request.serialize();
    }
    // This result is not checked; every later Run reuses request_ unchanged.
    RunIn(handle_, "SetVersion(8)", request_);
}

PictureContext::~PictureContext() {
    QFJS_FilterDestroyContext(handle_);
}

bool PictureContext::Run(const std::string& script) {
    return RunIn(handle_, script, request_);
}

// The second field of statm is the resident page count. If the file cannot be read, resident stays
// 0 and the result is 0.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace qfjs_bench
