// PNG files: every input kind, refusal of bad files, and what is written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "host/lib/qfhost.h"
#include "tests/host/test_png.h"

namespace {

using qfhost::AsPicture;
using qfhost::Bitmap;
using qfhost::Factory;
using qfhost::Picture;
using qfhost::PixelFormat;
using qfhost::Rgba;
using qfhost_test::PngLayout;
using qfhost_test::PngPixels;
using Row = std::vector<std::uint8_t>;

// One read scenario: the file to write, the load options, the pixel type name and alpha flag the
// loaded bitmap must report, and the colours expected for the first three pixels of row 0.
struct ReadCase {
    const char* name;
    PngLayout layout;
    const char* options;
    const char* pixelType;
    bool alpha;
    std::vector<Rgba> topRow;  // the colours of row 0
};

// Height always equals the number of rows given. Width defaults to 3 because every read case
// checks exactly three pixels. Rows must already be packed for the chosen depth; nothing here
// checks their length against width.
PngLayout Layout(int colorType, int depth, std::vector<Row> rows, int width = 3) {
    PngLayout s;
    s.width = width;
    s.height = static_cast<int>(rows.size());
    s.colorType = colorType;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Each test gets its own Factory and scratch directory. Files are written with libpng through the
// helper, so the loader is checked against input it did not produce itself.
class PngIoTest : public ::testing::Test {
protected:
    // Options default to an empty string. Refused files are expected to come back as nullptr.
    Picture* Load(const std::string& path, const char* options = "") {
        return AsPicture(factory.LoadPicture(path.c_str(), options));
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions.
    // After a failed write the path is still returned, so the load that follows fails as well.
    std::string Write(const std::string& name, const PngLayout& layout) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(qfhost_test::WritePng(path, layout));
        return path;
    }
    // A 2×1 bitmap holding a and b, left to right.
    Bitmap* Image(Rgba a, Rgba b, PixelFormat format) {
        Bitmap* bitmap = factory.MakeBitmap(2, 1, format);
        bitmap->SetPixelColor(0, 0, a);
        bitmap->SetPixelColor(1, 0, b);
        return bitmap;
    }

    Factory factory;
    qfhost_test::TempDir dir;
};

// Worked cases: palette2's byte 0b00011000 holds 2-bit indices 00, 01 and 10, giving 0, 1 and 2,
// and its last pair is padding. grey1's 0xA0 is bits 1, 0, 1, giving white, black, white. In
// grey4, the nibbles F, 0 and 8 scale by 17 to 255, 0 and 136. 16-bit samples such as 0x7F7F and
// 0x8080 come out as their high byte, 127 and 128. In palette8, index 3 lies beyond the two tRNS
// entries, so it is opaque, while index 1's tRNS value is 0.
TEST_F(PngIoTest, ReadsEveryColourTypeAndDepth) {
    PngLayout palette8 = Layout(PNG_COLOR_TYPE_PALETTE, 8, {{0, 3, 1}, {2, 2, 2}});
    palette8.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    palette8.paletteAlpha = {128, 0};
    PngLayout palette2 = Layout(PNG_COLOR_TYPE_PALETTE, 2, {{0b00011000}});  // 0, 1, 2
    palette2.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    PngLayout greyKey = Layout(PNG_COLOR_TYPE_GRAY, 8, {{7, 8, 9}});
    greyKey.transparentGrey = 8;
    PngLayout interlaced = Layout(PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0}});
    interlaced.interlaced = true;

