// The global "Image": its members, the three ways to obtain a layer with
// their argument and size limits, requests and hosts that deliver nothing
// usable, and the result layers reported after a run.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/model_v7/v7_fixture.h"

namespace v7test {
namespace {

using qfjs_test::Outcome;
using qfjs_test::Request;

// Builds the JSON array of strings that list-valued request keys such as "V7Layers" take.
picojson::value Strings(std::initializer_list<const char*> items) {
    picojson::array array;
    for (const char* item : items) array.emplace_back(item);
    return picojson::value(array);
}

// Gives a pointer as decimal text, the form in which result records carry "Image", so expected
// JSON can embed it.
std::string Address(const void* p) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

// No setup of its own: each test adds the host layers and request edits it needs.
class ImageTest : public V7Test {};

TEST_F(ImageTest, MembersDescribeTheRequestAndAreReadOnly) {
    // Three input layers make LayerCount print 3.
    for (int i = 0; i < 3; ++i) AddLayer(host.NewBitmap(2, 2, 24));
    // The assignments to HostName, LayerCount and FileName are ignored, so the second line prints
    // the same values as the first.
    EXPECT_EQ(Printed("Print([Image.FileName, Image.HostName, Image.LayerCount, Image.ActiveLayer].join('|'));"
                      "Image.HostName = 'x'; Image.LayerCount = 9; Image.FileName = 'y';"
                      "Print(Image.HostName, '|', Image.LayerCount, '|', Image.FileName);"
                      "Print(Object.keys(Image).join());",
                      [](Request& r) {
                          r.Set("FileName", picojson::value("pic.png"));
                          // A fractional index is truncated: 2.9 makes ActiveLayer read 2.
                          r.Set("V7ActiveLayerIndex", picojson::value(2.9));
                      }),
              "pic.png|Velmor QuillFrame 8|3|2\n"
              "Velmor QuillFrame 8|3|pic.png\n"
              "FileName,HostName,LayerCount,ActiveLayer\n");
    // Without "V7Layers" there is one input layer: the picture.
    host.single = true;
    // With host.single set, LayerCount is 1 even though three layers are still in host.layers.
    EXPECT_EQ(Printed("Print(Image.LayerCount)"), "1\n");
}

TEST_F(ImageTest, ScriptsCannotMakeOrBorrowVersion7Objects) {
    // Only one plain layer is needed to reach a Layer, Pixel and Color instance.
    AddLayer(host.NewBitmap(2, 2, 24));
    // A class function reached through "constructor" refuses to construct
    // (its instance would have no fields), and methods refuse receivers of
    // another class.
    EXPECT_EQ(
        Printed(
            "function t(f) { try { f(); return 'ok'; } catch (e) { return e instanceof TypeError ? 'TypeError' : 'other'; } }"
            "var l = Image.GetInLayer(0), p = l.PixelAt(0, 0);"
            "Print([t(() => new Image.constructor()), t(() => new l.constructor()), t(() => new p.constructor()),"
            "       t(() => new (l.ActiveColor.constructor)()), t(() => Image.constructor.call({})),"
            "       t(() => l.PixelAt.call({}, 0, 0)), t(() => l.PixelAt.call(p, 0, 0)),"
            "       t(() => p.SetRGBA.call(l, 1)), t(() => Image.GetInLayer.call(l, 0)),"
            "       t(() => Object.getPrototypeOf(p).SetRGBA(1))].join());"
            "Print(typeof Pixel, typeof Layer, typeof Color);"),
        "TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,TypeError,TypeError\n"
        "undefinedundefinedundefined\n");
}

// Every accessor stays on its object: delete is refused (a TypeError in
// strict code) and the member reads on as before.
TEST_F(ImageTest, MembersCannotBeDeletedFromVersion7Objects) {
    // Only one input layer, 2 pixels wide, so the second line prints LayerCount 1 and Width 2
    // after each refused delete.
    AddLayer(host.NewBitmap(2, 2, 24));
    EXPECT_EQ(Printed("var l = Image.GetInLayer(0), p = l.PixelAt(0, 0), c = l.ActiveColor;"
                      "var objects = [Image, l, p, c];"
                      "Print(objects.map(o => Object.keys(o).every(k => !delete o[k] && k in o)).join());"
                      "Print([delete Image.LayerCount, Image.LayerCount, delete l.Width, l.Width].join());"
                      "Print((() => { 'use strict'; try { delete p.r; return 'deleted'; }"
                      "               catch (e) { return e instanceof TypeError ? 'TypeError' : 'other'; } })());"),
              "true,true,true,true\nfalse,1,false,2\nTypeError\n");
}

// Widths 1, 2 and 3 identify which input layer a call reached.
TEST_F(ImageTest, GetInLayerChecksTheIndexAgainstTheInputList) {
    for (int i = 0; i < 3; ++i) AddLayer(host.NewBitmap(i + 1, 1, 24));
    // Null prints as empty text when joined, so the three refused calls give "|||". '2' converts
    // to index 2 (width 3), and 2**32 + 1 wraps to index 1 (width 2).
    EXPECT_EQ(Printed("Print([Image.GetInLayer(3), Image.GetInLayer(-1), Image.GetInLayer(),"
                      "       Image.GetInLayer('2').Width, Image.GetInLayer(2**32 + 1).Width].join('|'))"),
              "|||3|2\n");
    // Only the two valid calls reach the host. The host's log names them "layer 3" and "layer 2"
    // for indices 2 and 1, and out-of-range indices make no host call.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"layer 3", "layer 2"}));
}

TEST_F(ImageTest, SinglePictureIsEveryValidIndex) {
    host.single = true;
    host.singleImage = host.NewBitmap(4, 3, 24);
    // Only index 0 is valid for a single picture without "V7Layers", so index 1 gives null. One
    // host fetch is logged.
    EXPECT_EQ(Printed("Print(Image.GetInLayer(0).Width, Image.GetInLayer(1))"), "4null\n");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"bitmap 4096"}));

    // With "V7Layers" the list bounds the index, but each index fetches the
    // picture through "GetV7Bitmap", never "GetV7LayerData".
    host.calls.clear();
    // Each valid index calls GetInLayer twice, once for the && test and once for Height. Index 3
    // gives null, which joins as empty text.
    EXPECT_EQ(Printed("Print([0, 1, 2, 3].map(i => Image.GetInLayer(i) && Image.GetInLayer(i).Height).join())",
                      [](Request& r) {
                          r.Set("V7Layers", Strings({"7", "8", "9"}));
                      }),
              "3,3,3,\n");
    // Three valid indices times two calls gives six picture fetches.
    EXPECT_EQ(host.calls, std::vector<std::string>(6, "bitmap 4096"));
}

