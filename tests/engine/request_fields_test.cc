// How the request's keys land in the context record, and the result JSON of
// version 7 result layers: checked on the record itself, since no script
// member shows these fields yet.
#include <cmath>
#include <limits>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "engine/context/filter_context.h"
#include "engine/request.h"

namespace {

using qfjsbinding::ApplyRequest;
using qfjsbinding::BuildResultJson;
using qfjsbinding::RECT;
using qfjsbinding::TJSFilterContext;

// Parses request text with ParseRequest, which reports failure as a non-empty error string; a
// malformed text fails the calling test here but still returns whatever value was filled in.
picojson::value Parse(const std::string& text) {
    picojson::value value;
    const std::string error = qfjsbinding::ParseRequest(text.c_str(), &value);
    EXPECT_EQ(error, "");
    return value;
}

// The required keys with valid values; `extra` is spliced into the object.
std::string RequestText(const std::string& extra, const std::string& selColor = R"({"R":0,"G":0,"B":0,"A":0,"I":0})") {
    // Pointer-valued keys are decimal strings ("0" here). `extra` gets a leading comma only when
    // non-empty, so RequestText("") yields exactly the required keys. `selColor` replaces the
    // whole SelColor object, so a test can pass unusual number forms through it.
    return R"({"FileName":"f.png","HostData":"0","SourcePicture":{},"SourcePicturePtr":"0",)"
           R"("TargetPicturePtr":"0","SelColor":)" +
           selColor +
           R"(,"ProgressProc":"0","ShowMessage":"0","SetStatus":"0","GetV7Bitmap":"0",)"
           R"("GetV7LayerData":"0","Document":"0")" +
           (extra.empty() ? "" : "," + extra) + "}";
}

// The parsed request is a local that dies on return. Tests that later read fields pointing into
// the request (sourcePictureInfo, v7LayerHandles) call ApplyRequest on a value they keep instead.
int Apply(TJSFilterContext& context, const std::string& text) {
    const picojson::value request = Parse(text);
    return ApplyRequest(request, &context);
}

// Renders an optional rectangle as "left,top,right,bottom", or "none" when empty. One string
// comparison then checks both presence and all four edges.
std::string Rect(const std::optional<RECT>& rect) {
    if (!rect) return "none";
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + "," +
           std::to_string(rect->bottom);
}

// Each member is truncated toward zero before right = left + width and bottom = top + height are
// formed. So Left 10.9 and Width 5.5 give 10 + 5 = 15, not trunc(16.4) = 16, and Top -0.2 gives 0,
// not -1. The sums saturate as well: 2147483000 + 1000 stops at 2147483647, and Top -1e300 with
// Height -5 stays at -2147483648.
TEST(RequestFields, SelectionIsTruncatedToARectangle) {
    struct Case {
        const char* selection;
        const char* rect;
    } const cases[] = {
        {R"({"Left":10.9,"Top":20,"Width":5.5,"Height":7})", "10,20,15,27"},
        {R"({"Left":-3.7,"Top":-0.2,"Width":2.9,"Height":0})", "-3,0,-1,0"},
        // Out-of-range numbers saturate instead of being undefined.
        {R"({"Left":1e12,"Top":-1e300,"Width":1e12,"Height":-5})", "2147483647,-2147483648,2147483647,-2147483648"},
        {R"({"Left":2147483000,"Top":0,"Width":1000,"Height":1})", "2147483000,0,2147483647,1"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh context, so no selection from an earlier case can survive into
        // the next one. The trace tags failures with the selection text.
        SCOPED_TRACE(c.selection);
        TJSFilterContext context;
        ASSERT_EQ(Apply(context, RequestText(std::string(R"("Selection":)") + c.selection)), 0);
        EXPECT_EQ(Rect(context.selection), c.rect);
    }
}

TEST(RequestFields, SelectionStaysUntilAnotherRequestGivesOne) {
    TJSFilterContext context;
    // With no Selection key, a new context keeps no rectangle.
    ASSERT_EQ(Apply(context, RequestText("")), 0);
    EXPECT_EQ(Rect(context.selection), "none");
    ASSERT_EQ(Apply(context, RequestText(R"("Selection":{"Left":1,"Top":2,"Width":3,"Height":4})")), 0);
    // A Selection that is not an object is skipped, so the earlier rectangle stays: 1 + 3 = 4 and
    // 2 + 4 = 6.
    ASSERT_EQ(Apply(context, RequestText(R"("Selection":"all")")), 0);
    EXPECT_EQ(Rect(context.selection), "1,2,4,6");
    // A selection is first emptied, then filled member by member: a failure
    // leaves the members read so far.
    EXPECT_EQ(Apply(context, RequestText(R"("Selection":{"Left":7,"Top":8,"Width":9})")), 125);
    // Left 7 and Width 9 were read before the missing Height failed the request with 125. That
    // gives right 16, while bottom keeps the emptied value 0 rather than top 8.
    EXPECT_EQ(Rect(context.selection), "7,8,16,0");
}

// Decimal pointer strings become raw pointer values, and the colour channels keep their exact
// doubles, negatives and fractions included. I (-2.9 → -2) and V7ActiveLayerIndex (3.99 → 3) are
// truncated toward zero.
TEST(RequestFields, SelectionColourAndPointers) {
    TJSFilterContext context;
    // The request stays alive: the context points into it.
    const picojson::value request =
        Parse(R"({"FileName":"a.png","HostData":"11","SourcePicture":{"Type":"SINGLE"},)"
              R"("SourcePicturePtr":"22","TargetPicturePtr":"33",)"
              R"("SelColor":{"R":0.25,"G":1,"B":255,"A":-1.5,"I":-2.9},)"
              R"("ProgressProc":"44","ShowMessage":"55","SetStatus":"66","GetV7Bitmap":"77",)"
              R"("GetV7LayerData":"88","Document":"99","V7ActiveLayerIndex":3.99})");
    ASSERT_EQ(ApplyRequest(request, &context), 0);
    EXPECT_EQ(context.fileName, "a.png");
    // The pointers are only compared as numbers after casting back, never dereferenced.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.hostData), 11u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.sourcePicture), 22u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.targetPicture), 33u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.progressProc), 44u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.showMessageProc), 55u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.setStatusProc), 66u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.getV7BitmapProc), 77u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.getV7LayerDataProc), 88u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.document), 99u);
    EXPECT_EQ(context.selColorR, 0.25);
    EXPECT_EQ(context.selColorG, 1.0);
    EXPECT_EQ(context.selColorB, 255.0);
    EXPECT_EQ(context.selColorA, -1.5);
    EXPECT_EQ(context.selColorIndex, -2);
    EXPECT_EQ(context.v7ActiveLayerIndex, 3);
    ASSERT_NE(context.sourcePictureInfo, nullptr);
    // sourcePictureInfo refers to the request's SourcePicture object, so its "Type" member reads
    // back unchanged.
    EXPECT_EQ(context.sourcePictureInfo->at("Type").get<std::string>(), "SINGLE");
    // userParams holds 256 entries even though the request gave no parameters.
    EXPECT_EQ(context.userParams.size(), 256u);
}

// Unlike Selection, an absent or non-array V7Layers resets the handles to null instead of keeping
// the earlier array. Each request is held in its own variable because v7LayerHandles points into
// it.
TEST(RequestFields, V7LayersAreNullUnlessAnArray) {
    TJSFilterContext context;
    const picojson::value withLayers = Parse(RequestText(R"("V7Layers":["1","2"])"));
    ASSERT_EQ(ApplyRequest(withLayers, &context), 0);
    ASSERT_NE(context.v7LayerHandles, nullptr);
    EXPECT_EQ(context.v7LayerHandles->size(), 2u);
    const picojson::value without = Parse(RequestText(""));
    ASSERT_EQ(ApplyRequest(without, &context), 0);
    EXPECT_EQ(context.v7LayerHandles, nullptr);
    const picojson::value wrongType = Parse(RequestText(R"("V7Layers":"1")"));
    ASSERT_EQ(ApplyRequest(wrongType, &context), 0);
    EXPECT_EQ(context.v7LayerHandles, nullptr);
}

TEST(RequestFields, ScriptFileGivesTheBaseDirectory) {
    const boost::filesystem::path cwd = boost::filesystem::current_path();
    TJSFilterContext context;
    ASSERT_EQ(Apply(context, RequestText("")), 0);
    // Without a ScriptFile the name is empty and the base directory is the process's current
    // directory, captured before the first apply.
    EXPECT_EQ(context.scriptFile, "");
    EXPECT_EQ(context.scriptBaseDir, cwd);

    ASSERT_EQ(Apply(context, RequestText(R"("ScriptFile":"/scripts/a.js")")), 0);
    EXPECT_EQ(context.scriptBaseDir, boost::filesystem::path("/scripts"));
    // The file name stays when a later request does not give it.
    ASSERT_EQ(Apply(context, RequestText("")), 0);
    EXPECT_EQ(context.scriptFile, "/scripts/a.js");
    EXPECT_EQ(context.scriptBaseDir, boost::filesystem::path("/scripts"));

    // A relative script path falls back to the current directory, not current directory plus
    // "scripts".
    ASSERT_EQ(Apply(context, RequestText(R"("ScriptFile":"scripts/a.js")")), 0);
    EXPECT_EQ(context.scriptBaseDir, cwd);
    // A file directly under the root yields "/" as its base directory.
    ASSERT_EQ(Apply(context, RequestText(R"("ScriptFile":"/a.js")")), 0);
    EXPECT_EQ(context.scriptBaseDir, boost::filesystem::path("/"));
    // Non-ASCII UTF-8 bytes in the path come back byte for byte through string().
    ASSERT_EQ(Apply(context, RequestText("\"ScriptFile\":\"/sk\xC3\xA9tches/b.js\"")), 0);
    EXPECT_EQ(context.scriptBaseDir.string(), "/sk\xC3\xA9tches");
}

// Exponent forms, negative zero and integers past 2^53 are all read as doubles. I = 1e10 exceeds
// int32 and saturates to its maximum.
TEST(RequestFields, NumbersOfAnyJsonFormAreRead) {
    TJSFilterContext context;
    ASSERT_EQ(Apply(context, RequestText("", R"({"R":1e2,"G":-0,"B":12345678901234,"A":0.5,"I":1e10})")), 0);
    EXPECT_EQ(context.selColorR, 100.0);
    EXPECT_EQ(context.selColorB, 12345678901234.0);
    EXPECT_EQ(context.selColorIndex, std::numeric_limits<std::int32_t>::max());
    // Beyond the range of a double: the largest double, then saturation.
    ASSERT_EQ(Apply(context, RequestText(R"("Selection":{"Left":-1e999,"Top":1E+400,"Width":0,"Height":0})",
                                         R"({"R":1e999,"G":-1e999,"B":0,"A":0,"I":-1e999})")),
              0);
    // 1e999 overflows a double, yet the channel holds the largest finite double rather than
    // infinity. Selection members then saturate: Left -1e999 gives -2147483648, and Width 0 leaves
    // right at the same value.
    EXPECT_EQ(context.selColorR, std::numeric_limits<double>::max());
    EXPECT_EQ(context.selColorG, -std::numeric_limits<double>::max());
    EXPECT_EQ(context.selColorIndex, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Rect(context.selection), "-2147483648,2147483647,-2147483648,2147483647");
}

// Keys within each object appear in sorted order, and layers are ordered by their map index, so -1
// precedes 5. The bare layer carries only Alpha, Image and Index: a null alpha prints as "0" and
// unset optional fields are omitted. Pointers appear as decimal strings, and the quotes in the
// name are escaped.
TEST(ResultJsonLayers, LayersInIndexOrderWithTheirSetFields) {
    TJSFilterContext context;
    // These addresses are never dereferenced; only their numeric values are printed.
    auto* image = reinterpret_cast<BITMAPINFO*>(std::uintptr_t{4096});
    auto* alpha = reinterpret_cast<BITMAPINFO*>(std::uintptr_t{8192});
    qfjsbinding::TV7LayerData full;
    full.image = image;
    full.alpha = alpha;
    full.name = "Sky \"blue\"";
    full.posX = -3;
    full.posY = 7;
    full.hidden = true;
    full.opacity = 80u;
    qfjsbinding::TV7LayerData bare;
    bare.image = image;
    context.v7ResultLayers[5] = full;
    context.v7ResultLayers[-1] = bare;
    EXPECT_EQ(
        BuildResultJson(&context, 0, ""),
        R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[)"
        R"({"Alpha":"0","Image":"4096","Index":-1},)"
        R"({"Alpha":"8192","Hidden":true,"Image":"4096","Index":5,"Name":"Sky \"blue\"","Opacity":80,"PosX":-3,"PosY":7}]})");
    // A failed run reports no layers, whatever the context holds.
    EXPECT_EQ(BuildResultJson(&context, 1103, "Script execution error"),
              R"({"ErrorMessage":"Script execution error","ScriptResult":1103})");
    // In version 8 mode V8ResultPicture replaces V7ResultLayers. UINTPTR_MAX is printed unsigned,
    // and the expected text assumes a 64-bit uintptr_t.
    context.isVersion8 = true;
    context.resultPicture = reinterpret_cast<void*>(std::uintptr_t{UINTPTR_MAX});
    EXPECT_EQ(BuildResultJson(&context, 0, ""),
              R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"18446744073709551615"})");
}

}  // namespace
