// A batch over a folder of mixed picture files, made by ImageMagick, through
// the real qfmacro and console host: every file comes out in its own format
// (or the chosen one) and ImageMagick's reading of each output matches its
// own negation of the input within what the format loses; animations keep
// frames and delays, OpenRaster files their layers.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_test_support.h"
#include "magick_files.h"

namespace {

using magick_test::Convert;
using magick_test::NegationMismatch;

// Fixture that fills "in" with one file per kind: JPEG, 16-bit PNG, palette PNG with a transparent
// circle, LZW TIFF, WebP, a five-frame looping GIF with distinct delays, a still GIF and a
// two-layer OpenRaster zip.
class MixedFolderTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string in = tree_.Path("in");
        std::filesystem::create_directories(in);
        const std::vector<std::vector<std::string>> makes = {
            {"-size", "48x32", "gradient:#ff8000-#0040c0", "-quality", "92", "a.jpg"},
            {"-size", "48x32", "gradient:#ff8000-#0040c0", "-depth", "16", "b.png"},
            {"-size", "40x30", "xc:#3060c0", "-fill", "#e0a020", "-draw", "rectangle 5,5 20,20", "-fill", "#00ff00",
             "-draw", "circle 30,20 34,20", "-transparent", "#00ff00", "PNG8:c.png"},
            {"-size", "48x32", "gradient:#20c040-#f0f0f0", "-depth", "8", "-compress", "lzw", "d.tif"},
            {"-size", "48x32", "gradient:#ff8000-#0040c0", "-quality", "90", "e.webp"},
            {"-delay",  "10",     "-size", "24x16",     "xc:red", "-delay", "20",      "xc:green", "-delay", "30",
             "xc:blue", "-delay", "40",    "xc:yellow", "-delay", "50",     "xc:gray", "-loop",    "0",      "f.gif"},
            {"-size", "20x12", "xc:#102030", "-fill", "#f0e0d0", "-draw", "rectangle 2,2 9,9", "h.gif"},
            {"-size", "30x20", "xc:#204080", "-depth", "8", "under.png"},
            {"-size", "10x6", "xc:#f0c000", "-depth", "8", "over.png"},
        };
        // The last word of each command names the file it makes; every command must return an
        // empty text.
        for (const std::vector<std::string>& make : makes) ASSERT_EQ(Convert(make, in), "");
        // A two-layer OpenRaster file; its layer files stay out of the batch.
        const std::string stack =
            "<?xml version='1.0' encoding='UTF-8'?>\n<image w=\"30\" h=\"20\"><stack>"
            "<layer name=\"over\" src=\"data/over.png\" x=\"4\" y=\"3\" opacity=\"0.6\"/>"
            "<layer name=\"under\" src=\"data/under.png\"/></stack></image>";
        // The zip holds the two layer PNGs made just above; the first layer in the stack, "over",
        // is drawn at (4,3) with opacity 0.6 over the full-size "under".
        ASSERT_TRUE(magick_test::WriteZip(tree_.Path("in/g.ora"),
                                          {{"mimetype", "image/openraster"},
                                           {"stack.xml", stack},
                                           {"data/over.png", qfconsole_test::ReadFile(tree_.Path("in/over.png"))},
                                           {"data/under.png", qfconsole_test::ReadFile(tree_.Path("in/under.png"))}}));
        std::filesystem::create_directories(tree_.Path("layers"));
        for (const char* layer : {"over.png", "under.png"}) {
            // The layer PNGs are moved out of "in" so the batch does not list them, and they stay
            // available as references for each output layer.
            std::filesystem::rename(tree_.Path(std::string("in/") + layer), tree_.Path(std::string("layers/") + layer));
        }
        // The description holds an empty object, so each run takes its settings from the options
        // the test passes.
        tree_.WriteText("batch.qfmacro", "{}");
    }

    qfconsole_test::ProgramResult Qfmacro(const std::vector<std::string>& args) {
        std::vector<std::string> argv{QFMACRO_EXE, "batch.qfmacro"};
        argv.insert(argv.end(), args.begin(), args.end());
        // Runs in the tree root, so "batch.qfmacro", "in" and "out" resolve inside the scratch
        // tree.
        return qfconsole_test::RunProgram(argv, tree_.root());
    }

    std::string P(const std::string& relative) const { return tree_.Path(relative); }

    qfconsole_test::ScratchTree tree_;
};

