// ColorObject: live views of a pixel or a palette entry, detached colour
// values from the document, their conversions, and Equals of each kind with
// the host calls in their comparison order.
#include <limits>
#include <string>
#include <vector>

#include "tests/model_v8/v8_fixture.h"

namespace qfjs_v8test {
namespace {

using qfhost::PixelFormat;
using qfhost::Rgba;

// The fixture builds a 10 x 10 layered source picture and a document whose current colour is R 1,
// G 0.5, B 0, A 1, I 3, the values the document-colour tests expect.
class ColorObjectTest : public V8ModelTest {
protected:
    // Layers of the source picture, in this order: an RGBA 10x10 bitmap, an
    // index bitmap with 16 entries and more bitmaps added by a test.
    void SetUp() override {
        rgba_ = NewBitmap(10, 10, PixelFormat::kRgba32);
        index_ = NewBitmap(10, 10, PixelFormat::kIndex8, 16);
        picture_ = factory_.NewLayerPicture(10, 10);
        AddLayer(rgba_);
        AddLayer(index_);
        document_ = factory_.NewDocument("doc.png");
        document_->set_current_color(qfhost::DocumentColor{1, 0.5, 0, 1, 3});
        SetSource(picture_);
        SetDocument(document_);
    }
    void AddLayer(qfhost::Bitmap* bitmap) {
        // Each added layer goes after those already appended, so its GetLayer index is the next
        // free one.
        ASSERT_TRUE(picture_->AppendLayer(factory_.NewBitmapLayer("layer", bitmap)));
    }
    // "const <name> = SourcePicture.GetLayer(i).Bitmap;" for each name.
    static std::string Bitmaps(std::initializer_list<const char*> names) {
        // Names take layer indices in list order, so Bitmaps({"bmp", "idx"}) binds layers 0 and 1;
        // callers must list names in layer order.
        std::string script;
        int i = 0;
        for (const char* name : names) {
            script += std::string("const ") + name + " = SourcePicture.GetLayer(" + std::to_string(i++) + ").Bitmap;\n";
        }
        return script;
    }