// GetInLayer returns a new record on each call, filled from the host values.
TEST_F(ImageTest, InputLayersBringTheHostValuesAndAreIndependentRecords) {
    V7TestHost::Layer& first = AddLayer(host.NewBitmap(5, 2, 8), host.NewAlphaPlane(5, 2, true, 9));
    first.name = "one";
    first.x = 3;
    first.y = -4;
    first.hidden = true;
    first.opacity = 40;
    V7TestHost::Layer& second = AddLayer(host.NewBitmap(6, 1, 24));
    second.name = "two";
    // Changing a does not show through b, although both came from index 0. The second layer's
    // opacity is left at the host record's default and reads 100.
    EXPECT_EQ(Printed("var a = Image.GetInLayer(0), b = Image.GetInLayer(0), c = Image.GetInLayer(1);"
                      "a.X = 50; a.Name = 'changed';"
                      "Print([b.Name, b.X, b.Y, b.Hidden, b.Opacity, b.Width, b.Height, b.IndexColor, b.Alpha].join());"
                      "Print([a.Name, a.X, c.Name, c.X, c.Opacity, c.IndexColor, c.Alpha].join());"),
              "one,3,-4,true,40,5,2,true,true\n"
              "changed,50,two,0,100,false,false\n");
    // Each GetInLayer call fetches again, so index 0 is logged twice.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"layer 1", "layer 1", "layer 2"}));
    // Input layers are never reported, whatever the script changed.
    EXPECT_TRUE(ResultLayers(Run("Image.GetInLayer(0).Name = 'x'")).empty());
}