TEST_F(MixedFolderTest, InvertedInTheirOwnFormats) {
    const std::string invert = std::string(QFCONSOLE_SOURCE_DIR) + "/examples/filters/invert.js";
    const qfconsole_test::ProgramResult run = Qfmacro({"-i", "in", "-o", "out", "-a", invert, "-t", "2"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // 8 files: the nine made files minus the two moved layers, plus g.ora.
    EXPECT_EQ(qfconsole_test::CountLinesStartingWith(run.out, "8 files: 8 written, 0 skipped, 0 failed."), 1)
        << run.out;

    // Tolerances passed to NegationMismatch: zero where the output must match exactly, larger for
    // the lossy JPEG and WebP.
    const struct {
        const char* name;
        int maxColor;
        double meanColor;
    } stills[] = {{"a.jpg", 12, 2.0}, {"b.png", 1, 1.0},   {"c.png", 0, 0.0},
                  {"d.tif", 0, 0.0},  {"e.webp", 16, 2.5}, {"h.gif", 0, 0.0}};
    for (const auto& s : stills) {
        EXPECT_EQ(
            NegationMismatch(P(std::string("out/") + s.name), P(std::string("in/") + s.name), s.maxColor, s.meanColor),
            "");
    }
    // Each frame keeps its own delay, not only the first.
    EXPECT_EQ(magick_test::FrameDelays(P("out/f.gif")), (std::vector<int>{10, 20, 30, 40, 50}));
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(NegationMismatch(P("out/f.gif"), P("in/f.gif"), 4, 4.0, frame), "") << "frame " << frame;
    }
    // The layered file keeps both layers, each inverted on its own.
    const std::vector<std::pair<std::string, std::string>> members = magick_test::ReadZip(P("out/g.ora"));
    int layers = 0;
    for (const auto& [name, bytes] : members) {
        // Output layers are named layer1 and layer2 in stack order, so layer1 is the top "over"
        // layer. Other members, such as stack.xml, are skipped.
        const std::string original = name == "data/layer1.png"   ? "over.png"
                                     : name == "data/layer2.png" ? "under.png"
                                                                 : "";
        if (original.empty()) continue;
        ++layers;
        // NegationMismatch takes paths, so each member is written to disk before it is compared
        // with its original layer at zero tolerance.
        std::ofstream(P("member.png"), std::ios::binary) << bytes;
        EXPECT_EQ(NegationMismatch(P("member.png"), P("layers/" + original), 0, 0.0), "") << name;
    }
    // Exactly two layers must be found, so a merged or missing layer fails the test.
    EXPECT_EQ(layers, 2);
}

TEST_F(MixedFolderTest, ConvertedToTheChosenFormat) {
    // A CONVERT batch into TIFF: every input becomes a .tif file; the
    // animation becomes five pages, the layered file its merged picture.
    const qfconsole_test::ProgramResult run = Qfmacro({"-i", "in", "-o", "out", "-m", "tiff"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> outputs;
    for (const std::string& file : tree_.Files()) {
        // rfind with position 0 is a prefix test, and substr(4) strips "out/"; the list is already
        // sorted by Files.
        if (file.rfind("out/", 0) == 0) outputs.push_back(file.substr(4));
    }
    EXPECT_EQ(outputs,
              (std::vector<std::string>{"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "f.tif", "g.tif", "h.tif"}));
    const magick_test::ToolRun pages =
        magick_test::RunTool("identify", {"-format", "%m %wx%h\n", "out/f.tif"}, tree_.root());
    // The animation becomes five 24x16 TIFF pages, one per frame.
    EXPECT_EQ(pages.output, "TIFF 24x16\nTIFF 24x16\nTIFF 24x16\nTIFF 24x16\nTIFF 24x16\n");
    // No script runs in this batch, so the lossless TIFF input must come out pixel-identical.
    const magick_test::Difference same = magick_test::Compare(magick_test::DecodeWithMagick(P("out/d.tif")),
                                                              magick_test::DecodeWithMagick(P("in/d.tif")));
    EXPECT_TRUE(same.sameSize && same.maxColor == 0) << magick_test::Describe(same);
}

}  // namespace
