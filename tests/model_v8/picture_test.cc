// The Picture class: type-guarded members and their host calls for each
// picture type, type words, the Bitmap member, and every method with its
// argument rules.
#include <string>

#include "tests/model_v8/v8_fixture.h"

namespace qfjs_v8test {
namespace {

using qfhost::PixelFormat;
using qfhost::Rgba;

// Builders for the three picture types; each one keeps pointers to its host objects so the checks
// can name them in the expected calls.
class PictureTest : public V8ModelTest {
protected:
    // A "SINGLE" picture over a black 6x4 RGB bitmap.
    qfhost::Picture* MakeSingle() {
        // The bitmap is kept so the duplicate test can read the source pixels on the host side.
        single_bitmap_ = NewBitmap(6, 4, PixelFormat::kRgb24);
        return factory_.NewSinglePicture(single_bitmap_);
    }
    // A "LAYER" picture 8x6: a bitmap layer "A", then a folder "F" holding
    // the bitmap layer "C".
    qfhost::Picture* MakeLayered() {
        qfhost::Picture* picture = factory_.NewLayerPicture(8, 6);
        layer_a_ = factory_.NewBitmapLayer("A", NewBitmap(8, 6, PixelFormat::kRgba32));
        folder_ = factory_.NewFolderLayer("F");
        child_ = factory_.NewBitmapLayer("C", NewBitmap(2, 2, PixelFormat::kRgba32));
        // EXPECT is used instead of ASSERT, because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(picture->AppendLayer(layer_a_));
        EXPECT_TRUE(picture->AppendLayer(folder_));
        EXPECT_TRUE(folder_->AppendChild(child_));
        return picture;
    }
    // An "ANIMATION" picture 8x6 with two frames.
    qfhost::Picture* MakeAnimation() {
        qfhost::Picture* picture = factory_.NewAnimationPicture(8, 6);
        // AppendFrame returns the new frame, or nullptr if it fails.
        EXPECT_NE(picture->AppendFrame(NewBitmap(8, 6, PixelFormat::kRgba32)), nullptr);
        EXPECT_NE(picture->AppendFrame(NewBitmap(8, 6, PixelFormat::kRgba32)), nullptr);
        return picture;
    }

    qfhost::Bitmap* single_bitmap_ = nullptr;
    qfhost::Layer* layer_a_ = nullptr;
    qfhost::Layer* folder_ = nullptr;
    qfhost::Layer* child_ = nullptr;
};

TEST_F(PictureTest, SinglePictureTypeGuards) {
    qfhost::Picture* p = MakeSingle();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('type', () => p.Type);
      probe('layer count', () => p.LayerCount);
      probe('frame count', () => p.AniFrameCount);
      probe('current layer', () => p.CurrentLayer);
      probe('current frame', () => p.CurrentAniFrame);
      probe('is single', () => p.IsSingle);
      probe('is layer', () => p.IsLayer);
      probe('is animation', () => p.IsAnimation);
      probe('write width', () => { p.CanvasWidth = 77; });
      probe('write height', () => { p.CanvasHeight = 77; });
      probe('width', () => p.CanvasWidth);
      probe('height', () => p.CanvasHeight);
      probe('pixel type', () => p.PixelType);
      probe('mipmap level', () => p.MipmapLevel);
    )JS");
    // Members that depend on the picture type read GetType first; on a single picture the layer
    // and frame members stop after that one call.
    const std::string type = At(p, "GetType()");
    Check("type", "\"SINGLE\"", {type});
    Check("layer count", "null", {type});
    Check("frame count", "null", {type});
    Check("current layer", "null", {type});
    Check("current frame", "null", {type});
    Check("is single", "true", {type});
    Check("is layer", "false", {type});
    Check("is animation", "false", {type});
    // For a single picture a canvas write makes two type reads and no setter call, so the size
    // stays 6x4, as the host state below confirms.
    Check("write width", "undefined", {type, type});
    Check("write height", "undefined", {type, type});
    // Reading the canvas size and the pixel type has no type guard, only the getter call.
    Check("width", "6", {At(p, "GetCanvasWidth()")});
    Check("height", "4", {At(p, "GetCanvasHeight()")});
    Check("pixel type", "\"RGB24\"", {At(p, "GetPixelType()")});
    Check("mipmap level", "2", {At(p, "GetMipmapLevel()")});
    EXPECT_EQ(p->canvas_width(), 6);
    EXPECT_EQ(p->canvas_height(), 4);
}

TEST_F(PictureTest, LayerPictureTypeGuardsAndCanvasWrites) {
    qfhost::Picture* p = MakeLayered();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('layer count', () => p.LayerCount);
      probe('current layer', () => p.CurrentLayer);
      probe('current layer name', () => p.CurrentLayer.Name);
      probe('frame count', () => p.AniFrameCount);
      probe('current frame', () => p.CurrentAniFrame);
      probe('write height', () => { p.CanvasHeight = 512.9; });
      probe('write width', () => { p.CanvasWidth = '20'; });
      probe('is layer', () => p.IsLayer);
    )JS");
    const std::string type = At(p, "GetType()");
    // On a layer picture the type check is followed by the real getter call.
    Check("layer count", "2", {type, At(p, "GetLayerCount()")});
    Check("current layer", "[Layer]", {type, At(p, "GetCurrentLayer()")});
    // The current layer is the folder "F", so its name is read from folder_.
    Check("current layer name", "\"F\"", {type, At(p, "GetCurrentLayer()"), At(folder_, "GetName()")});
    Check("frame count", "null", {type});
    Check("current frame", "null", {type});
    // 512.9 is truncated to 512 and '20' becomes 20; for a layer picture each write makes one type
    // read before the setter.
    Check("write height", "undefined", {type, At(p, "SetCanvasHeight(512)")});
    Check("write width", "undefined", {type, At(p, "SetCanvasWidth(20)")});
    Check("is layer", "true", {type});
    EXPECT_EQ(p->canvas_width(), 20);
    EXPECT_EQ(p->canvas_height(), 512);
}