    // Palette files stay INDEX8 unless IndexColor is false. Expanded, they become RGBA32 only when
    // there is a tRNS chunk, and RGB24 otherwise. palette2expanded also shows that an unknown
    // option key is accepted. greyAlpha16's third pixel keeps its white colour under zero alpha.
    // The interlaced file must read exactly like plain rgb8.
    const ReadCase cases[] = {
        {"grey8",
         Layout(PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}, {1, 2, 3}}),
         "",
         "RGB24",
         false,
         {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
        {"grey1",
         Layout(PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}),
         "",
         "RGB24",
         false,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"grey4",
         Layout(PNG_COLOR_TYPE_GRAY, 4, {{0xF0, 0x80}}),
         "",
         "RGB24",
         false,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {136, 136, 136, 255}}},
        {"grey16",
         Layout(PNG_COLOR_TYPE_GRAY, 16, {{0xFF, 0xFF, 0x80, 0x80, 0, 0}}),
         "",
         "RGB24",
         false,
         {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}},
        {"greyKey", greyKey, "", "RGBA32", true, {{7, 7, 7, 255}, {8, 8, 8, 0}, {9, 9, 9, 255}}},
        {"greyAlpha8",
         Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{100, 50, 0, 0, 255, 255}}),
         "",
         "RGBA32",
         true,
         {{100, 100, 100, 50}, {0, 0, 0, 0}, {255, 255, 255, 255}}},
        {"greyAlpha16",
         Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0x7F, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}}),
         "",
         "RGBA32",
         true,
         {{127, 127, 127, 255}, {0, 0, 0, 0}, {255, 255, 255, 0}}},
        {"rgb8",
         Layout(PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}),
         "",
         "RGB24",
         false,
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}},
        {"rgb16",
         Layout(PNG_COLOR_TYPE_RGB, 16,
                {{0xFF, 0xFF, 0, 0, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xFF}}),
         "",
         "RGB24",
         false,
         {{255, 0, 127, 255}, {0, 0, 0, 255}, {128, 128, 255, 255}}},
        {"rgba8",
         Layout(PNG_COLOR_TYPE_RGB_ALPHA, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
         "",
         "RGBA32",
         true,
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
        {"rgba16",
         Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16,
                {{0xFF, 0xFF, 0, 0, 0, 0, 0x7F, 0x7F, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}}),
         "",
         "RGBA32",
         true,
         {{255, 0, 0, 127}, {0, 255, 0, 255}, {0, 0, 0, 0}}},
        {"palette8", palette8, "", "INDEX8", true, {{255, 0, 0, 128}, {9, 9, 9, 255}, {0, 255, 0, 0}}},
        {"palette8expanded",
         palette8,
         "{\"IndexColor\":false}",
         "RGBA32",
         true,
         {{255, 0, 0, 128}, {9, 9, 9, 255}, {0, 255, 0, 0}}},
        {"palette2", palette2, "", "INDEX8", false, {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}}},
        {"palette2expanded",
         palette2,
         "{\"IndexColor\":false,\"Other\":1}",
         "RGB24",
         false,
         {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}}},
        {"interlaced", interlaced, "", "RGB24", false, {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}},
    };
    // SCOPED_TRACE adds the case name to every failure reported inside the loop body.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture* p = Load(Write(std::string(c.name) + ".png", c.layout), c.options);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetType(), "SINGLE");
        Bitmap* b = p->bitmap();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetWidth(), c.layout.width);
        EXPECT_EQ(b->GetHeight(), c.layout.height);
        EXPECT_EQ(b->GetPixelType(), c.pixelType);
        EXPECT_EQ(b->HasAlpha(), c.alpha);
        for (int x = 0; x < 3; ++x) {
            const Rgba got = b->PixelColor(x, 0), want = c.topRow[static_cast<std::size_t>(x)];
            // Channels are printed as ints so that uint8_t values show up as numbers rather than
            // characters.
            EXPECT_EQ(got, want) << "x " << x << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                 << int(got.a);
        }
    }
}

// Four palette entries but only one tRNS value. Entry 0 keeps alpha 128, entry 1 reads back at
// 255, and entry 2 is pure blue. Pixel x=1 must still hold its raw index, 3, rather than a colour.
TEST_F(PngIoTest, PaletteImagesKeepTheirPaletteAndIndices) {
    PngLayout layout = Layout(PNG_COLOR_TYPE_PALETTE, 8, {{0, 3, 1}});
    layout.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    layout.paletteAlpha = {128};
    Picture* p = Load(Write("p.png", layout));
    ASSERT_NE(p, nullptr);
    Bitmap* b = p->bitmap();
    EXPECT_EQ(b->GetPaletteCount(), 4);
    EXPECT_EQ(b->GetPixelI(1, 0), 3);
    EXPECT_EQ(b->GetPaletteA(0), 128);
    EXPECT_EQ(b->GetPaletteA(1), 255);
    EXPECT_EQ(b->GetPaletteB(2), 255);
}