// Requests and hosts that deliver no image: the method returns null, nothing
// is recorded as a result layer, and the process lives on.
struct UnusableSource {
    const char* name;
    // Whether the host presents a single picture instead of a layer list.
    bool single;
    // Runs before the script, on both the request and the host, to break the source in one way.
    std::function<void(Request&, V7TestHost&)> edit;
    std::vector<std::string> calls;  // host calls made by one GetInLayer(0)

    friend void PrintTo(const UnusableSource& c, std::ostream* os) { *os << c.name; }
};

// Each source in kUnusableSources runs the same body below.
class UnusableSourceTest : public V7Test, public ::testing::WithParamInterface<UnusableSource> {};

TEST_P(UnusableSourceTest, MethodsReturnNullAndReportNothing) {
    const UnusableSource& c = GetParam();
    host.single = c.single;
    if (c.single) host.singleImage = host.NewBitmap(2, 2, 24);
    AddLayer(host.NewBitmap(2, 2, 24));
    // GetInLayer(0) and CreateCopyLayer(0) both print null, which joins as "nullnull".
    const Outcome outcome =
        Run("Print(Image.GetInLayer(0), Image.CreateCopyLayer(0))", [&](Request& r) { c.edit(r, host); });
    // status and scriptResult both 0 mean the run itself succeeds: an unusable source is not a
    // script error.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(host.messages, std::vector<std::string>{"nullnull"});
    EXPECT_TRUE(ResultLayers(outcome).empty()) << outcome.text;
    // Both methods make the same host calls, so the expected log is the case's list repeated.
    std::vector<std::string> twice = c.calls;
    twice.insert(twice.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(host.calls, twice);
}

// Builds a JSON object from key and value pairs, for the nested "SourcePicture" values below.
picojson::value Object(std::initializer_list<std::pair<const char*, picojson::value>> members) {
    picojson::object object;
    for (const auto& [key, value] : members) object[key] = value;
    return picojson::value(object);
}

// Cases with an empty call list are turned away before any host call. Unparsable handles still
// reach the host, logged as "bitmap 0" or "layer 0", and the bitmap that comes back is refused.
const UnusableSource kUnusableSources[] = {
    {"LayerCallbackZero", false, [](Request& r, V7TestHost&) { r.Set("GetV7LayerData", picojson::value("0")); }, {}},
    {"BitmapCallbackZero", true, [](Request& r, V7TestHost&) { r.Set("GetV7Bitmap", picojson::value("0")); }, {}},
    {"LayerWithoutImage", false, [](Request&, V7TestHost& h) { h.layers[0].image = nullptr; }, {"layer 1"}},
    {"PictureWithoutImage", true, [](Request&, V7TestHost& h) { h.singleImage = nullptr; }, {"bitmap 4096"}},
    {"NoType", false, [](Request& r, V7TestHost&) { r.Set("SourcePicture", Object({})); }, {}},
    {"TypeNotAString",
     false,
     [](Request& r, V7TestHost&) {
         r.Set("SourcePicture", Object({{"Type", picojson::value(1.0)}}));
     },
     {}},
    {"SingleWithoutBitmap",
     true,
     [](Request& r, V7TestHost&) {
         // "SINGLE" with no "Bitmap" member stops before any host call.
         r.Set("SourcePicture", Object({{"Type", picojson::value("SINGLE")}}));
     },
     {}},
    {"SingleWithoutHandle",
     true,
     [](Request& r, V7TestHost&) {
         r.Set("SourcePicture", Object({{"Type", picojson::value("SINGLE")}, {"Bitmap", Object({})}}));
     },
     {}},
    {"SingleHandleNotAString",
     true,
     [](Request& r, V7TestHost&) {
         r.Set("SourcePicture", Object({{"Type", picojson::value("SINGLE")},
                                        {"Bitmap", Object({{"Handle", picojson::value(4096.0)}})}}));
     },
     {}},
    {"SingleHandleUnparsable",
     true,
     [](Request& r, V7TestHost&) {
         // A handle string that does not parse is logged with 0, as the expected calls show.
         r.Set("SourcePicture",
               Object({{"Type", picojson::value("SINGLE")}, {"Bitmap", Object({{"Handle", picojson::value("abc")}})}}));
     },
     {"bitmap 0"}},
    {"LayerHandleNotAString",
     false,
     [](Request& r, V7TestHost&) {
         // A number where a handle string belongs is refused without a host call.
         picojson::array handles{picojson::value(1.0)};
         r.Set("V7Layers", picojson::value(handles));
     },
     {}},
    {"LayerHandleUnparsable", false, [](Request& r, V7TestHost&) { r.Set("V7Layers", Strings({"xyz"})); }, {"layer 0"}},
    {"LayeredWithoutList", false, [](Request& r, V7TestHost&) { r.Remove("V7Layers"); }, {}},
    // Host bitmaps the members cannot address safely: only 8-bit and 24-bit
    // bitmaps with the 40-byte header and a positive size are taken.
    {"LayerOf1Bit", false, [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biBitCount = 1; }, {"layer 1"}},
    {"LayerOf4Bits", false, [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biBitCount = 4; }, {"layer 1"}},
    {"LayerOf16Bits",
     false,
     [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biBitCount = 16; },
     {"layer 1"}},
    {"LayerOf32Bits",
     false,
     [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biBitCount = 32; },
     {"layer 1"}},
    {"PictureOf32Bits",
     true,
     [](Request&, V7TestHost& h) { h.singleImage->bmiHeader.biBitCount = 32; },
     {"bitmap 4096"}},
    {"LargerHeader", false, [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biSize = 124; }, {"layer 1"}},
    {"ZeroWidth", true, [](Request&, V7TestHost& h) { h.singleImage->bmiHeader.biWidth = 0; }, {"bitmap 4096"}},
    {"TopDownRows", false, [](Request&, V7TestHost& h) { h.layers[0].image->bmiHeader.biHeight = -2; }, {"layer 1"}},
    {"AlphaOf24Bits", false, [](Request&, V7TestHost& h) { h.layers[0].alpha = h.NewBitmap(2, 2, 24); }, {"layer 1"}},
    {"AlphaOf32Bits",
     true,
     [](Request&, V7TestHost& h) {
         // The plane is made valid first, so only the bit count change makes the layer unusable.
         h.singleAlpha = h.NewAlphaPlane(2, 2, false, 255);
         h.singleAlpha->bmiHeader.biBitCount = 32;
     },
     {"bitmap 4096"}},
    {"AlphaWithoutRows",
     false,
     [](Request&, V7TestHost& h) {
         // As above, only the height of 0 makes this plane unusable.
         h.layers[0].alpha = h.NewAlphaPlane(2, 2, false, 255);
         h.layers[0].alpha->bmiHeader.biHeight = 0;
     },
     {"layer 1"}},
};

// Test names come from each source's name field.
INSTANTIATE_TEST_SUITE_P(Sources, UnusableSourceTest, ::testing::ValuesIn(kUnusableSources),
                         [](const ::testing::TestParamInfo<UnusableSource>& test) {
                             return std::string(test.param.name);
                         });

TEST_F(ImageTest, FailedCopyLeavesAnExistingResultLayerAlone) {
    // Index 0 is listed but has no image, so CreateCopyLayer(0) must fail.
    AddLayer(nullptr);  // the host stores no image for this layer
    const Outcome outcome =
        Run("var l = Image.CreateOutLayer(0, 3, 2); l.Name = 'kept';"
            "Print(Image.CreateCopyLayer(0), l.Width, l.Name);");
    // The failed copy prints null, and the layer l made earlier at the same index keeps width 3
    // and its name.
    EXPECT_EQ(host.messages, std::vector<std::string>{"null3kept"});
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(BitmapAt(layers[0].get("Image"))->bmiHeader.biWidth, 3);
    // The reported image is not one the test host made, so it is still the engine's bitmap from
    // CreateOutLayer.
    EXPECT_FALSE(host.Owns(BitmapAt(layers[0].get("Image"))));
}

// CreateOutLayer's arguments: the index must not be negative, each side
// 1 to 30000, and the area below 99,980,002 (9999 x 9999 is the largest
// square). Large accepted sizes use index colour to keep the test light.
struct OutLayerCase {
    const char* name;
    // The script's argument text, pasted between the call's parentheses.
    const char* args;
    int width;  // 0: refused
    int height;

    friend void PrintTo(const OutLayerCase& c, std::ostream* os) { *os << c.name << "(" << c.args << ")"; }
};

// Each row of kOutLayerCases runs the body below.
class CreateOutLayerLimits : public V7Test, public ::testing::WithParamInterface<OutLayerCase> {};

TEST_P(CreateOutLayerLimits, AcceptsExactlyTheAllowedSizes) {
    const OutLayerCase& c = GetParam();
    // Printing "!== null" turns the result into true or false, so a refused call can be told apart
    // without reading the layer.
    const Outcome outcome = Run(std::string("Print(Image.CreateOutLayer(") + c.args + ") !== null)");
    const picojson::array layers = ResultLayers(outcome);
    // A refused size must leave no result record at all.
    if (c.width == 0) {
        EXPECT_EQ(host.messages, std::vector<std::string>{"false"});
        EXPECT_TRUE(layers.empty()) << outcome.text;
        return;
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{"true"});
    ASSERT_EQ(layers.size(), 1u) << outcome.text;
    // The reported bitmap's header must carry exactly the accepted width and height.
    const BITMAPINFO* image = BitmapAt(layers[0].get("Image"));
    EXPECT_EQ(image->bmiHeader.biWidth, c.width);
    EXPECT_EQ(image->bmiHeader.biHeight, c.height);
}

// Accepted arguments are converted and truncated: '3', '4.9', 2.5 give index 3, width 4, height 2.
// 9999 x 9999 = 99,980,001 is below the limit, but 10000 x 9999 = 99,990,000 is not.
const OutLayerCase kOutLayerCases[] = {
    {"LargestSquare", "0, 9999, 9999, false, true", 9999, 9999},
    {"LongestRow", "0, 30000, 1", 30000, 1},
    {"LongestColumn", "0, 1, 30000", 1, 30000},
    {"ConvertedArguments", "'3', '4.9', 2.5", 4, 2},
    {"AreaTooLarge", "0, 10000, 9999, false, true", 0, 0},
    {"AreaTooLargeOtherWay", "0, 9999, 10000, false, true", 0, 0},
    {"RowTooLong", "0, 30001, 1", 0, 0},
    {"ColumnTooLong", "0, 1, 30001", 0, 0},
    {"ZeroWidth", "0, 0, 10", 0, 0},
    {"ZeroHeight", "0, 10, 0", 0, 0},
    {"NegativeIndex", "-1, 10, 10", 0, 0},
    {"WrappedWidth", "0, 2**32 + 5, -3", 0, 0},
    {"TwoArguments", "0, 10", 0, 0},
};

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Sizes, CreateOutLayerLimits, ::testing::ValuesIn(kOutLayerCases),
                         [](const ::testing::TestParamInfo<OutLayerCase>& test) {
                             return std::string(test.param.name);
                         });