TEST_F(PictureTest, AnimationPictureTypeGuardsAndCanvasWrites) {
    qfhost::Picture* p = MakeAnimation();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('write width', () => { p.CanvasWidth = 30; });
      probe('write height', () => { p.CanvasHeight = -0; });
      probe('frame count', () => p.AniFrameCount);
      probe('current frame', () => p.CurrentAniFrame);
      probe('layer count', () => p.LayerCount);
      probe('current layer', () => p.CurrentLayer);
      probe('is animation', () => p.IsAnimation);
    )JS");
    const std::string type = At(p, "GetType()");
    // For an animation each canvas write makes two type reads before the setter call.
    Check("write width", "undefined", {type, type, At(p, "SetCanvasWidth(30)")});
    // -0 reaches the host as 0.
    Check("write height", "undefined", {type, type, At(p, "SetCanvasHeight(0)")});
    Check("frame count", "2", {type, At(p, "GetAniFrameCount()")});
    Check("current frame", "[AniFrame]", {type, At(p, "GetCurrentAniFrame()")});
    Check("layer count", "null", {type});
    Check("current layer", "null", {type});
    Check("is animation", "true", {type});
    EXPECT_EQ(p->canvas_width(), 30);
}

// Type words reach the host with ASCII letters upper-cased and every other
// character unchanged; what the picture is afterwards is the host's answer.
TEST_F(PictureTest, TypeAssignmentsAreUpperCasedAsciiOnly) {
    qfhost::Picture* p = MakeSingle();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('animation', () => { p.Type = 'animation'; });
      probe('now animation', () => p.IsAnimation);
      probe('non-ASCII letter', () => { p.Type = 'layer\u00e4'; });
      probe('sharp s', () => { p.Type = 'stra\u00dfe'; });
      probe('number', () => { p.Type = 5; });
      probe('cut at NUL', () => { p.Type = 'sIngle\0layer'; });
      probe('type now', () => p.Type);
    )JS");
    // Lower-case letters are upper-cased before they reach the host.
    Check("animation", "undefined", {At(p, "SetType(\"ANIMATION\")")});
    Check("now animation", "true", {At(p, "GetType()")});
    // Only ASCII letters are upper-cased; the non-ASCII letter is passed on as it is.
    Check("non-ASCII letter", "undefined", {At(p, "SetType(\"LAYER\xc3\xa4\")")});
    // The sharp s is not turned into two letters; the literal is split so that the E that follows
    // is not read as part of the hex escape.
    Check("sharp s", "undefined",
          {At(p,
              "SetType(\"STRA\xc3\x9f"
              "E\")")});
    // The number 5 is sent as the text "5".
    Check("number", "undefined", {At(p, "SetType(\"5\")")});
    // Mixed case is upper-cased and the word ends at the NUL, so "SINGLE" is sent.
    Check("cut at NUL", "undefined", {At(p, "SetType(\"SINGLE\")")});
    // After all these assignments the host reports "SINGLE".
    Check("type now", "\"SINGLE\"", {At(p, "GetType()")});
}