TEST_F(PngIoTest, RefusesFilesThatAreNotUsablePng) {
    const std::string good = Write("good.png", Layout(PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    const std::string bytes = qfhost_test::ReadFile(good);
    // The cuts below need the file to be longer than its signature and IHDR chunk, which together
    // take 33 bytes.
    ASSERT_GT(bytes.size(), 40u);
    std::string badCrc = bytes;
    // 8 signature bytes, plus 4 length bytes, 4 type bytes and 13 IHDR data bytes, add up to 29.
    // So offset 29 is the first byte of the IHDR CRC.
    badCrc[29] = static_cast<char>(badCrc[29] ^ 0xFF);  // first byte of the header's CRC
    // "truncated header" stops inside the IHDR data. "missing end" drops the last 12 bytes, which
    // form IEND: length, type and CRC with no data.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"text", "hello, this is not a picture"},
        {"signature only", bytes.substr(0, 8)},
        {"signature and garbage", bytes.substr(0, 8) + std::string(200, '\x5a')},
        {"truncated header", bytes.substr(0, 20)},
        {"truncated data", bytes.substr(0, bytes.size() / 2)},
        {"missing end", bytes.substr(0, bytes.size() - 12)},
        {"corrupted header crc", badCrc},
    };
    for (const auto& [name, content] : files) {
        const std::string path = dir.File(std::string(name) + ".png");
        qfhost_test::WriteFile(path, content);
        EXPECT_EQ(Load(path), nullptr) << name;
    }
    // A nonexistent file, a directory, an empty path and a null path must all be refused without
    // crashing.
    EXPECT_EQ(Load(dir.File("missing.png")), nullptr);
    EXPECT_EQ(Load(dir.path()), nullptr);  // a directory
    EXPECT_EQ(Load(""), nullptr);
    EXPECT_EQ(factory.LoadPicture(nullptr, ""), nullptr);
    ASSERT_NE(Load(good), nullptr);
    // The options are malformed JSON, a JSON array, a bare number, and IndexColor with a non-bool
    // value. Each is refused even though the file itself is good.
    for (const char* badOptions : {"{", "[]", "7", "{\"IndexColor\":1}"}) {
        EXPECT_EQ(Load(good, badOptions), nullptr) << badOptions;
    }
    // Null options are treated like empty ones.
    EXPECT_NE(Load(good, nullptr), nullptr);
}

TEST_F(PngIoTest, RefusesPicturesBeyondTheSizeLimits) {
    // At 1 bit per pixel, a 40000-pixel row packs into 40000 / 8 = 5000 bytes, and 30000 pixels
    // into 3750 bytes. 40000 is refused and 30000 accepted, so the width limit lies somewhere
    // between them.
    PngLayout wide = Layout(PNG_COLOR_TYPE_GRAY, 1, {Row(5000, 0)}, 40000);
    EXPECT_EQ(Load(Write("wide.png", wide)), nullptr);
    PngLayout limit = Layout(PNG_COLOR_TYPE_GRAY, 1, {Row(3750, 0)}, 30000);
    Picture* p = Load(Write("limit.png", limit));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetCanvasWidth(), 30000);
}