TEST_F(ImageTest, ThrowingArgumentEndsTheMethodWithoutARecord) {
    AddLayer(host.NewBitmap(2, 2, 24));
    // The throwing argument is in a different position in each call, including the sixth argument
    // of CreateOutLayer, so each conversion is shown to stop the method.
    const Outcome outcome = Run(
        "var bad = {valueOf() { throw 'boom'; }};"
        "var r = [];"
        "for (const f of [() => Image.CreateOutLayer(0, bad, 5), () => Image.CreateOutLayer(1, 2, 2, true, true, bad),"
        "                 () => Image.CreateCopyLayer(bad), () => Image.GetInLayer(Symbol())])"
        "  try { f(); r.push('returned'); } catch (e) { r.push(String(e)); }"
        "Print(r.join('|'))");
    // Each thrown value reaches the script unchanged. The Symbol case fails with the engine's own
    // conversion TypeError.
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"boom|boom|boom|TypeError: Cannot convert a Symbol value to a number"});
    EXPECT_TRUE(ResultLayers(outcome).empty()) << outcome.text;
    // No call reaches the host, so conversions run before any layer lookup.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ImageTest, FreshOutLayerIsBlackAndReportsOnlyItsBitmaps) {
    const Outcome outcome =
        Run("var l = Image.CreateOutLayer(5, 10, 10);"
            "Print([l.Name === '', l.X, l.Y, l.Hidden, l.Opacity, l.Width, l.Height, l.IndexColor, l.Alpha,"
            "       l.PaletteEntryCount].join());");
    // PaletteEntryCount has no value on a direct-colour layer and joins as empty text, which is
    // why the line ends with a comma.
    EXPECT_EQ(host.messages, std::vector<std::string>{"true,0,0,false,100,10,10,false,false,"});
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 1u);
    BITMAPINFO* image = BitmapAt(layers[0].get("Image"));
    // Only Alpha "0", Image and Index appear. Alpha "0" marks a layer without a plane, and the
    // unset Name, PosX, PosY, Hidden and Opacity are left out.
    EXPECT_EQ(outcome.text,
              "{\"ErrorMessage\":\"\",\"ScriptResult\":0,\"V7ResultLayers\":[{\"Alpha\":\"0\",\"Image\":\"" +
                  Address(image) + "\",\"Index\":5}]}");
    EXPECT_EQ(image->bmiHeader.biBitCount, 24);
    // A direct-colour image carries no colour table, so biClrUsed is 0.
    EXPECT_EQ(image->bmiHeader.biClrUsed, 0u);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const std::uint8_t* p = PixelOf(image, x, y);
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    }
}