TEST_F(PictureTest, BitmapMemberTakesOnlyBitmapWrappers) {
    qfhost::Picture* p = MakeSingle();
    qfhost::Bitmap* other = NewBitmap(3, 3, PixelFormat::kRgba32);
    SetSource(p);
    SetTarget(factory_.NewSinglePicture(other));
    Run(R"JS(
      const p = SourcePicture, other = ResultPicture.Bitmap;
      probe('read', () => p.Bitmap);
      probe('plain object', () => { p.Bitmap = {}; });
      probe('null', () => { p.Bitmap = null; });
      probe('picture', () => { p.Bitmap = ResultPicture; });
      probe('named like it', () => { p.Bitmap = new (function Bitmap() {})(); });
      probe('derived from a bitmap', () => { p.Bitmap = Object.create(other); });
      probe('bitmap', () => { p.Bitmap = other; });
      probe('width now', () => p.CanvasWidth);
    )JS");
    Check("read", "[Bitmap]", {At(p, "GetBitmap()")});
    // Only real Bitmap wrappers are accepted: null, a picture, a function merely named Bitmap, and
    // even an object whose prototype is a Bitmap are refused without a host call.
    for (const char* refused : {"plain object", "null", "picture", "named like it", "derived from a bitmap"}) {
        Check(refused, "undefined", {});
    }
    Check("bitmap", "undefined", {At(p, "SetBitmap(" + L(other) + ")")});
    // The canvas width now follows the new 3x3 bitmap.
    Check("width now", "3", {At(p, "GetCanvasWidth()")});
    EXPECT_EQ(p->bitmap(), other);
}