TEST_F(PngIoTest, WritesRgbOrRgbaAsTheImageNeeds) {
    struct SaveCase {
        const char* name;
        PixelFormat format;
        const char* options;
        bool pngAlpha;
        Rgba second;  // what the file holds for the second pixel
    };
    // The second pixel is fully transparent, so each case shows how alpha and background are
    // handled.
    const Rgba first{10, 20, 30, 255}, second{200, 100, 50, 0};
    // RGB24 has no alpha, so the file holds 255. With Alpha false, the transparent pixel is
    // replaced entirely by the background: white by default, or black when given. Alpha null
    // behaves like no option, and Compression 9 is accepted.
    const SaveCase cases[] = {
        {"rgb", PixelFormat::kRgb24, "", false, {200, 100, 50, 255}},
        {"rgba", PixelFormat::kRgba32, "", true, {200, 100, 50, 0}},
        {"rgba forced rgb", PixelFormat::kRgba32, "{\"Alpha\":false}", false, {255, 255, 255, 255}},
        {"rgba on black", PixelFormat::kRgba32, "{\"Alpha\":false,\"Background\":[0,0,0]}", false, {0, 0, 0, 255}},
        {"rgb forced rgba", PixelFormat::kRgb24, "{\"Alpha\":true}", true, {200, 100, 50, 255}},
        {"auto", PixelFormat::kRgba32, "{\"Alpha\":null,\"Compression\":9}", true, {200, 100, 50, 0}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture* p = factory.NewSinglePicture(Image(first, second, c.format));
        const std::string path = dir.File(std::string(c.name) + ".png");
        ASSERT_TRUE(factory.SavePicture(p, path.c_str(), c.options));
        PngPixels png;
        // ReadPng always converts to RGBA, so a file without alpha reads back with channel 3 equal
        // to 255.
        ASSERT_TRUE(qfhost_test::ReadPng(path, &png));
        EXPECT_EQ(png.width, 2);
        EXPECT_EQ(png.hasAlpha, c.pngAlpha);
        EXPECT_TRUE(png.hasColor);
        EXPECT_FALSE(png.colormapped);
        EXPECT_EQ((Rgba{png.At(0, 0, 0), png.At(0, 0, 1), png.At(0, 0, 2), png.At(0, 0, 3)}), first);
        EXPECT_EQ((Rgba{png.At(1, 0, 0), png.At(1, 0, 1), png.At(1, 0, 2), png.At(1, 0, 3)}), c.second);
        // After a successful save, no sibling file ending in .qfhost-partial may be left behind.
        EXPECT_FALSE(std::filesystem::exists(path + ".qfhost-partial"));
    }
}

TEST_F(PngIoTest, RoundTripKeepsThePixels) {
    // The same path is reused, so the second format's file replaces the first.
    for (PixelFormat format : {PixelFormat::kRgb24, PixelFormat::kRgba32}) {
        Bitmap* b = factory.MakeBitmap(5, 4, format);
        // Values stay in range: x*50 reaches at most 200, y*60 at most 180, and alpha drops no
        // lower than 255-4-3 = 248.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                b->SetPixelColor(x, y,
                                 Rgba{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 60), 7,
                                      static_cast<std::uint8_t>(255 - x - y)});
        const std::string path = dir.File("round.png");
        ASSERT_TRUE(factory.WritePicture(factory.NewSinglePicture(b), path));
        Picture* back = factory.ReadPicture(path);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->bitmap()->SameContent(*b)) << qfhost::PixelTypeName(format);
    }
}