TEST_F(ImageTest, NewLayersWithAlphaStartOpaque) {
    // Layer 0 is index colour with alpha. Layer 1 passes 1 as its fourth argument, which is taken
    // as true and gives it a plane.
    const Outcome outcome = Run("Image.CreateOutLayer(0, 4, 4, true, true, 16); Image.CreateOutLayer(1, 3, 2, 1);");
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 2u);

    // Index colour: 256 black entries with reserved 255, and the 16 x 16
    // plane's 256 alphas all 255.
    BITMAPINFO* index = BitmapAt(layers[0].get("Image"));
    BITMAPINFO* indexAlpha = BitmapAt(layers[0].get("Alpha"));
    EXPECT_EQ(index->bmiHeader.biBitCount, 8);
    EXPECT_EQ(index->bmiHeader.biClrUsed, 256u);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD e = TableOf(index)[i];
        // Colour entries have reserved 255, while the plane's entries below have reserved 0.
        ASSERT_TRUE(e.rgbBlue == 0 && e.rgbGreen == 0 && e.rgbRed == 0 && e.rgbReserved == 255) << i;
        const RGBQUAD a = TableOf(indexAlpha)[i];
        ASSERT_TRUE(a.rgbBlue == 255 && a.rgbGreen == 255 && a.rgbRed == 255 && a.rgbReserved == 0) << i;
    }
    // The index layer's plane is 16 x 16 whatever the image size, here 4 x 4.
    EXPECT_EQ(indexAlpha->bmiHeader.biWidth, 16);
    EXPECT_EQ(indexAlpha->bmiHeader.biHeight, 16);
    EXPECT_EQ(*PixelOf(indexAlpha, 15, 15), 255);

    // Direct colour: the plane has the image's size and every byte 255.
    BITMAPINFO* direct = BitmapAt(layers[1].get("Image"));
    BITMAPINFO* directAlpha = BitmapAt(layers[1].get("Alpha"));
    EXPECT_EQ(direct->bmiHeader.biBitCount, 24);
    EXPECT_EQ(directAlpha->bmiHeader.biWidth, 3);
    EXPECT_EQ(directAlpha->bmiHeader.biHeight, 2);
    for (int y = 0; y < 2; ++y) {
        // x runs to 3 on a 3-wide 8-bit plane, so the row's padding byte is checked as well. That
        // byte is 255 too.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(directAlpha, x, y)[0], 255) << x << "," << y;
    }
}