TEST_F(PictureTest, DuplicateStandsForTheHostsNewCopy) {
    qfhost::Picture* p = MakeSingle();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('duplicate', () => p.Duplicate());
      const d = p.Duplicate();
      probe('not the same object', () => d === p);
      probe('equal content', () => d.Equals(p));
      d.Bitmap.SetPixel(0, 0, 255, 0, 0);
      probe('copy changed', () => d.Bitmap.GetPixelR(0, 0));
      probe('source unchanged', () => p.Bitmap.GetPixelR(0, 0));
    )JS");
    // Duplicate is a single host call, and its result is wrapped as a new Picture.
    Check("duplicate", "[Picture]", {At(p, "Duplicate()")});
    // The copy has its own wrapper, yet Equals finds its content equal to the source.
    EXPECT_EQ(Value("not the same object"), "false");
    EXPECT_EQ(Value("equal content"), "true");
    // Changing a pixel of the copy leaves the source pixel at 0, and the host bitmap is still
    // opaque black.
    EXPECT_EQ(Value("copy changed"), "255");
    EXPECT_EQ(Value("source unchanged"), "0");
    EXPECT_EQ(single_bitmap_->PixelColor(0, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(PictureTest, LayerMethodsConvertIndicesAndCheckLayerArguments) {
    qfhost::Picture* p = MakeLayered();
    qfhost::Layer* loose = factory_.NewBitmapLayer("loose", NewBitmap(2, 2, PixelFormat::kRgba32));
    qfhost::Layer* loose2 = factory_.NewBitmapLayer("loose2", NewBitmap(2, 2, PixelFormat::kRgba32));
    qfhost::Picture* holder = factory_.NewLayerPicture(2, 2);
    ASSERT_TRUE(holder->AppendLayer(loose));
    ASSERT_TRUE(holder->AppendLayer(loose2));
    SetSource(p);
    SetTarget(holder);
    Run(R"JS(
      const p = SourcePicture, loose = ResultPicture.GetLayer(0), loose2 = ResultPicture.GetLayer(1);
      const child = p.GetLayer(1).GetChild(0), top = p.GetLayer(0);
      probe('get none', () => p.GetLayer());
      probe('get fraction', () => p.GetLayer(0.9).Name);
      probe('get string', () => p.GetLayer('1'));
      probe('get negative', () => p.GetLayer(-1));
      probe('get wrapped', () => p.GetLayer(2 ** 32 + 1));
      probe('add none', () => p.AddLayer());
      probe('add picture', () => p.AddLayer(p));
      probe('add plain', () => p.AddLayer({}));
      probe('add null', () => p.AddLayer(null));
      probe('add layer', () => p.AddLayer(loose, 'ignored'));
      probe('insert one argument', () => p.InsertLayer(0));
      probe('insert plain', () => p.InsertLayer(0, {}));
      probe('insert layer', () => p.InsertLayer('1', loose2));
      probe('parent none', () => p.GetParentLayer());
      probe('parent plain', () => p.GetParentLayer({}));
      probe('parent undefined', () => p.GetParentLayer(undefined));
      probe('parent of child', () => p.GetParentLayer(child).Name);
      probe('parent of top', () => p.GetParentLayer(top));
      probe('remove none', () => p.RemoveLayer());
      probe('remove refused', () => p.RemoveLayer(9));
      probe('remove', () => p.RemoveLayer(0));
    )JS");
    Check("get none", "null", {});
    // 0.9 is truncated to 0, which selects "A".
    Check("get fraction", "\"A\"", {At(p, "GetLayer(0)"), At(layer_a_, "GetName()")});
    Check("get string", "[Layer]", {At(p, "GetLayer(1)")});
    // Negative indices are passed on as they are, and the host answers null.
    Check("get negative", "null", {At(p, "GetLayer(-1)")});
    // 2**32+1 wraps to 1, just as -1 stays -1, the way a 32-bit signed conversion behaves.
    Check("get wrapped", "[Layer]", {At(p, "GetLayer(1)")});
    // Missing, picture and plain-object arguments are refused with false and no host call.
    Check("add none", "false", {});
    Check("add picture", "false", {});
    Check("add plain", "false", {});
    // null throws while being converted to an object, instead of giving false.
    Check("add null", "throws TypeError: Cannot convert undefined or null to object", {});
    // The extra 'ignored' argument is dropped.
    Check("add layer", "true", {At(p, "AddLayer(" + L(loose) + ")")});
    Check("insert one argument", "false", {});
    Check("insert plain", "false", {});
    // '1' is converted to the index 1.
    Check("insert layer", "true", {At(p, "InsertLayer(1," + L(loose2) + ")")});
    Check("parent none", "null", {});
    Check("parent plain", "null", {});
    // An explicit undefined throws, while calling with no argument gives null without any host
    // call.
    Check("parent undefined", "throws TypeError: Cannot convert undefined or null to object", {});
    Check("parent of child", "\"F\"", {At(p, "GetParentLayer(" + L(child_) + ")"), At(folder_, "GetName()")});
    // A top-level layer has no parent, so the result is null.
    Check("parent of top", "null", {At(p, "GetParentLayer(" + L(layer_a_) + ")")});
    Check("remove none", "false", {});
    // An index out of range is still passed on, and the host refuses it.
    Check("remove refused", "false", {At(p, "RemoveLayer(9)")});
    Check("remove", "true", {At(p, "RemoveLayer(0)")});
    // Worked order: A,F, then add loose gives A,F,loose, then inserting loose2 at 1 gives
    // A,loose2,F,loose, then removing 0 gives loose2,F,loose.
    ASSERT_EQ(p->layers().size(), 3u);
    EXPECT_EQ(p->layers()[0], loose2);
    EXPECT_EQ(p->layers()[1], folder_);
    EXPECT_EQ(p->layers()[2], loose);
}

TEST_F(PictureTest, FrameMethods) {
    qfhost::Picture* p = MakeAnimation();
    SetSource(p);
    SetTarget(MakeSingle());
    Run(R"JS(
      const p = SourcePicture;
      probe('get none', () => p.GetAniFrame());
      probe('get', () => p.GetAniFrame('1'));
      probe('get refused', () => p.GetAniFrame(5));
      probe('remove none', () => p.RemoveAniFrame());
      probe('remove', () => p.RemoveAniFrame(1));
      probe('add', () => p.AddAniFrame('ignored'));
      probe('insert none', () => p.InsertAniFrame());
      probe('insert', () => p.InsertAniFrame(0));
      probe('count', () => p.AniFrameCount);
    )JS");
    Check("get none", "null", {});
    // '1' is converted to the index 1.
    Check("get", "[AniFrame]", {At(p, "GetAniFrame(1)")});
    Check("get refused", "null", {At(p, "GetAniFrame(5)")});
    Check("remove none", "false", {});
    // The frame count goes from 2 to 1 here, then to 2 after the add and to 3 after the insert.
    Check("remove", "true", {At(p, "RemoveAniFrame(1)")});
    // AddAniFrame ignores its argument and calls the host with none.
    Check("add", "[AniFrame]", {At(p, "AddAniFrame()")});
    // InsertAniFrame with no index gives false, and the host is not called.
    Check("insert none", "false", {});
    Check("insert", "[AniFrame]", {At(p, "InsertAniFrame(0)")});
    Check("count", "3", {At(p, "GetType()"), At(p, "GetAniFrameCount()")});
    EXPECT_EQ(p->frames().size(), 3u);
}

TEST_F(PictureTest, MipmapsAreBitmapsOrNull) {
    qfhost::Picture* p = MakeSingle();
    SetSource(p);
    Run(R"JS(
      probe('none', () => SourcePicture.GetMipmap());
      probe('level 1', () => SourcePicture.GetMipmap(1));
      probe('level 1 size', () => { const m = SourcePicture.GetMipmap(1.5); return m.Width + 'x' + m.Height; });
      probe('beyond the last', () => SourcePicture.GetMipmap(99));
    )JS");
    // With no level, null is returned before the host is asked.
    Check("none", "null", {});
    Check("level 1", "[Bitmap]", {At(p, "GetMipmap(1)")});
    // 1.5 is truncated to 1, and level 1 of the 6x4 picture is 3x2.
    EXPECT_EQ(Value("level 1 size"), "\"3x2\"");
    // A level past the last one is passed on, and the host answers null.
    Check("beyond the last", "null", {At(p, "GetMipmap(99)")});
}

// The filter settings reach the host as compact JSON, or empty without a
// settings argument; whatever picture the host returns is wrapped.
TEST_F(PictureTest, ApplyFilterSerialisesItsSettingsCompactly) {
    qfhost::Picture* p = MakeSingle();
    SetSource(p);
    Run(R"JS(
      const p = SourcePicture;
      probe('none', () => p.ApplyFilter());
      probe('name only', () => p.ApplyFilter('Invert'));
      probe('one number', () => p.ApplyFilter('Threshold', { Level: 100 }));
      probe('nested', () => p.ApplyFilter('Grayscale', { Weights: [0.25, 0.5, 0.25], note: 'a b' }));
      probe('unknown filter', () => p.ApplyFilter('Nope'));
      probe('name cut at NUL', () => p.ApplyFilter('Inv\0ert'));
      probe('number settings', () => p.ApplyFilter('Invert', 5));
      const cyclic = {}; cyclic.self = cyclic;
      probe('cyclic settings', () => p.ApplyFilter('Invert', cyclic));
      probe('throwing toJSON', () => p.ApplyFilter('Invert', { toJSON() { throw 'json'; } }));
      probe('null settings', () => p.ApplyFilter('Invert', null));
      probe('function settings', () => p.ApplyFilter('Invert', function () {}));
      probe('settings serialised to nothing', () => p.ApplyFilter('Invert', { toJSON() {} }));
      const inverted = p.ApplyFilter('invert');
      probe('result pixel', () => inverted.Bitmap.GetPixelR(0, 0));
      probe('source pixel', () => p.Bitmap.GetPixelR(0, 0));
    )JS");
    Check("none", "null", {});
    // Without a settings argument the host gets an empty text.
    Check("name only", "[Picture]", {At(p, "ApplyFilter(\"Invert\",\"\")")});
    Check("one number", "[Picture]", {At(p, "ApplyFilter(\"Threshold\",\"{\\\"Level\\\":100}\")")});
    Check("nested", "[Picture]",
          {At(p, "ApplyFilter(\"Grayscale\",\"{\\\"Weights\\\":[0.25,0.5,0.25],\\\"note\\\":\\\"a b\\\"}\")")});
    Check("unknown filter", "null", {At(p, "ApplyFilter(\"Nope\",\"\")")});
    // The filter name ends at the NUL, so "Inv" is sent, and the host does not know it.
    Check("name cut at NUL", "null", {At(p, "ApplyFilter(\"Inv\",\"\")")});
    // A number is serialised as "5", and the host's null answer is passed back.
    Check("number settings", "null", {At(p, "ApplyFilter(\"Invert\",\"5\")")});
    // Cyclic settings throw while being serialised, before any host call.
    EXPECT_EQ(Value("cyclic settings").rfind("throws TypeError: Converting circular structure to JSON", 0), 0u)
        << Value("cyclic settings");
    EXPECT_TRUE(CallsOf("cyclic settings").empty());
    // A value thrown by toJSON comes through unchanged.
    Check("throwing toJSON", "throws \"json\"", {});
    // Null settings throw instead of being sent as the text "null".
    Check("null settings", "throws TypeError: Cannot convert undefined or null to object", {});
    // JSON.stringify gives no text for these; the host gets no call rather
    // than the word "undefined" as settings.
    Check("function settings", "null", {});
    Check("settings serialised to nothing", "null", {});
    // Inverting the black pixel gives 255 in the returned picture, while the source pixel stays 0.
    EXPECT_EQ(Value("result pixel"), "255");
    EXPECT_EQ(Value("source pixel"), "0");
}

}  // namespace
}  // namespace qfjs_v8test