    qfhost::Bitmap* rgba_ = nullptr;
    qfhost::Bitmap* index_ = nullptr;
    qfhost::Picture* picture_ = nullptr;
    qfhost::Document* document_ = nullptr;
};

TEST_F(ColorObjectTest, PixelIsALiveViewOfTheBitmap) {
    // The pixel object is made before SetPixel writes 10, 20, 30, 40, yet it reads those new
    // values, so every channel read goes to the host again.
    Run(Bitmaps({"bmp", "idx"}) + R"JS(
      const c = bmp.GetPixel(1, 1);
      bmp.SetPixel(1, 1, 10, 20, 30, 40);
      probe('R', () => c.R);
      probe('G', () => c.G);
      probe('B', () => c.B);
      probe('A', () => c.A);
      probe('I', () => c.I);
      probe('set R', () => { c.R = 200.7; });
      probe('set G', () => { c.G = '12.5'; });
      probe('set B', () => { c.B = NaN; });
      probe('set A', () => { c.A = -3; });
      probe('set I', () => { c.I = 3.9; });
      probe('seen through the bitmap', () => bmp.GetPixelR(1, 1));
    )JS");
    const std::string p = L(rgba_);
    Check("R", "10", {p + ".GetPixelR(1,1)"});
    Check("G", "20", {p + ".GetPixelG(1,1)"});
    Check("B", "30", {p + ".GetPixelB(1,1)"});
    Check("A", "40", {p + ".GetPixelA(1,1)"});
    Check("I", "0", {p + ".GetPixelI(1,1)"});
    Check("set R", "undefined", {p + ".SetPixelR(1,1,200.7)"});
    Check("set G", "undefined", {p + ".SetPixelG(1,1,12.5)"});
    Check("set B", "undefined", {p + ".SetPixelB(1,1,nan)"});
    Check("set A", "undefined", {p + ".SetPixelA(1,1,-3)"});
    Check("set I", "undefined", {p + ".SetPixelI(1,1,3)"});
    // The test bitmap stores the writes as 201, 13, 0 and 0, rounding 200.7 and 12.5 and bringing
    // NaN and -3 to 0.
    EXPECT_EQ(Value("seen through the bitmap"), "201");
    EXPECT_EQ(rgba_->PixelColor(1, 1), (Rgba{201, 13, 0, 0}));
}

// The position is fixed when the pixel object is made (after clipping);
// turning the option off later changes nothing about where it reads and
// writes, and it never asks for the size again.
TEST_F(ColorObjectTest, PixelKeepsItsClippedPositionWhateverTheOptionSaysLater) {
    // With clipping on, GetPixel(50, 50) pins the view to the last pixel, (9, 9).
    Run(Bitmaps({"bmp"}) + R"JS(
      const c = bmp.GetPixel(50, 50);
      System.SetOption('Bitmap.GetPixel.Clip', false);
      probe('write', () => { c.R = 77; });
      probe('read', () => c.R);
      probe('direct read refused now', () => bmp.GetPixelR(50, 50));
    )JS");
    Check("write", "undefined", {At(rgba_, "SetPixelR(9,9,77)")});
    Check("read", "77", {At(rgba_, "GetPixelR(9,9)")});
    // With clipping off, the direct read checks the position, asks only for the width, finds 50
    // outside and answers null without reading the pixel.
    Check("direct read refused now", "null", {At(rgba_, "GetWidth()")});
    EXPECT_EQ(rgba_->PixelColor(9, 9).r, 77);
}

// The entry is taken from the 16-entry index bitmap, layer 1.
TEST_F(ColorObjectTest, PaletteEntryReadsIntegersAndHasNoIndex) {
    Run(Bitmaps({"bmp", "idx"}) + R"JS(
      const e = idx.GetPaletteEntry(3);
      probe('I', () => e.I);
      probe('set I', () => { e.I = 5; });
      probe('set R', () => { e.R = 200.7; });
      probe('R', () => e.R);
      probe('G', () => e.G);
      probe('A without alpha', () => e.A);
    )JS");
    const std::string p = L(index_);
    Check("I", "null", {});
    Check("set I", "undefined", {});
    // Unlike pixels, palette channels are written as integers, so 200.7 reaches the host as 200.
    Check("set R", "undefined", {p + ".SetPaletteR(3,200)"});
    Check("R", "200", {p + ".GetPaletteR(3)"});
    Check("G", "51", {p + ".GetPaletteG(3)"});
    // A is read from the host even though the bitmap has no alpha.
    Check("A without alpha", "255", {p + ".GetPaletteA(3)"});
}

// Integer channels go through a 64-bit integer (fraction dropped toward
// zero, NaN 0, saturated at the 64-bit limits) narrowed to its low 32 bits.
TEST_F(ColorObjectTest, IntegerChannelsNarrowA64BitConversion) {
    // Worked values: 2 ** 32 + 5 keeps its low bits, 5; 1e30 and Infinity saturate at the 64-bit
    // maximum, whose low 32 bits are all ones, -1; -1e30 saturates at the minimum, low bits 0; 2
    // ** 31 wraps to -2147483648; '7', true and [] convert to 7, 1 and 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2 ** 32 + 5", "5"}, {"-1.9", "-1"},     {"NaN", "0"},       {"1e30", "-1"},
        {"-1e30", "0"},       {"Infinity", "-1"}, {"-Infinity", "0"}, {"2 ** 31", "-2147483648"},
        {"'7'", "7"},         {"true", "1"},      {"null", "0"},      {"undefined", "0"},
        {"[]", "0"},          {"-0", "0"},
    };
    // Each value is written both to palette entry 3's G and to pixel (2, 2)'s I, so the two
    // integer paths are checked against the same expectations.
    std::string script = Bitmaps({"bmp", "idx"}) + "const e = idx.GetPaletteEntry(3), c = idx.GetPixel(2, 2);\n";
    for (const auto& [value, expected] : cases) {
        script += "probe(" + Js("entry " + value) + ", () => { e.G = " + value + "; });\n";
        script += "probe(" + Js("pixel " + value) + ", () => { c.I = " + value + "; });\n";
    }
    Run(script);
    for (const auto& [value, expected] : cases) {
        // The expected integer appears verbatim as the last argument of the recorded host call.
        Check("entry " + value, "undefined", {At(index_, "SetPaletteG(3," + expected + ")")});
        Check("pixel " + value, "undefined", {At(index_, "SetPixelI(2,2," + expected + ")")});
    }
}

// A detached colour holds the document's colour as it was read; it never
// calls the host again and ignores assignments.
TEST_F(ColorObjectTest, DocumentColourIsADetachedValueReadOnce) {
    // The hook swaps the document's colour between reading c and probing it.
    hooks_["change colour"] = [this] { document_->set_current_color(qfhost::DocumentColor{5, 6, 7, 8, 9}); };
    Run(R"JS(
      const c = Document.CurrentColor;
      hook('change colour');
      probe('kept the old value', () => c.G);
      probe('new read', () => Document.CurrentColor.G);
    )JS");
    // The old object answers 0.5 from its own copy with no host call; only a fresh CurrentColor
    // read reaches GetCurrentColor.
    Check("kept the old value", "0.5", {});
    Check("new read", "6", {At(document_, "GetCurrentColor()")});
}

TEST_F(ColorObjectTest, DocumentColourChannelsAndAssignments) {
    Run(R"JS(
      probe('colour', () => Document.CurrentColor);
      const c = Document.CurrentColor;
      probe('channels', () => [c.R, c.G, c.B, c.A, c.I].join());
      probe('assign', () => { c.R = 9; c.I = 7; c.A = 0; });
      probe('unchanged', () => [c.R, c.G, c.B, c.A, c.I].join());
    )JS");
    // Reading CurrentColor is a single host call; the object prints as [ColorObject].
    Check("colour", "[ColorObject]", {At(document_, "GetCurrentColor()")});
    Check("channels", "\"1,0.5,0,1,3\"", {});
    Check("assign", "undefined", {});
    Check("unchanged", "\"1,0.5,0,1,3\"", {});
}

// Each probe pairs objects or values of different kinds, so Equals must answer without reading any
// channel.
TEST_F(ColorObjectTest, EqualsArgumentRules) {
    Run(Bitmaps({"bmp", "idx"}) + R"JS(
      const c = bmp.GetPixel(0, 0), e = idx.GetPaletteEntry(0), v = Document.CurrentColor;
      probe('no argument', () => c.Equals());
      probe('number', () => c.Equals(5));
      probe('bitmap', () => c.Equals(bmp));
      probe('named like it', () => c.Equals({ constructor: { name: 'ColorObject' } }));
      probe('null', () => c.Equals(null));
      probe('undefined', () => v.Equals(undefined));
      probe('pixel and palette entry', () => c.Equals(e));
      probe('palette entry and pixel', () => e.Equals(c));
      probe('pixel and value', () => c.Equals(v));
      probe('value and palette entry', () => v.Equals(e));
    )JS");
    Check("no argument", "false", {});
    Check("number", "false", {});
    Check("bitmap", "false", {});
    // An object whose constructor name merely looks like ColorObject is still not one.
    Check("named like it", "false", {});
    // Null and undefined throw the engine's object-conversion TypeError, for a pixel and a
    // detached colour alike, rather than answering false.
    Check("null", "throws TypeError: Cannot convert undefined or null to object", {});
    Check("undefined", "throws TypeError: Cannot convert undefined or null to object", {});
    // Kinds differ: false before any channel is read.
    Check("pixel and palette entry", "false", {});
    Check("palette entry and pixel", "false", {});
    Check("pixel and value", "false", {});
    Check("value and palette entry", "false", {});
}

// Detached colours compare R, G, B, A as doubles (NaN equals nothing), then
// I; no host call.
TEST_F(ColorObjectTest, EqualsOfDetachedColours) {
    // Each hook changes one field against the SetUp colour: the index 3 to 4, then alpha 1 to 2,
    // then R to NaN.
    hooks_["index 4"] = [this] { document_->set_current_color(qfhost::DocumentColor{1, 0.5, 0, 1, 4}); };
    hooks_["alpha 2"] = [this] { document_->set_current_color(qfhost::DocumentColor{1, 0.5, 0, 2, 4}); };
    hooks_["nan"] = [this] {
        document_->set_current_color(qfhost::DocumentColor{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0});
    };
    Run(R"JS(
      const a = Document.CurrentColor, b = Document.CurrentColor;
      hook('index 4');
      const c = Document.CurrentColor;
      hook('alpha 2');
      const d = Document.CurrentColor;
      hook('nan');
      const n = Document.CurrentColor;
      probe('same values', () => a.Equals(b));
      probe('different index', () => a.Equals(c));
      probe('different alpha', () => c.Equals(d));
      probe('NaN', () => n.Equals(n));
    )JS");
    Check("same values", "true", {});
    Check("different index", "false", {});
    Check("different alpha", "false", {});
    // n compared with itself is false because its R is NaN.
    Check("NaN", "false", {});
}

// Palette entries: R, G, B of this then the other entry, each pair in turn,
// stopping at the first difference; then both alpha flags; A only when this
// bitmap has alpha.
TEST_F(ColorObjectTest, EqualsOfPaletteEntriesInComparisonOrder) {
    // Three 8-entry index bitmaps: other has no alpha; alphaA and alphaB have alpha and differ
    // only in entry 1's A, 100 against 200.
    qfhost::Bitmap* other = NewBitmap(2, 2, PixelFormat::kIndex8, 8);
    qfhost::Bitmap* alphaA = NewBitmap(2, 2, PixelFormat::kIndex8, 8);
    qfhost::Bitmap* alphaB = NewBitmap(2, 2, PixelFormat::kIndex8, 8);
    alphaA->ChangeAlpha(true);
    alphaB->ChangeAlpha(true);
    // Entry 1 of idx equals entry 2 of other; entry 4 differs only in B, 31 against 30.
    index_->SetPaletteColor(1, Rgba{10, 20, 30, 255});
    index_->SetPaletteColor(4, Rgba{10, 20, 31, 255});
    other->SetPaletteColor(2, Rgba{10, 20, 30, 255});
    alphaA->SetPaletteColor(1, Rgba{10, 20, 30, 100});
    alphaB->SetPaletteColor(1, Rgba{10, 20, 30, 200});
    AddLayer(other);
    AddLayer(alphaA);
    AddLayer(alphaB);
    Run(Bitmaps({"bmp", "idx", "other", "alphaA", "alphaB"}) + R"JS(
      probe('equal', () => idx.GetPaletteEntry(1).Equals(other.GetPaletteEntry(2)));
      probe('R differs', () => idx.GetPaletteEntry(0).Equals(other.GetPaletteEntry(2)));
      probe('B differs', () => idx.GetPaletteEntry(4).Equals(other.GetPaletteEntry(2)));
      probe('alpha flag differs', () => idx.GetPaletteEntry(1).Equals(alphaA.GetPaletteEntry(1)));
      probe('A differs', () => alphaA.GetPaletteEntry(1).Equals(alphaB.GetPaletteEntry(1)));
    )JS");
    const std::string a = L(index_), b = L(other);
    // No GetPaletteA call, because idx has no alpha.
    Check("equal", "true",
          {a + ".GetPaletteR(1)", b + ".GetPaletteR(2)", a + ".GetPaletteG(1)", b + ".GetPaletteG(2)",
           a + ".GetPaletteB(1)", b + ".GetPaletteB(2)", a + ".HasAlpha()", b + ".HasAlpha()"});
    // Entry 0 is left as made and already differs from 10 in R, so the comparison stops after that
    // first pair.
    Check("R differs", "false", {a + ".GetPaletteR(0)", b + ".GetPaletteR(2)"});
    Check("B differs", "false",
          {a + ".GetPaletteR(4)", b + ".GetPaletteR(2)", a + ".GetPaletteG(4)", b + ".GetPaletteG(2)",
           a + ".GetPaletteB(4)", b + ".GetPaletteB(2)"});
    const std::string c = L(alphaA), d = L(alphaB);
    // The alpha flags differ, false against true, so no A is read.
    Check("alpha flag differs", "false",
          {a + ".GetPaletteR(1)", c + ".GetPaletteR(1)", a + ".GetPaletteG(1)", c + ".GetPaletteG(1)",
           a + ".GetPaletteB(1)", c + ".GetPaletteB(1)", a + ".HasAlpha()", c + ".HasAlpha()"});
    // Both have alpha, so A is read last, 100 against 200.
    Check("A differs", "false",
          {c + ".GetPaletteR(1)", d + ".GetPaletteR(1)", c + ".GetPaletteG(1)", d + ".GetPaletteG(1)",
           c + ".GetPaletteB(1)", d + ".GetPaletteB(1)", c + ".HasAlpha()", d + ".HasAlpha()", c + ".GetPaletteA(1)",
           d + ".GetPaletteA(1)"});
}

// Pixels: R, G, B pairs; the index-colour flags, I only when this bitmap is
// index colour; the alpha flags, A only when this bitmap has alpha.
TEST_F(ColorObjectTest, EqualsOfPixelsInComparisonOrder) {
    qfhost::Bitmap* rgba2 = NewBitmap(4, 4, PixelFormat::kRgba32);
    qfhost::Bitmap* rgb = NewBitmap(4, 4, PixelFormat::kRgb24);
    // Palette entries 1 and 2 share one colour, so idx pixels (0, 0) and (1, 0) agree in R, G, B
    // and differ only in I.
    index_->SetPaletteColor(1, Rgba{10, 20, 30, 255});
    index_->SetPaletteColor(2, Rgba{10, 20, 30, 255});
    index_->SetPixelIndex(0, 0, 1);
    index_->SetPixelIndex(1, 0, 2);
    // rgba pixel (0, 0) matches rgba2 pixel (3, 3) in every channel; (1, 0) differs only in A, 41
    // against 40; (2, 0) differs only in R, 11 against 10.
    rgba_->SetPixelColor(0, 0, Rgba{10, 20, 30, 40});
    rgba_->SetPixelColor(1, 0, Rgba{10, 20, 30, 41});
    rgba_->SetPixelColor(2, 0, Rgba{11, 20, 30, 40});
    rgba2->SetPixelColor(3, 3, Rgba{10, 20, 30, 40});
    rgb->SetPixelColor(0, 0, Rgba{10, 20, 30, 255});
    AddLayer(rgba2);
    AddLayer(rgb);
    Run(Bitmaps({"bmp", "idx", "bmp2", "rgb"}) + R"JS(
      probe('same colour other place', () => bmp.GetPixel(0, 0).Equals(bmp2.GetPixel(3, 3)));
      probe('R differs', () => bmp.GetPixel(2, 0).Equals(bmp2.GetPixel(3, 3)));
      probe('A differs', () => bmp.GetPixel(1, 0).Equals(bmp2.GetPixel(3, 3)));
      probe('indices differ', () => idx.GetPixel(0, 0).Equals(idx.GetPixel(1, 0)));
      probe('index and direct', () => idx.GetPixel(0, 0).Equals(rgb.GetPixel(0, 0)));
      probe('alpha flag differs', () => rgb.GetPixel(0, 0).Equals(bmp.GetPixel(0, 0)));
    )JS");
    // GetPixel itself asks for the size (clipping); the comparison follows.
    auto rgbPairs = [](const std::string& a, const std::string& pa, const std::string& b, const std::string& pb) {
        // The R, G, B reads alternate between this pixel and the other, as in the palette case.
        return Calls{a + ".GetPixelR(" + pa + ")", b + ".GetPixelR(" + pb + ")", a + ".GetPixelG(" + pa + ")",
                     b + ".GetPixelG(" + pb + ")", a + ".GetPixelB(" + pa + ")", b + ".GetPixelB(" + pb + ")"};
    };
    // Both GetPixel calls ask for width then height, the receiver's pixel first, before Equals
    // reads anything.
    auto sized = [](const std::string& a, const std::string& b, Calls rest) {
        Calls calls = {a + ".GetWidth()", a + ".GetHeight()", b + ".GetWidth()", b + ".GetHeight()"};
        calls.insert(calls.end(), rest.begin(), rest.end());
        return calls;
    };
    const std::string p = L(rgba_), q = L(rgba2), i = L(index_), r = L(rgb);
    Calls same = rgbPairs(p, "0,0", q, "3,3");
    same.insert(same.end(), {p + ".IsIndexColor()", q + ".IsIndexColor()", p + ".HasAlpha()", q + ".HasAlpha()",
                             p + ".GetPixelA(0,0)", q + ".GetPixelA(3,3)"});
    Check("same colour other place", "true", sized(p, q, same));
    // 11 against 10 in R ends the comparison after one pair.
    Check("R differs", "false", sized(p, q, {p + ".GetPixelR(2,0)", q + ".GetPixelR(3,3)"}));
    Calls alpha = rgbPairs(p, "1,0", q, "3,3");
    alpha.insert(alpha.end(), {p + ".IsIndexColor()", q + ".IsIndexColor()", p + ".HasAlpha()", q + ".HasAlpha()",
                               p + ".GetPixelA(1,0)", q + ".GetPixelA(3,3)"});
    Check("A differs", "false", sized(p, q, alpha));
    Calls indices = rgbPairs(i, "0,0", i, "1,0");
    indices.insert(indices.end(),
                   {i + ".IsIndexColor()", i + ".IsIndexColor()", i + ".GetPixelI(0,0)", i + ".GetPixelI(1,0)"});
    Check("indices differ", "false", sized(i, i, indices));
    Calls kinds = rgbPairs(i, "0,0", r, "0,0");
    kinds.insert(kinds.end(), {i + ".IsIndexColor()", r + ".IsIndexColor()"});
    // The index-colour flags differ, so the comparison stops there.
    Check("index and direct", "false", sized(i, r, kinds));
    Calls flags = rgbPairs(r, "0,0", p, "0,0");
    flags.insert(flags.end(), {r + ".IsIndexColor()", p + ".IsIndexColor()", r + ".HasAlpha()", p + ".HasAlpha()"});
    // rgb has no alpha and rgba does, so the comparison stops at the HasAlpha pair with no A read.
    Check("alpha flag differs", "false", sized(r, p, flags));
}

}  // namespace
}  // namespace qfjs_v8test