TEST_F(ImageTest, ResultKeysArePresentOnlyWhenSet) {
    // Hidden 'no' is a non-empty string and becomes true, and b.Hidden = 0 becomes false. Y '-2'
    // converts to -2.
    const Outcome outcome =
        Run("var a = Image.CreateOutLayer(0, 1, 1);"
            "a.Name = 'n\u00e9'; a.X = 3; a.Y = '-2'; a.Hidden = 'no'; a.Opacity = -1;"
            "var b = Image.CreateOutLayer(1, 1, 1); b.Opacity = 150; b.Hidden = 0;"
            "Print(a.Opacity, ',', a.Hidden, ',', b.Hidden);");
    // Opacity -1 reads back as -1 but is reported as 4294967295, that is 2^32 - 1 as an unsigned
    // 32-bit value.
    EXPECT_EQ(host.messages, std::vector<std::string>{"-1,true,false"});
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 2u);
    const std::string a = Address(BitmapAt(layers[0].get("Image")));
    const std::string b = Address(BitmapAt(layers[1].get("Image")));
    // Keys appear in sorted order, and only those set: b has no Name, PosX or PosY.
    EXPECT_EQ(outcome.text,
              "{\"ErrorMessage\":\"\",\"ScriptResult\":0,\"V7ResultLayers\":["
              "{\"Alpha\":\"0\",\"Hidden\":true,\"Image\":\"" +
                  a +
                  "\",\"Index\":0,\"Name\":\"n\u00e9\","
                  "\"Opacity\":4294967295,\"PosX\":3,\"PosY\":-2},"
                  "{\"Alpha\":\"0\",\"Hidden\":false,\"Image\":\"" +
                  b + "\",\"Index\":1,\"Opacity\":150}]}");
}

