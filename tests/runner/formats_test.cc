// Picture files through qfjs, judged by ImageMagick: inputs that ImageMagick
// made in every format go through the example filters and come out in the
// same format, and ImageMagick's own reading of the outputs must match its
// own negation of the inputs within what the format loses; animations keep
// their frames and delays; OpenRaster files keep their layer tree.
#include <fstream>
#include <functional>

#include <pugixml.hpp>

#include "magick_files.h"
#include "runner_process.h"

namespace runner_test {
namespace {

using magick_test::Compare;
using magick_test::Convert;
using magick_test::DecodeWithMagick;
using magick_test::Describe;
using magick_test::NegationMismatch;

using Formats = RunnerTest;

std::string Filter(const std::string& name) {
    return (ExamplesDir() / "filters" / name).string();
}

struct FormatCase {
    const char* name;
    std::vector<std::string> make;  // convert's arguments; the last is the input file
    const char* output;
    int maxColor;              // the format's loss: largest difference of a colour value
    double meanColor;          // and the mean one
    const char* pngColorType;  // for PNG outputs: the colour type ImageMagick must see ("" any)
};

const std::vector<FormatCase>& Cases() {
    static const std::vector<FormatCase> cases = {
        // Lossy formats: one more encoding at quality 90.
        {"jpeg", {"-size", "64x48", "gradient:#ff8000-#0040c0", "-quality", "92", "in.jpg"}, "out.jpg", 12, 2.0, ""},
        {"webp", {"-size", "64x48", "gradient:#ff8000-#0040c0", "-quality", "90", "in.webp"}, "out.webp", 16, 2.5, ""},
        // 16-bit samples are held as 8 bits: at most one step off.
        {"png16", {"-size", "64x48", "gradient:#ff8000-#0040c0", "-depth", "16", "in.png"}, "out.png", 1, 1.0, "2"},
        {"palette png with transparency",
         {"-size", "40x30", "xc:#3060c0", "-fill", "#e0a020", "-draw", "rectangle 5,5 20,20", "-fill", "#00ff00",
          "-draw", "circle 30,20 34,20", "-transparent", "#00ff00", "PNG8:in.png"},
         "out.png",
         0,
         0.0,
         "3"},
        {"interlaced grey png",
         {"-size", "30x20", "gradient:white-black", "-colorspace", "Gray", "-depth", "8", "-interlace", "PNG",
          "in.png"},
         "out.png",
         0,
         0.0,
         ""},
        {"tiff",
         {"-size", "64x48", "gradient:#ff8000-#0040c0", "-depth", "8", "-compress", "lzw", "in.tif"},
         "out.tif",
         0,
         0.0,
         ""},
    };
    return cases;
}

TEST_F(Formats, EveryFormatInvertedAsImageMagickNegatesIt) {
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Convert(c.make, dir_.string()), "");
        const std::string input = c.make.back().substr(c.make.back().find(':') + 1);
        for (const char* filter : {"invert.js", "bulk_invert.js"}) {
            SCOPED_TRACE(filter);
            const Finished done = Run({Filter(filter), "-i", input, "-o", c.output, "--quiet"});
            ASSERT_EQ(done.exitStatus, 0) << done.err;
            EXPECT_EQ(NegationMismatch((dir_ / c.output).string(), (dir_ / input).string(), c.maxColor, c.meanColor),
                      "");
            if (*c.pngColorType) {
                const magick_test::ToolRun type = magick_test::RunTool(
                    "identify", {"-format", "%[png:IHDR.color-type-orig]", c.output}, dir_.string());
                EXPECT_EQ(type.output, c.pngColorType);
            }
        }
    }
}