TEST_F(PngIoTest, WritesIndexLayerAndAnimationPicturesFlattened) {
    // A two-entry index image whose second pixel uses index 1. The test expects the file to be
    // flattened to colour with no alpha, with index 0 written as 0 and index 1 as 255 in the red
    // channel.
    Bitmap* index = factory.MakeBitmap(2, 1, PixelFormat::kIndex8, 2);
    index->SetPixelIndex(1, 0, 1);
    const std::string indexPath = dir.File("index.png");
    ASSERT_TRUE(factory.WritePicture(factory.NewSinglePicture(index), indexPath));
    PngPixels png;
    ASSERT_TRUE(qfhost_test::ReadPng(indexPath, &png));
    EXPECT_FALSE(png.hasAlpha);
    EXPECT_EQ(png.At(0, 0, 0), 0);
    EXPECT_EQ(png.At(1, 0, 0), 255);

    // A 3×2 canvas with a 2×1 layer placed at (1,1). Only canvas pixels (1,1) and (2,1), which
    // become red and green, are covered, so (0,0) must come out transparent.
    Picture* layered = factory.NewLayerPicture(3, 2);
    layered->AppendLayer(
        factory.NewBitmapLayer("a", Image({255, 0, 0, 255}, {0, 255, 0, 255}, PixelFormat::kRgb24), 1, 1));
    const std::string layerPath = dir.File("layer.png");
    ASSERT_TRUE(factory.WritePicture(layered, layerPath));
    ASSERT_TRUE(qfhost_test::ReadPng(layerPath, &png));
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_TRUE(png.hasAlpha);  // the canvas is not covered
    EXPECT_EQ(png.At(0, 0, 3), 0);
    EXPECT_EQ(png.At(1, 1, 0), 255);
    EXPECT_EQ(png.At(2, 1, 1), 255);

    Picture* animation = factory.NewAnimationPicture(2, 1);
    animation->AppendFrame(Image({1, 1, 1, 255}, {1, 1, 1, 255}, PixelFormat::kRgb24));
    animation->AppendFrame(Image({2, 2, 2, 255}, {2, 2, 2, 255}, PixelFormat::kRgb24));
    const std::string animationPath = dir.File("animation.png");
    ASSERT_TRUE(factory.WritePicture(animation, animationPath));  // the current frame: the last added
    ASSERT_TRUE(qfhost_test::ReadPng(animationPath, &png));
    EXPECT_EQ(png.At(0, 0, 0), 2);
    // Frame picks a frame by its 0-based index. Index 2 is past the two frames, so the write
    // fails.
    ASSERT_TRUE(factory.WritePicture(animation, animationPath, "{\"Frame\":0}"));
    ASSERT_TRUE(qfhost_test::ReadPng(animationPath, &png));
    EXPECT_EQ(png.At(0, 0, 0), 1);
    EXPECT_FALSE(factory.WritePicture(animation, animationPath, "{\"Frame\":2}"));
}

TEST_F(PngIoTest, SaveFailuresReturnFalse) {
    Picture* p = factory.NewSinglePicture(Image({1, 2, 3, 255}, {4, 5, 6, 255}, PixelFormat::kRgb24));
    const std::string path = dir.File("ok.png");
    // Each of these is refused: a null picture, a null or empty path, a missing directory, a
    // picture with no bitmap, an animation with no frames, and a picture made by another Factory.
    EXPECT_FALSE(factory.SavePicture(nullptr, path.c_str(), ""));
    EXPECT_FALSE(factory.SavePicture(p, nullptr, ""));
    EXPECT_FALSE(factory.SavePicture(p, "", ""));
    EXPECT_FALSE(factory.SavePicture(p, dir.File("no/such/dir/x.png").c_str(), ""));
    EXPECT_FALSE(factory.SavePicture(factory.NewSinglePicture(nullptr), path.c_str(), ""));
    EXPECT_FALSE(factory.SavePicture(factory.NewAnimationPicture(2, 2), path.c_str(), ""));
    Factory other;
    EXPECT_FALSE(
        factory.SavePicture(other.NewSinglePicture(other.MakeBitmap(1, 1, PixelFormat::kRgb24)), path.c_str(), ""));
    // Compression 10 fails even though 9 is accepted elsewhere. A Background needs three
    // components, each within 0–255. Frame must be an integer.
    for (const char* bad : {"{", "[1]", "{\"Alpha\":\"yes\"}", "{\"Background\":[1,2]}", "{\"Background\":[1,2,300]}",
                            "{\"Compression\":10}", "{\"Frame\":1.5}"}) {
        EXPECT_FALSE(factory.SavePicture(p, path.c_str(), bad)) << bad;
    }
    // None of the refused saves may have created the file.
    EXPECT_FALSE(std::filesystem::exists(path));

    // A directory in the way: nothing is written, nothing is left behind.
    const std::string blocked = dir.File("blocked");
    // A directory occupies the target path, so the save must fail.
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(factory.SavePicture(p, blocked.c_str(), ""));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked + ".qfhost-partial"));

    // An existing file is replaced only by a complete new one.
    ASSERT_TRUE(factory.SavePicture(p, path.c_str(), ""));
    const std::string before = qfhost_test::ReadFile(path);
    // A bad option after a good save must leave the earlier file unchanged, byte for byte.
    EXPECT_FALSE(factory.SavePicture(p, path.c_str(), "{\"Compression\":99}"));
    EXPECT_EQ(qfhost_test::ReadFile(path), before);
}

}  // namespace