TEST_F(ImageTest, ReusedIndexTakesTheNewBitmapsAndEmptiesTheName) {
    const Outcome outcome =
        Run("var l = Image.CreateOutLayer(2, 3, 3); l.Name = 'first'; l.Opacity = 7;"
            "var m = Image.CreateOutLayer(2, 5, 4, true);"
            "Print(l.Width, ',', m.Width, ',', l.Name === '', ',', m.Opacity);");
    // l follows index 2 to the new bitmaps, so both widths print 5. The name is emptied, while
    // opacity 7 survives.
    EXPECT_EQ(host.messages, std::vector<std::string>{"5,5,true,7"});
    const picojson::array layers = ResultLayers(outcome);
    // Reusing an index replaces the record, so only one is reported.
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].get("Name").get<std::string>(), "");
    EXPECT_EQ(layers[0].get("Opacity").get<std::int64_t>(), 7);
    EXPECT_EQ(BitmapAt(layers[0].get("Image"))->bmiHeader.biWidth, 5);
    // The new layer was made with alpha, so Alpha holds a bitmap rather than "0".
    EXPECT_NE(layers[0].get("Alpha").get<std::string>(), "0");
}

TEST_F(ImageTest, CopyLayerWorksOnTheHostBitmaps) {
    AddLayer(host.NewBitmap(2, 2, 24));
    V7TestHost::Layer& input = AddLayer(host.NewBitmap(3, 3, 24), host.NewAlphaPlane(3, 3, false, 200));
    input.name = "copied";
    input.x = 9;
    // The copy replaces the out layer made at index 1, taking the host's bitmaps and values.
    const Outcome outcome =
        Run("Image.CreateOutLayer(1, 8, 8);"
            "var l = Image.CreateCopyLayer(1); l.PixelAt(0, 0).r = 77;");
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(BitmapAt(layers[0].get("Image")), input.image);
    EXPECT_EQ(BitmapAt(layers[0].get("Alpha")), input.alpha);
    EXPECT_EQ(layers[0].get("Name").get<std::string>(), "copied");
    EXPECT_EQ(layers[0].get("PosX").get<std::int64_t>(), 9);
    // Opacity 100 is reported even though the test set none on the input layer.
    EXPECT_EQ(layers[0].get("Opacity").get<std::int64_t>(), 100);
    // Red is byte 2 of a 24-bit pixel. The script's write lands in the host's own image.
    EXPECT_EQ(PixelOf(input.image, 0, 0)[2], 77);
}

