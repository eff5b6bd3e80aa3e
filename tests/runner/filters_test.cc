// Pictures through qfjs: the sources a script sees (--in, the built-in test
// picture, several files as layers, the document), what --out writes for
// version 8 and version 7 scripts, and the example filters, each checked
// against pixels computed here from the decoded input.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "runner_process.h"

namespace runner_test {
namespace {

using qfhost::Rgba;
using qfhost::RgbaImage;

using Pictures = RunnerTest;

// Sets every pixel to one colour; `alpha` decides whether the image has an alpha channel.
RgbaImage Solid(int width, int height, Rgba color, bool alpha) {
    RgbaImage image(width, height, alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.Set(x, y, color);
    }
    return image;
}

// Prints all four channels as numbers, since uint8 values would otherwise print as characters.
std::string Describe(Rgba c) {
    std::ostringstream text;
    text << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
    return text.str();
}

// Compares every pixel of `actual` with `expected(x, y)`, each channel within
// `tolerance`; reports the first few differences only.
void ExpectPixels(const RgbaImage& actual, int width, int height, const std::function<Rgba(int, int)>& expected,
                  int tolerance = 0) {
    // A size mismatch ends the check through ASSERT before any pixel is compared.
    ASSERT_EQ(actual.width, width);
    ASSERT_EQ(actual.height, height);
    int reported = 0;
    // Both loops stop after five reported differences, so one bad picture cannot flood the output.
    for (int y = 0; y < height && reported < 5; ++y) {
        for (int x = 0; x < width && reported < 5; ++x) {
            const Rgba a = actual.At(x, y);
            const Rgba e = expected(x, y);
            // All four channels, alpha included, get the same tolerance.
            const bool close = std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
                               std::abs(a.b - e.b) <= tolerance && std::abs(a.a - e.a) <= tolerance;
            if (!close) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Describe(a) << ", expected " << Describe(e);
                ++reported;
            }
        }
    }
}

// EXPECT rather than ASSERT lets the test go on; an empty sample then fails the size checks in
// ExpectPixels.
RgbaImage Sample() {
    RgbaImage sample = ReadPicture(ExamplesDir() / "sample.png");
    EXPECT_FALSE(sample.empty()) << "examples/sample.png cannot be read";
    return sample;
}

std::string SamplePath() {
    return (ExamplesDir() / "sample.png").string();
}
std::string Filter(const std::string& name) {
    return (ExamplesDir() / "filters" / name).string();
}

// Rounds, then clamps to 0..255: 255.6 gives 255, -0.4 gives 0 and 127.5 gives 128.
std::uint8_t Byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// The built-in picture, as qfjs's usage and guide describe it.
Rgba TestPicture(int x, int y) {
    // A white disc of radius 48 around (88, 88), tested first; at (100, 100) the sum is 144 + 144
    // = 288 <= 2304, so the pixel is white.
    if ((x - 88) * (x - 88) + (y - 88) * (y - 88) <= 48 * 48) return Rgba{255, 255, 255, 255};
    // A black 80 x 80 square from (152, 152) to (231, 231).
    if (x >= 152 && x < 232 && y >= 152 && y < 232) return Rgba{0, 0, 0, 255};
    // Everywhere else a gradient: (0, 255) gives red 0, green 255 and blue 255 - 127 = 128.
    return Rgba{std::uint8_t(x), std::uint8_t(y), std::uint8_t(255 - (x + y) / 2), 255};
}

TEST_F(Pictures, WithoutInputTheScriptGetsTheTestPicture) {
    // Untouched results in both versions: the version 8 ResultPicture starts
    // as a copy of the source; version 7 copies the source into a result layer.
    Script("v8.js",
           "SetVersion(8); Print(SourcePicture.Type, ' ', SourcePicture.Bitmap.Width, 'x', "
           "SourcePicture.Bitmap.Height, ' [', Document.FilePath, '] [', Image.FileName, ']');");
    // The two halves use -o and --out, so both spellings are covered.
    Finished done = Run({"v8.js", "-o", "v8.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    // Without input the type is SINGLE and both file names are empty.
    EXPECT_EQ(done.out, "SINGLE 256x256 [] []\n");
    EXPECT_EQ(done.err, "");
    ExpectPixels(ReadPicture(dir_ / "v8.png"), 256, 256, TestPicture);

    // CreateCopyLayer(0) makes a result layer from source layer 0, so the output equals the test
    // picture.
    Script("v7.js", "SetVersion(7); var l = Image.CreateCopyLayer(0); Print(Image.LayerCount, ' ', l.Width);");
    done = Run({"v7.js", "--out", "v7.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out, "1 256\n");
    ExpectPixels(ReadPicture(dir_ / "v7.png"), 256, 256, TestPicture);
}

TEST_F(Pictures, VersionEightWritesTheFlattenedResultPicture) {
    const RgbaImage sample = Sample();
    // Changes to ResultPicture reach the output, changes to SourcePicture do not.
    Script("edit.js",
           "SetVersion(8); ResultPicture.Bitmap.SetPixel(1, 2, 9, 8, 7);"
           "SourcePicture.Bitmap.SetPixel(3, 3, 0, 0, 0);");
    // Only (1, 2) may differ from the sample; (3, 3), changed through SourcePicture, must still
    // match it.
    Finished done = Run({"edit.js", "-i", SamplePath(), "-o", "edit.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(ReadPicture(dir_ / "edit.png"), sample.width, sample.height, [&](int x, int y) {
        return x == 1 && y == 2 ? Rgba{9, 8, 7, 255} : sample.At(x, y);
    });

    // Another picture assigned to ResultPicture, with transparency, as a
    // layered picture: flattened onto a transparent canvas.
    Script("new.js",
           "SetVersion(8); var p = CreatePicture(3, 2, 32); p.Type = 'LAYER';"
           "var l = CreateBitmapLayer(1, 1); l.Bitmap.SetPixel(0, 0, 10, 20, 30, 255); l.X = 2; l.Y = 1;"
           "p.AddLayer(l); ResultPicture = p;");
    // The 3 x 2 picture made by the script replaces the sample as the result, so the output is 3 x
    // 2 whatever the input.
    done = Run({"new.js", "-i", SamplePath(), "-o", "new.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    const RgbaImage made = ReadPicture(dir_ / "new.png");
    EXPECT_TRUE(made.has_alpha);
    // Only (2, 1), where the 1 x 1 layer sits, has colour; every other pixel must equal Rgba{}.
    ExpectPixels(made, 3, 2, [](int x, int y) { return x == 2 && y == 1 ? Rgba{10, 20, 30, 255} : Rgba{}; });
}

TEST_F(Pictures, VersionEightWithoutAResultPictureWritesNothing) {
    // A null ResultPicture and an animation with frame 0 removed both leave nothing to write.
    for (const char* text :
         {"SetVersion(8); ResultPicture = null;",
          "SetVersion(8); var p = CreatePicture(); p.Type = 'ANIMATION'; p.RemoveAniFrame(0); ResultPicture = p;"}) {
        SCOPED_TRACE(text);
        Script("none.js", text);
        Finished done = Run({"none.js", "-i", SamplePath(), "-o", "none.png"});
        // Exit status 1, not the usage status 2, and no output file may be created.
        EXPECT_EQ(done.exitStatus, 1);
        EXPECT_EQ(done.err.rfind("qfjs: ", 0), 0u) << done.err;
        EXPECT_FALSE(fs::exists(dir_ / "none.png"));
    }
    // Without --out the result picture does not matter.
    EXPECT_EQ(Run({"none.js", "-i", SamplePath()}).exitStatus, 0);
}

TEST_F(Pictures, VersionSevenResultLayersAreComposited) {
    // An opaque 4 x 3 layer; a 2 x 2 layer with alpha at (3, 1) with opacity
    // 50 that reaches past it; a hidden layer that would cover everything.
    Script("layers.js", R"(SetVersion(7);
var base = Image.CreateOutLayer(0, 4, 3);
for (var y = 0; y < 3; y++) for (var x = 0; x < 4; x++) base.PixelAt(x, y).SetRGBA(200, 100, 50);
var top = Image.CreateOutLayer(1, 2, 2, true);
top.X = 3; top.Y = 1; top.Opacity = 50;
top.PixelAt(0, 0).SetRGBA(0, 0, 255, 255);
top.PixelAt(1, 0).SetRGBA(0, 255, 0, 128);
top.PixelAt(0, 1).SetRGBA(255, 255, 255, 0);
top.PixelAt(1, 1).SetRGBA(10, 20, 30, 255);
var hidden = Image.CreateOutLayer(2, 9, 9);
hidden.Hidden = true;
)");
    Finished done = Run({"layers.js", "-o", "layers.png"});
    // An empty stderr shows that the visible result layer counts as a result, so no "unchanged
    // source" warning appears.
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.err, "");
    const RgbaImage out = ReadPicture(dir_ / "layers.png");
    EXPECT_TRUE(out.has_alpha);

    // Straight-alpha "over", the top layer's alpha scaled by its opacity.
    const Rgba base{200, 100, 50, 255};
    // Over for straight alpha. At (3, 1) the opaque blue pixel at opacity 0.5 gives sa 0.5, and
    // over the opaque base oa = 1, so red = 200 × 0.5 = 100 and blue = (255 + 50) / 2 = 152.5,
    // which rounds to 153.
    auto over = [](Rgba below, Rgba above, double opacity) {
        const double sa = above.a / 255.0 * opacity;
        const double da = below.a / 255.0;
        const double oa = sa + da * (1 - sa);
        // Guards the division when both alphas are zero.
        if (oa <= 0) return Rgba{};
        auto mix = [&](int s, int d) { return Byte((s * sa + d * da * (1 - sa)) / oa); };
        return Rgba{mix(above.r, below.r), mix(above.g, below.g), mix(above.b, below.b), Byte(oa * 255)};
    };
    const Rgba top[2][2] = {{Rgba{0, 0, 255, 255}, Rgba{0, 255, 0, 128}},
                            {Rgba{255, 255, 255, 0}, Rgba{10, 20, 30, 255}}};
    ExpectPixels(
        out, 5, 3,
        [&](int x, int y) {
            // The canvas is 5 x 3 because the top layer at x 3 with width 2 reaches column 4, one
            // past the base; the hidden 9 x 9 layer adds nothing to the expected pixels.
            const Rgba below = x < 4 ? base : Rgba{};
            if (x >= 3 && y >= 1) return over(below, top[y - 1][x - 3], 0.5);
            return below;
        },
        1);
}

TEST_F(Pictures, VersionSevenWithoutResultLayersWritesTheSourceUnchanged) {
    const RgbaImage sample = Sample();
    // None of these scripts makes a visible result layer: the first makes none, the second a
    // hidden one, and the third edits without SetVersion(8). Each prints 1, the first through the
    // single input layer's count.
    for (const char* text : {"SetVersion(7); Print(Image.LayerCount);",
                             "SetVersion(7); Image.CreateOutLayer(0, 5, 5).Hidden = true; Print(1);",
                             // A version 8 edit without SetVersion(8) is not a result.
                             "ResultPicture.Bitmap.SetPixel(0, 0, 1, 2, 3); Print(1);"}) {
        SCOPED_TRACE(text);
        Script("none.js", text);
        Finished done = Run({"none.js", "-i", SamplePath(), "-o", "same.png"});
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        EXPECT_EQ(done.out, "1\n");
        EXPECT_EQ(done.err,
                  "qfjs: the script made no visible result layer; same.png is the source picture unchanged\n");
        ExpectPixels(ReadPicture(dir_ / "same.png"), sample.width, sample.height,
                     [&](int x, int y) { return sample.At(x, y); });

        // --quiet removes the warning, but the file is still written.
        done = Run({"none.js", "-i", SamplePath(), "-o", "quiet.png", "--quiet"});
        EXPECT_EQ(done.exitStatus, 0);
        EXPECT_EQ(done.err, "");
        EXPECT_TRUE(fs::exists(dir_ / "quiet.png"));
    }
}

TEST_F(Pictures, SeveralInputsMakeALayeredSource) {
    // Layer 0 (bottom): 3 x 2 opaque red; layer 1: 2 x 4 green at half alpha.
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "red.png").string(), Solid(3, 2, Rgba{255, 0, 0, 255}, false), false));
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "green.v2.png").string(), Solid(2, 4, Rgba{0, 255, 0, 128}, true), true));