TEST_F(Formats, PalettesOfBothVersionsRoundTrip) {
    // A palette PNG from ImageMagick: version 7 reads it as an 8-bit DIB and
    // its index-colour result layer comes out as a palette PNG again; the
    // version 8 palette inversion keeps palette and indices.
    ASSERT_EQ(Convert({"-size", "40x30", "gradient:#3060c0-#e0a020", "-colors", "16", "PNG8:in.png"}, dir_.string()),
              "");
    Finished done = Run({Filter("palette_v7.js"), "-i", "in.png", "-p", "6", "-o", "v7.png", "--quiet"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(
        magick_test::RunTool("identify", {"-format", "%[png:IHDR.color-type-orig]", "v7.png"}, dir_.string()).output,
        "3");
    qfhost::PngImage written;
    ASSERT_TRUE(qfhost::ReadPngFile((dir_ / "v7.png").string(), true, &written));
    EXPECT_TRUE(written.indexed);
    EXPECT_EQ(written.palette_count, 6);

    done = Run({Filter("invert.js"), "-i", "in.png", "-o", "v8.png", "--quiet"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    qfhost::PngImage original, inverted;
    ASSERT_TRUE(qfhost::ReadPngFile((dir_ / "in.png").string(), true, &original));
    ASSERT_TRUE(qfhost::ReadPngFile((dir_ / "v8.png").string(), true, &inverted));
    ASSERT_TRUE(original.indexed && inverted.indexed);
    EXPECT_EQ(inverted.pixels, original.pixels);
    ASSERT_EQ(inverted.palette_count, original.palette_count);
    for (int i = 0; i < original.palette_count * 4; ++i) {
        const int expected = i % 4 == 3 ? original.palette[i] : 255 - original.palette[i];
        EXPECT_EQ(inverted.palette[i], expected) << "entry " << i / 4;
    }
}

TEST_F(Formats, AnimatedGifKeepsItsFramesAndDelays) {
    // Five frames with five delays; a frame-wise filter; ImageMagick must
    // see the same frames and delays in the result, each frame inverted.
    const char* colours[] = {"#ff0000", "#00a000", "#0000ff", "#ffff00", "#804020"};
    std::vector<std::string> make;
    for (int i = 0; i < 5; ++i) {
        make.insert(make.end(),
                    {"-delay", std::to_string(10 * (i + 1)), "-size", "24x16", std::string("xc:") + colours[i]});
    }
    make.insert(make.end(), {"-loop", "0", "in.gif"});
    ASSERT_EQ(Convert(make, dir_.string()), "");
    ASSERT_EQ(magick_test::FrameDelays((dir_ / "in.gif").string()), (std::vector<int>{10, 20, 30, 40, 50}));
    Script("info.js",
           "SetVersion(8); var p = SourcePicture; Print(p.Type, ' ', p.AniFrameCount, ' ', "
           "p.CanvasWidth, 'x', p.CanvasHeight); for (var i = 0; i < p.AniFrameCount; i++) "
           "Print(p.GetAniFrame(i).Time);");
    Finished done = Run({"info.js", "-i", "in.gif"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out, "ANIMATION 5 24x16\n100\n200\n300\n400\n500\n");

    for (const char* output : {"out.gif", "out.webp"}) {
        SCOPED_TRACE(output);
        done = Run({Filter("invert.js"), "-i", "in.gif", "-o", output, "--quiet"});
        ASSERT_EQ(done.exitStatus, 0) << done.err;
        const std::string path = (dir_ / output).string();
        // ImageMagick reads WebP delays in milliseconds' tenths as it
        // writes GIF ones: both in hundredths of a second.
        EXPECT_EQ(magick_test::FrameDelays(path), (std::vector<int>{10, 20, 30, 40, 50}));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(NegationMismatch(path, (dir_ / "in.gif").string(), 4, 4.0, i), "") << "frame " << i;
        }
    }
}

// An OpenRaster file made here from ImageMagick PNGs and a stack.xml: a
// folder "Group" (50 %) holding "Top" (at 10, 5) and "Middle" (75 %), and
// "Bottom" below it.
class OpenRaster : public RunnerTest {
protected:
    void MakeFile(const std::string& name) {
        ASSERT_EQ(Convert({"-size", "40x30", "xc:#204080", "bottom.png"}, dir_.string()), "");
        ASSERT_EQ(Convert({"-size", "12x8", "xc:#f0c000", "top.png"}, dir_.string()), "");
        ASSERT_EQ(
            Convert({"-size", "20x10", "gradient:#ff000080-#00ff00ff", "-depth", "8", "middle.png"}, dir_.string()),
            "");
        const std::string stack =
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<image version=\"0.0.5\" w=\"40\" h=\"30\"><stack>\n"
            " <stack name=\"Group\" opacity=\"0.5\" visibility=\"visible\">\n"
            "  <layer name=\"Top\" src=\"data/top.png\" x=\"10\" y=\"5\"/>\n"
            "  <layer name=\"Middle\" src=\"data/middle.png\" opacity=\"0.75\"/>\n"
            " </stack>\n"
            " <layer name=\"Bottom\" src=\"data/bottom.png\" x=\"0\" y=\"0\" opacity=\"1.0\" visibility=\"visible\"/>\n"
            "</stack></image>\n";
        ASSERT_TRUE(
            magick_test::WriteZip((dir_ / name).string(), {{"mimetype", "image/openraster"},
                                                           {"stack.xml", stack},
                                                           {"data/top.png", ReadFile(dir_ / "top.png")},
                                                           {"data/middle.png", ReadFile(dir_ / "middle.png")},
                                                           {"data/bottom.png", ReadFile(dir_ / "bottom.png")}}));
    }

    // The written stack.xml as "name x y opacity visibility src" lines, top
    // first, folders as "[name ...]" around their children.
    std::string DescribeStack(const std::string& file) {
        std::string xml;
        for (const auto& [name, bytes] : magick_test::ReadZip((dir_ / file).string())) {
            if (name == "stack.xml") xml = bytes;
        }
        pugi::xml_document document;
        if (!document.load_string(xml.c_str())) return "no readable stack.xml";
        std::string text;
        const std::function<void(const pugi::xml_node&)> visit = [&](const pugi::xml_node& stack) {
            for (const pugi::xml_node& node : stack.children()) {
                const bool folder = std::string(node.name()) == "stack";
                text += std::string(folder ? "[" : "") + node.attribute("name").value() + " " +
                        node.attribute("x").value() + " " + node.attribute("y").value() + " " +
                        node.attribute("opacity").value() + " " + node.attribute("visibility").value() +
                        (folder ? "" : std::string(" ") + node.attribute("src").value()) + "\n";
                if (folder) {
                    visit(node);
                    text += "]\n";
                }
            }
        };
        visit(document.child("image").child("stack"));
        return text;
    }

    std::string Member(const std::string& file, const std::string& member) {
        for (const auto& [name, bytes] : magick_test::ReadZip((dir_ / file).string())) {
            if (name == member) return bytes;
        }
        return std::string();
    }
};

TEST_F(OpenRaster, LayerScriptRenamesMovesAndHidesLayers) {
    MakeFile("in.ora");
    Script("edit.js", R"(SetVersion(8);
var p = ResultPicture;
function Tree(layer, indent) {
    var line = indent + layer.Name + ' ' + layer.Type + ' ' + layer.X + ',' + layer.Y + ' ' + layer.Opacity +
               (layer.Hidden ? ' hidden' : '') + (layer.IsBitmap ? ' ' + layer.Bitmap.Width + 'x' + layer.Bitmap.Height : '');
    Print(line);
    for (var c = layer.ChildCount - 1; c >= 0; c--) Tree(layer.GetChild(c), indent + '  ');
}
Print(p.Type, ' ', p.CanvasWidth, 'x', p.CanvasHeight, ' ', p.LayerCount);
for (var i = p.LayerCount - 1; i >= 0; i--) Tree(p.GetLayer(i), '');
var group = p.GetLayer(1), top = group.GetChild(1), middle = group.GetChild(0);
group.Name = 'Sky'; group.Opacity = 40;
top.Name = 'Sun'; top.X = top.X + 3; top.Y = 7;
p.AddLayer(middle);          // out of the folder, to the top of the picture
middle.Hidden = true;
)");
    const Finished done = Run({"edit.js", "-i", "in.ora", "-o", "out.ora"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out,
              "LAYER 40x30 2\n"
              "Group FOLDER 0,0 50\n"
              "  Top BITMAP 10,5 100 12x8\n"
              "  Middle BITMAP 0,0 75 20x10\n"
              "Bottom BITMAP 0,0 100 40x30\n");
    EXPECT_EQ(DescribeStack("out.ora"),
              "Middle 0 0 0.75 hidden data/layer1.png\n"
              "[Sky 0 0 0.40 visible\n"
              "Sun 13 7 1.00 visible data/layer2.png\n"
              "]\n"
              "Bottom 0 0 1.00 visible data/layer3.png\n");
    // The layers' pixels are the files' pixels, and the archive is one that
    // painting programs recognise: the mimetype first and stored.
    const std::vector<std::pair<std::string, std::string>> members = magick_test::ReadZip((dir_ / "out.ora").string());
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.front(), (std::pair<std::string, std::string>{"mimetype", "image/openraster"}));
    const std::pair<const char*, const char*> layers[] = {
        {"data/layer1.png", "middle.png"}, {"data/layer2.png", "top.png"}, {"data/layer3.png", "bottom.png"}};
    for (const auto& [member, original] : layers) {
        std::ofstream((dir_ / "member.png").string(), std::ios::binary) << Member("out.ora", member);
        const magick_test::Difference d =
            Compare(DecodeWithMagick((dir_ / "member.png").string()), DecodeWithMagick((dir_ / original).string()));
        EXPECT_TRUE(d.sameSize && d.maxColor == 0 && d.alphaMismatches == 0) << member << ": " << Describe(d);
    }
    for (const char* derived : {"mergedimage.png", "Thumbnails/thumbnail.png"}) {
        EXPECT_FALSE(Member("out.ora", derived).empty()) << derived;
    }
}

TEST_F(OpenRaster, InvertReachesEveryLayer) {
    // The example filter on a layered picture inverts each layer's own
    // bitmap, not the merged view that is drawn again at every read: from
    // an OpenRaster file and from two --in files alike.
    MakeFile("in.ora");
    for (const char* filter : {"invert.js", "bulk_invert.js"}) {
        SCOPED_TRACE(filter);
        Finished done = Run({Filter(filter), "-i", "in.ora", "-o", "out.ora", "--quiet"});
        ASSERT_EQ(done.exitStatus, 0) << done.err;
        const std::pair<const char*, const char*> layers[] = {
            {"data/layer1.png", "top.png"}, {"data/layer2.png", "middle.png"}, {"data/layer3.png", "bottom.png"}};
        for (const auto& [member, original] : layers) {
            std::ofstream((dir_ / "member.png").string(), std::ios::binary) << Member("out.ora", member);
            EXPECT_EQ(NegationMismatch((dir_ / "member.png").string(), (dir_ / original).string(), 0, 0.0), "")
                << member;
        }

        done = Run({Filter(filter), "-i", "bottom.png", "-i", "top.png", "-o", "two.ora", "--quiet"});
        ASSERT_EQ(done.exitStatus, 0) << done.err;
        EXPECT_EQ(DescribeStack("two.ora"),
                  "top 0 0 1.00 visible data/layer1.png\n"
                  "bottom 0 0 1.00 visible data/layer2.png\n");
        const std::pair<const char*, const char*> two[] = {{"data/layer1.png", "top.png"},
                                                           {"data/layer2.png", "bottom.png"}};
        for (const auto& [member, original] : two) {
            std::ofstream((dir_ / "member.png").string(), std::ios::binary) << Member("two.ora", member);
            EXPECT_EQ(NegationMismatch((dir_ / "member.png").string(), (dir_ / original).string(), 0, 0.0), "")
                << member;
        }
    }
}

TEST_F(Formats, ScriptsLoadAndSavePictureFilesThroughTheSameLayer) {
    // LoadPicture and SavePicture of a script reach the same file layer as
    // --in and --out: an animation comes in with its frames and times, a
    // layered picture goes out as OpenRaster, options reach the writer.
    ASSERT_EQ(Convert({"-delay", "20", "-size", "8x6", "xc:red", "-delay", "70", "xc:blue", "anim.gif"}, dir_.string()),
              "");
    Script("files.js", R"(SetVersion(8);
var a = LoadPicture('anim.gif');
Print(a.Type, ' ', a.AniFrameCount, ' ', a.GetAniFrame(0).Time, ' ', a.GetAniFrame(1).Time);
Print(SavePicture(a, 'copy.webp', { Lossless: true }), ' ', SavePicture(a.GetAniFrame(1).Bitmap, 'blue.jpg', { Quality: 30 }));
var layered = CreatePicture(8, 6, 24);
layered.Type = 'LAYER';
var top = CreateBitmapLayer(4, 4);
top.Name = 'Top'; top.X = 2; top.Opacity = 60;
layered.AddLayer(top);
Print(SavePicture(layered, 'made.ora'), ' ', SavePicture(layered, 'made.png', { Format: 'tiff' }));
var back = LoadPicture('made.ora');
Print(back.Type, ' ', back.LayerCount, ' ', back.GetLayer(1).Name, ' ', back.GetLayer(1).X, ' ', back.GetLayer(1).Opacity);
Print(LoadPicture('copy.webp').AniFrameCount, ' ', SavePicture(a, 'bad.jpg', { Quality: 0 }), ' ', LoadPicture('files.js'));
)");
    const Finished done = Run({"files.js"});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out, "ANIMATION 2 200 700\ntrue true\ntrue true\nLAYER 2 Top 2 60\n2 false null\n");
    EXPECT_EQ(magick_test::FrameDelays((dir_ / "copy.webp").string()), (std::vector<int>{20, 70}));
    EXPECT_EQ(magick_test::RunTool("identify", {"-format", "%Q", "blue.jpg"}, dir_.string()).output, "30");
    EXPECT_EQ(magick_test::RunTool("identify", {"-format", "%m", "made.png"}, dir_.string()).output, "TIFF");
    EXPECT_FALSE(fs::exists(dir_ / "bad.jpg"));
}

TEST_F(Formats, OptionsAndRefusedFiles) {
    ASSERT_EQ(Convert({"-size", "64x48", "gradient:#ff8000-#0040c0", "in.png"}, dir_.string()), "");
    // The writer's options reach the file: ImageMagick reads the JPEG
    // quality back.
    ASSERT_EQ(Run({Filter("bulk_invert.js"), "-i", "in.png", "-o", "q95.jpg", "--save-options", "{\"Quality\":95}"})
                  .exitStatus,
              0);
    ASSERT_EQ(
        Run({Filter("bulk_invert.js"), "-i", "in.png", "-o", "q20.jpg", "--save-options={\"Quality\":20}"}).exitStatus,
        0);
    EXPECT_EQ(magick_test::RunTool("identify", {"-format", "%Q", "q95.jpg"}, dir_.string()).output, "95");
    EXPECT_EQ(magick_test::RunTool("identify", {"-format", "%Q", "q20.jpg"}, dir_.string()).output, "20");
    // "Format" writes another format than the extension names.
    ASSERT_EQ(Run({Filter("bulk_invert.js"), "-i", "in.png", "-o", "x.png", "--save-options", "{\"Format\":\"tiff\"}"})
                  .exitStatus,
              0);
    EXPECT_EQ(magick_test::RunTool("identify", {"-format", "%m", "x.png"}, dir_.string()).output, "TIFF");

    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"-o", "out.bmp"}, "the extension names no format qfjs writes"},
        {{"-o", "out"}, "the extension names no format qfjs writes"},
        {{"-o", "a.png", "--save-options", "{\"Quality\":0}"}, "--save-options wants"},
        {{"-o", "a.png", "--save-options", "[1]"}, "--save-options wants"},
        {{"--load-options", "{\"IndexColor\":1}"}, "--load-options wants"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> args = {Filter("invert.js"), "-i", "in.png"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const Finished done = Run(args);
        EXPECT_EQ(done.exitStatus, 2) << r.error;
        EXPECT_NE(done.err.find(r.error), std::string::npos) << done.err;
    }
    // A file that is no picture, or a damaged one, is named.
    Script("notes.jpg", "just text");
    ASSERT_EQ(Convert({"in.png", "whole.jpg"}, dir_.string()), "");
    const std::string whole = ReadFile(dir_ / "whole.jpg");
    std::ofstream((dir_ / "cut.jpg").string(), std::ios::binary) << whole.substr(0, whole.size() / 2);
    for (const char* bad : {"notes.jpg", "cut.jpg"}) {
        const Finished done = Run({Filter("invert.js"), "-i", bad, "-o", "out.png"});
        EXPECT_EQ(done.exitStatus, 2) << bad;
        EXPECT_NE(done.err.find("cannot read the picture " + std::string(bad)), std::string::npos) << done.err;
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    }
}

}  // namespace
}  // namespace runner_test