TEST_F(ImageTest, CopyOfASinglePictureReportsOnlyItsBitmaps) {
    host.single = true;
    host.singleImage = host.NewBitmap(2, 2, 8);
    const Outcome outcome = Run("Image.CreateCopyLayer(0)");
    const picojson::array layers = ResultLayers(outcome);
    ASSERT_EQ(layers.size(), 1u);
    // A single picture brings no layer values, so only Alpha "0", the picture's address and Index
    // 0 are reported.
    EXPECT_EQ(outcome.text,
              "{\"ErrorMessage\":\"\",\"ScriptResult\":0,\"V7ResultLayers\":[{\"Alpha\":\"0\",\"Image\":\"" +
                  Address(host.singleImage) + "\",\"Index\":0}]}");
}

TEST_F(ImageTest, ResultLayersAccumulateOverExecutions) {
    // The Image value is kept as text to compare against the second run's record.
    const Outcome first = Run("Image.CreateOutLayer(3, 2, 2).Name = 'three'");
    ASSERT_EQ(ResultLayers(first).size(), 1u);
    const std::string three = ResultLayers(first)[0].get("Image").get<std::string>();

    const Outcome second = Run("Image.CreateOutLayer(1, 2, 2)");
    const picojson::array layers = ResultLayers(second);
    ASSERT_EQ(layers.size(), 2u);
    // Records carry over from the earlier run and are listed by index, so 1 comes before 3.
    EXPECT_EQ(layers[0].get("Index").get<std::int64_t>(), 1);
    EXPECT_EQ(layers[1].get("Index").get<std::int64_t>(), 3);
    EXPECT_EQ(layers[1].get("Image").get<std::string>(), three);
    EXPECT_EQ(layers[1].get("Name").get<std::string>(), "three");

    // A failed run and a version 8 run report no layers; the next version 7
    // run reports them all again.
    const Outcome failed = Run("throw 'x'");
    // A thrown script ends with a non-zero result and no V7ResultLayers key.
    EXPECT_EQ(failed.scriptResult(), 1103);
    EXPECT_FALSE(failed.json.contains("V7ResultLayers"));
    const Outcome v8 = Run("SetVersion(8)");
    EXPECT_FALSE(v8.json.contains("V7ResultLayers"));
    EXPECT_TRUE(v8.json.contains("V8ResultPicture"));
    // The records kept through the failed and version 8 runs are reported again once the script
    // selects version 7.
    EXPECT_EQ(ResultLayers(Run("SetVersion(7)")).size(), 2u);
}

}  // namespace
}  // namespace v7test
