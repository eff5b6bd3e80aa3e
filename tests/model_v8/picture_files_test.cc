// LoadPicture and SavePicture: argument rules, options texts, a new picture
// over a saved bitmap at every call, and a round trip from a PNG file
// through layer and pixel edits back to a PNG that decodes as expected.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/model_v8/v8_fixture.h"

namespace qfjs_v8test {
namespace {

namespace fs = std::filesystem;
using qfhost::PixelFormat;
using qfhost::Rgba;

// Every test works in its own temporary directory and has a black 4x3 RGB single picture as
// SourcePicture.
class PictureFilesTest : public V8ModelTest {
protected:
    void SetUp() override {
        // The process id and the test name go into the directory name, so parallel runs and
        // different tests do not share files.
        dir_ = fs::temp_directory_path() / ("qfjs-v8-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        bitmap_ = NewBitmap(4, 3, PixelFormat::kRgb24);
        source_ = factory_.NewSinglePicture(bitmap_);
        SetSource(source_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload is used so that a failed cleanup neither throws nor fails the
        // test.
        fs::remove_all(dir_, ignored);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    // A 4x3 RGB picture file: pixel (x, y) is (10 x, 20 y, 100, 255).
    std::string WriteFixture(const std::string& name) {
        // The third argument is false for no alpha; Decode passes has_alpha in this same position.
        qfhost::RgbaImage image(4, 3, false);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // For example, pixel (3,0) is (30,0,100,255), and the 'loaded' probe reads back
                // its red value of 30.
                image.Set(x, y, Rgba{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(20 * y), 100, 255});
            }
        }
        const std::string path = File(name);
        // EXPECT is used instead of ASSERT, so a failed write is recorded but the path is still
        // returned to the caller.
        EXPECT_TRUE(qfhost::WritePngFile(path, image, false));
        return path;
    }

    // The file's pixels as RGBA.
    static qfhost::RgbaImage Decode(const std::string& path) {
        qfhost::PngImage png;
        qfhost::RgbaImage image;
        // On a read failure an empty image is returned, so the caller's size asserts fail as well.
        if (!qfhost::ReadPngFile(path, false, &png)) {
            ADD_FAILURE() << "cannot read " << path;
            return image;
        }
        image = qfhost::RgbaImage(png.width, png.height, png.has_alpha);
        for (int y = 0; y < png.height; ++y) {
            for (int x = 0; x < png.width; ++x) {
                // Pixels are read as four bytes each, row after row; for example (2,1) in a 4-wide
                // image starts at byte (1*4+2)*4 = 24.
                const std::uint8_t* p = &png.pixels[(static_cast<std::size_t>(y) * png.width + x) * 4];
                image.Set(x, y, Rgba{p[0], p[1], p[2], p[3]});
            }
        }
        return image;
    }

    fs::path dir_;
    qfhost::Bitmap* bitmap_ = nullptr;
    qfhost::Picture* source_ = nullptr;
};

TEST_F(PictureFilesTest, LoadPicturePassesPathAndOptionsText) {
    const std::string path = WriteFixture("in.png");
    // The paths are put into the script as JavaScript literals, and the same Js quoting appears in
    // the expected call texts.
    Run("const PATH = " + Js(path) + ", MISSING = " + Js(File("missing.png")) + ";\n" + R"JS(
      probe('none', () => LoadPicture());
      probe('path only', () => LoadPicture(PATH));
      probe('empty options', () => LoadPicture(PATH, {}));
      probe('options', () => LoadPicture(PATH, { IndexColor: false, note: [1, 'a/b'] }));
      probe('missing file', () => LoadPicture(MISSING));
      probe('relative path unchanged', () => LoadPicture('sub/../x.png'));
      const cyclic = []; cyclic.push(cyclic);
      probe('cyclic options', () => LoadPicture(PATH, cyclic));
      probe('null options', () => LoadPicture(PATH, null));
      probe('function options', () => LoadPicture(PATH, () => 1));
      probe('loaded', () => { const p = LoadPicture(PATH); return [p.Type, p.CanvasWidth, p.Bitmap.GetPixelR(3, 0)].join(); });
    )JS");
    const std::string quoted = Js(path);
    // With no path, null is returned before the host is asked.
    Check("none", "null", {});
    // Without an options argument the host gets an empty text, not "{}".
    Check("path only", "[Picture]", {"Factory.LoadPicture(" + quoted + ",\"\")"});
    Check("empty options", "[Picture]", {"Factory.LoadPicture(" + quoted + ",\"{}\")"});
    // The options object is passed on as compact JSON, with key order kept, so the expected text
    // has its quotes escaped twice.
    Check("options", "[Picture]",
          {"Factory.LoadPicture(" + quoted + ",\"{\\\"IndexColor\\\":false,\\\"note\\\":[1,\\\"a/b\\\"]}\")"});
    Check("missing file", "null", {"Factory.LoadPicture(" + Js(File("missing.png")) + ",\"\")"});
    // A relative path is passed on exactly as written, with no normalising.
    Check("relative path unchanged", "null", {"Factory.LoadPicture(\"sub/../x.png\",\"\")"});
    // Cyclic options throw while being serialised, before any host call; only the start of the
    // message is compared.
    EXPECT_EQ(Value("cyclic options").rfind("throws TypeError: Converting circular structure to JSON", 0), 0u)
        << Value("cyclic options");
    EXPECT_TRUE(CallsOf("cyclic options").empty());
    // Null options throw a TypeError instead of being serialised.
    Check("null options", "throws TypeError: Cannot convert undefined or null to object", {});
    // JSON.stringify gives no text for a function, so null is returned and the host is not called.
    Check("function options", "null", {});
    // The values are the type, the width 4, and the red value 30 = 10*3 at pixel (3,0) of the
    // fixture.
    EXPECT_EQ(Value("loaded"), "\"SINGLE,4,30\"");
}

// A bitmap is saved through a new host picture made over it (not a copy)
// at every call; a picture is saved as it is; anything else is refused.
TEST_F(PictureFilesTest, SavePictureArgumentsAndPictures) {
    Run("const OUT = " + Js(File("out.png")) + ", OUT2 = " + Js(File("out2.png")) + ";\n" + R"JS(
      const bmp = SourcePicture.Bitmap, layer = CreateFolderLayer();
      probe('none', () => SavePicture());
      probe('one', () => SavePicture(bmp));
      probe('layer', () => SavePicture(layer, OUT));
      probe('number', () => SavePicture(5, OUT));
      probe('named like a picture', () => SavePicture(new (function Picture() {})(), OUT));
      probe('null', () => SavePicture(null, OUT));
      probe('bitmap twice', () => SavePicture(bmp, OUT) && SavePicture(bmp, OUT2, 'ignored'.length ? {} : 0));
      probe('picture with options', () => SavePicture(SourcePicture, OUT, { Alpha: false }));
      probe('bad options for the host', () => SavePicture(SourcePicture, OUT, { Alpha: 'maybe' }));
      probe('unwritable path', () => SavePicture(SourcePicture, OUT + '/no/such/dir.png'));
    )JS");
    const std::string out = Js(File("out.png")), out2 = Js(File("out2.png"));
    // Each of these refusals returns false with no host call: a missing path, a layer, a number,
    // or a function object that is only named Picture.
    Check("none", "false", {});
    Check("one", "false", {});
    Check("layer", "false", {});
    Check("number", "false", {});
    Check("named like a picture", "false", {});
    // null throws while being converted, instead of returning false.
    Check("null", "throws TypeError: Cannot convert undefined or null to object", {});
    EXPECT_EQ(Value("bitmap twice"), "true");
    // Each save of a bitmap makes a new host picture over that bitmap (new1, then new2) before
    // saving it; 'ignored'.length is 7, which is truthy, so the second save gets "{}".
    EXPECT_EQ(
        NewCalls("bitmap twice", {bitmap_}),
        (Calls{"Factory.CreatePicture(" + L(bitmap_) + ")", "Factory.SavePicture(Picture#new1," + out + ",\"\")",
               "Factory.CreatePicture(" + L(bitmap_) + ")", "Factory.SavePicture(Picture#new2," + out2 + ",\"{}\")"}));
    // A picture argument is saved directly, with no CreatePicture call.
    Check("picture with options", "true",
          {"Factory.SavePicture(" + L(source_) + "," + out + ",\"{\\\"Alpha\\\":false}\")"});
    // Option values go through unchecked; the host refuses 'maybe' and false is returned.
    Check("bad options for the host", "false",
          {"Factory.SavePicture(" + L(source_) + "," + out + ",\"{\\\"Alpha\\\":\\\"maybe\\\"}\")"});
    Check("unwritable path", "false",
          {"Factory.SavePicture(" + L(source_) + "," + Js(File("out.png") + "/no/such/dir.png") + ",\"\")"});
    // The second bitmap save really wrote its file.
    EXPECT_TRUE(fs::exists(File("out2.png")));
}

// Every conversion of SavePicture happens before the host is asked for
// anything: a path or options object that throws leaves no new picture
// behind.
TEST_F(PictureFilesTest, SavePictureConvertsEverythingBeforeCallingTheHost) {
    // Every probe here fails during argument conversion, so no picture should be created and no
    // file written.
    Run("const OUT = " + Js(File("out.png")) + ";\n" + R"JS(
      const bmp = SourcePicture.Bitmap;
      const cyclic = {}; cyclic.self = cyclic;
      probe('throwing path', () => SavePicture(bmp, { toString() { throw 'path'; } }));
      probe('symbol path', () => SavePicture(bmp, Symbol('p')));
      probe('cyclic options', () => SavePicture(bmp, OUT, cyclic));
      probe('undefined options', () => SavePicture(bmp, OUT, undefined));
      probe('bigint options', () => SavePicture(SourcePicture, OUT, { n: 1n }));
      probe('options serialised to nothing', () => SavePicture(bmp, OUT, { toJSON() {} }));
    )JS");
    // The path is converted through toString, and the value it throws comes through unchanged,
    // before any host call.
    Check("throwing path", "throws \"path\"", {});
    Check("symbol path", "throws TypeError: Cannot convert a Symbol value to a string", {});
    EXPECT_EQ(Value("cyclic options").rfind("throws TypeError: Converting circular structure to JSON", 0), 0u)
        << Value("cyclic options");
    EXPECT_TRUE(CallsOf("cyclic options").empty());
    // An explicit undefined for options throws, whereas leaving the argument out gives an empty
    // text.
    Check("undefined options", "throws TypeError: Cannot convert undefined or null to object", {});
    Check("bigint options", "throws TypeError: Do not know how to serialize a BigInt", {});
    // A toJSON that returns nothing leaves no text, so false is returned without a call.
    Check("options serialised to nothing", "false", {});
    // out.png is missing, which shows that none of the probes reached the host's save.
    EXPECT_FALSE(fs::exists(File("out.png")));
}

// A script loads a picture file, turns it into a layer picture, edits
// pixels of its background, adds a partly transparent layer at an offset
// and a hidden one, and saves it; the file holds exactly the composed
// picture.
TEST_F(PictureFilesTest, RoundTripThroughLayersAndPixels) {
    const std::string in = WriteFixture("in.png");
    const std::string out = File("edited.png");
    Run("const IN = " + Js(in) + ", OUT = " + Js(out) + ";\n" + R"JS(
      const p = LoadPicture(IN);
      p.Type = 'layer';
      const background = p.GetLayer(0);
      background.Bitmap.SetPixel(0, 0, 0, 0, 255);
      const top = CreateBitmapLayer(2, 2);
      top.Bitmap.SetPixel(0, 0, 255, 255, 0, 255);
      top.X = 2;
      top.Y = 1;
      p.AddLayer(top);
      const hidden = CreateBitmapLayer(4, 3);
      hidden.Bitmap.SetPixel(1, 1, 255, 0, 255, 255);
      hidden.Hidden = true;
      p.AddLayer(hidden);
      probe('layers', () => p.LayerCount);
      probe('saved', () => SavePicture(p, OUT, { Alpha: false }));
    )JS");
    // The three layers are the background made by the type change, plus the top layer and the
    // hidden layer.
    EXPECT_EQ(Value("layers"), "3");
    ASSERT_EQ(Value("saved"), "true");
    const qfhost::RgbaImage image = Decode(out);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            Rgba expected{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(20 * y), 100, 255};
            // The five-argument SetPixel gives pure blue, and the file shows it with alpha 255.
            if (x == 0 && y == 0) expected = Rgba{0, 0, 255, 255};
            // The top layer sits at offset (2,1), so its pixel (0,0) lands on canvas (2,1); its
            // other pixels and the hidden layer's pixel at (1,1) leave the background showing.
            if (x == 2 && y == 1) expected = Rgba{255, 255, 0, 255};
            EXPECT_EQ(image.At(x, y), expected) << "pixel " << x << "," << y;
        }
    }
}

// Saving a bitmap writes that bitmap's current pixels.
TEST_F(PictureFilesTest, RoundTripOfASavedBitmap) {
    const std::string out = File("bitmap.png");
    Run("const OUT = " + Js(out) + ";\n" + R"JS(
      const b = CreateBitmap(3, 2, 32);
      b.SetPixel(0, 0, 1, 2, 3, 255);
      b.SetPixel(2, 1, 200, 100, 50, 128);
      probe('saved', () => SavePicture(b, OUT));
    )JS");
    ASSERT_EQ(Value("saved"), "true");
    const qfhost::RgbaImage image = Decode(out);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Both set pixels come back with their alpha, including the 128 at (2,1).
    EXPECT_EQ(image.At(0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(image.At(2, 1), (Rgba{200, 100, 50, 128}));
    // A pixel that was never set has alpha 0 in the saved file.
    EXPECT_EQ(image.At(1, 0).a, 0);
}

}  // namespace
}  // namespace qfjs_v8test