    Script("v8.js", R"(SetVersion(8);
var p = SourcePicture;
Print(p.Type, ' ', p.LayerCount, ' ', p.CanvasWidth, 'x', p.CanvasHeight);
for (var i = 0; i < p.LayerCount; i++) {
  var l = p.GetLayer(i);
  Print(l.Name, ' ', l.X, ',', l.Y, ' ', l.Bitmap.Width, 'x', l.Bitmap.Height);
}
Print(Image.FileName, ' ', Document.FilePath);
Print(ResultPicture.Equals(SourcePicture));
)");
    // -i and --in both add inputs, in order, as layers from the bottom up.
    Finished done = Run({"v8.js", "-i", "red.png", "--in", "green.v2.png", "-o", "v8.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    // The canvas takes the largest width and height, 3 x 4. Image.FileName is the first input as
    // given, and Document.FilePath is its canonical path.
    EXPECT_EQ(done.out, "LAYER 2 3x4\nred 0,0 3x2\ngreen.v2 0,0 2x4\nred.png " +
                            (fs::canonical(dir_) / "red.png").string() + "\ntrue\n");
    // The flattened layers: green over red where both are, green alone
    // below, transparent in the corner that neither covers.
    auto flat = [](int x, int y) {
        // Half-alpha green over opaque red: sa = 128/255 ≈ 0.502, so red = 255 × 0.498 ≈ 127 and
        // green = 255 × 0.502 = 128.
        if (y < 2 && x < 2) return Rgba{127, 128, 0, 255};
        if (y < 2) return Rgba{255, 0, 0, 255};
        if (x < 2) return Rgba{0, 255, 0, 128};
        return Rgba{};
    };
    // One step of tolerance allows for rounding in the compositing.
    ExpectPixels(ReadPicture(dir_ / "v8.png"), 3, 4, flat, 1);

    Script("v7.js", R"(SetVersion(7);
Print(Image.LayerCount, ' ', Image.ActiveLayer, ' ', Image.FileName);
for (var i = 0; i < Image.LayerCount; i++) {
  var l = Image.CreateCopyLayer(i);
  Print(l.Name, ' ', l.Width, 'x', l.Height, ' ', l.Alpha, ' ', l.X, ',', l.Y, ' ', l.Hidden, ' ', l.Opacity);
}
Print(Image.GetInLayer(2));
)");
    done = Run({"v7.js", "-i", "red.png", "-i", "green.v2.png", "-o", "v7.png"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    // GetInLayer past the last index gives null, and each layer's Alpha follows whether its PNG
    // was written with alpha.
    EXPECT_EQ(done.out, "2 0 red.png\nred 3x2 false 0,0 false 100\ngreen.v2 2x4 true 0,0 false 100\nnull\n");
    ExpectPixels(ReadPicture(dir_ / "v7.png"), 3, 4, flat, 1);
}

TEST_F(Pictures, SelectionAndColourReachBothVersions) {
    Script("doc.js", R"(var c = Document.CurrentColor;
Print(Document.FilePath, ' ', Image.FileName);
Print(Document.IsSelected(2, 3), Document.IsSelected(5, 7), Document.IsSelected(1, 3), Document.IsSelected(6, 3),
      Document.IsSelected(5, 8));
Print(c.R, ',', c.G, ',', c.B, ',', c.A, ',', c.I);
var l = Image.GetInLayer(0), a = l.ActiveColor;
Print(l.SelectX, ',', l.SelectY, ',', l.SelectWidth, ',', l.SelectHeight, ' ', l.IsSelected(5, 7), l.IsSelected(6, 7));
Print(a.r, ',', a.g, ',', a.b, ',', a.a, ',', a.i);
)");
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "in.png").string(), Solid(10, 10, Rgba{1, 2, 3, 255}, false), false));
    const std::string path = (fs::canonical(dir_) / "in.png").string();
    // --selection is X,Y,W,H, so 2,3,4,5 covers x 2..5 and y 3..7: (5, 7) is inside, while (1, 3),
    // (6, 3) and (5, 8) are outside. Alpha 40 and index 7 reach Document.CurrentColor but not the
    // layer's ActiveColor, which reads alpha 255 and index 0.
    Finished done = Run({"doc.js", "-i", "in.png", "--selection", "2,3,4,5", "--color", "10,20.5,30,40,7"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out, path +
                            " in.png\n"
                            "truetruefalsefalsefalse\n"
                            "10,20.5,30,40,7\n"
                            "2,3,4,5 truefalse\n"
                            "10,20.5,30,255,0\n");

    // Defaults: no selection (everything is selected), opaque black.
    done = Run({"doc.js", "-i", "in.png", "--color=1,2,3"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    // Without --selection the whole 10 x 10 picture counts as selected, and a three-value colour
    // gets alpha 255 and index 0 in both versions.
    EXPECT_EQ(done.out, path +
                            " in.png\n"
                            "truetruetruetruetrue\n"
                            "1,2,3,255,0\n"
                            "0,0,10,10 truetrue\n"
                            "1,2,3,255,0\n");
}

// --- The example filters ---

TEST_F(Pictures, ExampleInvert) {
    const RgbaImage sample = Sample();
    Finished done = Run({Filter("invert.js"), "-i", SamplePath(), "-o", "invert.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out + done.err, "");
    // Alpha passes through unchanged.
    ExpectPixels(ReadPicture(dir_ / "invert.png"), sample.width, sample.height, [&](int x, int y) {
        const Rgba s = sample.At(x, y);
        return Rgba{std::uint8_t(255 - s.r), std::uint8_t(255 - s.g), std::uint8_t(255 - s.b), s.a};
    });
}

// The glow layer's pixel over an opaque source pixel.
Rgba Glow(Rgba source, int x, int y, int width, int height, int border, int opacity) {
    // The distance to the nearest edge; only pixels closer than `border` get glow. With border 16
    // and opacity 80, x = 0 gives alpha round(200 × 16/16) = 200 and sa = 200/255 × 0.8 ≈ 0.627,
    // so red = 255 × 0.627 + r × 0.373.
    const int distance = std::min({x, y, width - 1 - x, height - 1 - y});
    if (distance >= border) return source;
    const double alpha = std::round(200.0 * (border - distance) / border);
    const double sa = alpha / 255.0 * opacity / 100.0;
    return Rgba{Byte(255 * sa + source.r * (1 - sa)), Byte(200 * sa + source.g * (1 - sa)),
                Byte(64 * sa + source.b * (1 - sa)), 255};
}

TEST_F(Pictures, ExampleGlowLayers) {
    const RgbaImage sample = Sample();
    Script("layers.js",
           "SetVersion(8); var p = ResultPicture; Print(p.LayerCount);"
           "for (var i = 0; i < p.LayerCount; i++) Print(p.GetLayer(i).Name, ' ', p.GetLayer(i).Opacity);");
    struct Case {
        std::vector<std::string> params;
        int border;
        int opacity;
    } const cases[] = {{{}, 16, 80}, {{"-p", "5", "-p", "100"}, 5, 100}, {{"-p", "x", "-p", "101"}, 16, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        std::vector<std::string> args = {Filter("glow_layers.js"), "-i", SamplePath(), "-o", "glow.png", "--quiet"};
        // The -p values come after the other arguments.
        args.insert(args.end(), c.params.begin(), c.params.end());
        Finished done = Run(args);
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        ExpectPixels(
            ReadPicture(dir_ / "glow.png"), sample.width, sample.height,
            [&](int x, int y) { return Glow(sample.At(x, y), x, y, sample.width, sample.height, c.border, c.opacity); },
            1);
    }
}

TEST_F(Pictures, ExampleGlowLayersOnSeveralInputs) {
    // A layered source keeps its layers; the glow covers the whole canvas.
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "a.png").string(), Solid(40, 30, Rgba{0, 0, 100, 255}, false), false));
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "b.png").string(), Solid(20, 10, Rgba{50, 50, 50, 255}, false), false));
    Finished done =
        Run({Filter("glow_layers.js"), "-i", "a.png", "-i", "b.png", "-p", "4", "-o", "glow.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(
        ReadPicture(dir_ / "glow.png"), 40, 30,
        [](int x, int y) {
            // b.png is the upper layer and covers the top-left 20 x 10. The glow is measured from
            // the edges of the 40 x 30 canvas, with border 4 and the default opacity 80.
            const Rgba below = x < 20 && y < 10 ? Rgba{50, 50, 50, 255} : Rgba{0, 0, 100, 255};
            return Glow(below, x, y, 40, 30, 4, 80);
        },
        1);
}

Rgba Grey(Rgba s) {
    // Byte rounds the same weighted luma and clamps it to 0..255.
    const std::uint8_t v = Byte(0.299 * s.r + 0.587 * s.g + 0.114 * s.b);
    return Rgba{v, v, v, s.a};
}

TEST_F(Pictures, ExampleGrayscaleVersionSeven) {
    const RgbaImage sample = Sample();
    Finished done = Run({Filter("grayscale_v7.js"), "-i", SamplePath(), "-o", "grey.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(ReadPicture(dir_ / "grey.png"), sample.width, sample.height,
                 [&](int x, int y) { return Grey(sample.At(x, y)); });

    // With a selection only its pixels turn grey.
    done =
        Run({Filter("grayscale_v7.js"), "-i", SamplePath(), "-o", "part.png", "--selection", "10,20,50,30", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(ReadPicture(dir_ / "part.png"), sample.width, sample.height, [&](int x, int y) {
        // Selection 10,20,50,30 covers x 10..59 and y 20..49.
        const bool selected = x >= 10 && x < 60 && y >= 20 && y < 50;
        return selected ? Grey(sample.At(x, y)) : sample.At(x, y);
    });
}

TEST_F(Pictures, ExampleGrayscaleKeepsAlphaAndLayers) {
    // Alpha rises with x through 0, 85, 170 and 255, so column 0 is fully transparent; red is 60·x
    // and green 90·y.
    RgbaImage see(4, 3, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            see.Set(x, y, Rgba{std::uint8_t(60 * x), std::uint8_t(90 * y), 200, std::uint8_t(85 * x)});
    }
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "see.png").string(), see, true));
    ASSERT_TRUE(qfhost::WritePngFile((dir_ / "under.png").string(), Solid(4, 3, Rgba{0, 0, 0, 255}, false), false));

    Finished done = Run({Filter("grayscale_v7.js"), "-i", "see.png", "-o", "grey.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(ReadPicture(dir_ / "grey.png"), 4, 3, [&](int x, int y) {
        const Rgba g = Grey(see.At(x, y));
        // Fully transparent pixels must come out as Rgba{}, whatever colour they held.
        return g.a == 0 ? Rgba{} : g;
    });

    // Two layers: each turns grey, the see-through one stays above.
    done = Run({Filter("grayscale_v7.js"), "-i", "under.png", "-i", "see.png", "-o", "both.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    ExpectPixels(
        ReadPicture(dir_ / "both.png"), 4, 3,
        [&](int x, int y) {
            // Both layers turn grey and black stays black, so over opaque black the result is the
            // grey value scaled by alpha; column 0 gives 0 and column 3 keeps its grey.
            const Rgba g = Grey(see.At(x, y));
            const double a = g.a / 255.0;
            const std::uint8_t v = Byte(g.r * a);
            return Rgba{v, v, v, 255};
        },
        1);
}

TEST_F(Pictures, ExamplePaletteVersionSeven) {
    const RgbaImage sample = Sample();
    const int darkest[3] = {20, 24, 82};
    const int lightest[3] = {255, 214, 80};
    // 8 is the default and passes no -p, while 3 and 256 cover a small and a full palette.
    for (const int count : {8, 3, 256}) {
        SCOPED_TRACE(count);
        std::vector<std::string> args = {Filter("palette_v7.js"), "-i", SamplePath(), "-o", "palette.png", "--quiet"};
        if (count != 8) args.insert(args.end(), {"-p", std::to_string(count)});
        Finished done = Run(args);
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        ExpectPixels(ReadPicture(dir_ / "palette.png"), sample.width, sample.height, [&](int x, int y) {
            const Rgba s = sample.At(x, y);
            // Integer luma index with weights in thousandths: the sum is at most 255000, so ×
            // count / 256000 stays below count. White with count 8 gives 2040000 / 256000 = 7.97,
            // cut to 7.
            const int index = (299 * s.r + 587 * s.g + 114 * s.b) * count / 256000;
            // t runs from 0 to 1 across the palette, and each channel blends linearly from darkest
            // to lightest.
            const double t = index / (count - 1.0);
            Rgba c{0, 0, 0, 255};
            std::uint8_t* channels[3] = {&c.r, &c.g, &c.b};
            for (int i = 0; i < 3; ++i) *channels[i] = Byte(darkest[i] + (lightest[i] - darkest[i]) * t);
            return c;
        });
    }
}

TEST_F(Pictures, ExampleFiltersDescribeThemselves) {
    // Each filter opens with description lines, in Japanese too (the
    // console host's invert.js brings German instead).
    for (const char* name : {"invert.js", "glow_layers.js", "grayscale_v7.js", "palette_v7.js"}) {
        SCOPED_TRACE(name);
        const std::string text = ReadFile(ExamplesDir() / "filters" / name);
        // Each filter must start with a //qfjs: line at offset 0, and its header ends at the first
        // blank line.
        EXPECT_EQ(text.rfind("//qfjs:", 0), 0u);
        const std::string header = text.substr(0, text.find("\n\n"));
        if (std::string(name) != "invert.js") {
            EXPECT_NE(header.find("\n//qfjs(ja_jp):"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace runner_test
