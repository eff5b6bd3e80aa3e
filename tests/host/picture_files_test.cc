// The file layer beyond PNG: format names and recognition, the options,
// round trips of still pictures, animations and OpenRaster layer trees,
// palettes kept from GIF files, and refusal of damaged or oversized files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/lib/qfhost.h"
#include "magick_files.h"
#include "tests/host/test_png.h"

namespace {

using qfhost::AniFrame;
using qfhost::Bitmap;
using qfhost::Factory;
using qfhost::FileFormat;
using qfhost::Layer;
using qfhost::Picture;
using qfhost::PictureType;
using qfhost::PixelFormat;
using qfhost::Rgba;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream truncates the file, writes, and flushes when it is destroyed at the end
    // of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

class PictureFilesTest : public ::testing::Test {
protected:
    // A w x h bitmap whose pixels all differ, with alpha falling to the
    // right when `format` has alpha.
    Bitmap* Pattern(int w, int h, PixelFormat format) {
        Bitmap* b = factory.MakeBitmap(w, h, format);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The channels are computed in int and narrowed to uint8_t, so they wrap modulo
                // 256 once they pass 255 (x * 37 does so from x = 7).
                b->SetPixelColor(x, y,
                                 Rgba{static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 53),
                                      static_cast<std::uint8_t>(200 - x - y), static_cast<std::uint8_t>(255 - x * 20)});
            }
        }
        return b;
    }
    Picture* Load(const std::string& path, const std::string& options = "") {
        // options is JSON text. The result is null when loading fails or when the loaded object is
        // not a picture.
        return qfhost::AsPicture(factory.LoadPicture(path.c_str(), options.c_str()));
    }
    Factory factory;
    qfhost_test::TempDir dir;
};

TEST(FileFormatsTest, NamesExtensionsAndContent) {
    // Names ignore case and a leading dot, and "bmp" is not a supported format.
    EXPECT_EQ(qfhost::FileFormatFromName("JPG"), FileFormat::kJpeg);
    EXPECT_EQ(qfhost::FileFormatFromName(".tif"), FileFormat::kTiff);
    EXPECT_EQ(qfhost::FileFormatFromName("OpenRaster"), FileFormat::kOra);
    EXPECT_EQ(qfhost::FileFormatFromName("bmp"), FileFormat::kUnknown);
    EXPECT_EQ(qfhost::FileFormatFromName(""), FileFormat::kUnknown);
    // Only the last dot of the last path component counts, so "/a.webp/photo" has no extension and
    // "x." has an empty one.
    EXPECT_EQ(qfhost::FileFormatFromExtension("/a/photo.v1.JPEG"), FileFormat::kJpeg);
    EXPECT_EQ(qfhost::FileFormatFromExtension("/a.webp/photo"), FileFormat::kUnknown);
    EXPECT_EQ(qfhost::FileFormatFromExtension("x.openraster"), FileFormat::kUnknown);
    EXPECT_EQ(qfhost::FileFormatFromExtension("x."), FileFormat::kUnknown);
    EXPECT_STREQ(qfhost::FileFormatExtension(FileFormat::kJpeg), ".jpg");

    // SniffFileFormat decides by the first bytes, not by the name. The same file "f" is rewritten
    // for each case.
    qfhost_test::TempDir dir;
    const struct {
        const char* bytes;
        std::size_t size;
        FileFormat format;
    } heads[] = {
        {"\x89PNG\r\n\x1a\n....", 12, FileFormat::kPng},
        {"\xff\xd8\xff\xe0", 4, FileFormat::kJpeg},
        {"GIF89a......", 12, FileFormat::kGif},
        {"II*\0........", 12, FileFormat::kTiff},
        {"MM\0*........", 12, FileFormat::kTiff},
        {"RIFF....WEBP", 12, FileFormat::kWebp},
        {"RIFF....WAVE", 12, FileFormat::kUnknown},
        {"PK\x03\x04 not a zip", 14, FileFormat::kUnknown},
        {"\x89PN", 3, FileFormat::kUnknown},
        {"", 0, FileFormat::kUnknown},
    };
    // The size is given explicitly because some heads contain zero bytes. A RIFF file also needs
    // the WEBP form, a zip header alone is not recognised, and a 3-byte head, an empty file or a
    // missing file give kUnknown.
    for (const auto& h : heads) {
        WriteBytes(dir.File("f"), std::string(h.bytes, h.size));
        EXPECT_EQ(qfhost::SniffFileFormat(dir.File("f")), h.format) << std::string(h.bytes, h.size);
    }
    EXPECT_EQ(qfhost::SniffFileFormat(dir.File("missing")), FileFormat::kUnknown);
}

TEST(FileOptionsTest, SaveOptionsAreCheckedKeyByKey) {
    qfhost::SaveOptions o;
    // Unknown keys are skipped, while known keys must have the right type and range.
    ASSERT_TRUE(qfhost::ParseSaveOptions(
        R"({"Format":"JPG","Quality":55,"Lossless":true,"TiffCompression":"Deflate","Loop":3,"Unknown":[1]})", &o));
    EXPECT_EQ(o.format, FileFormat::kJpeg);
    EXPECT_EQ(o.quality, 55);
    EXPECT_TRUE(o.lossless);
    EXPECT_EQ(o.tiff_compression, qfhost::SaveOptions::TiffCompression::kDeflate);
    EXPECT_EQ(o.loop, 3);
    // An explicit Format wins over the file's extension.
    EXPECT_EQ(qfhost::SaveFormatFor("/x/out.gif", o), FileFormat::kJpeg);
    // Parsing the empty text resets every option: quality goes back to 90 and the format goes back
    // to following the extension.
    ASSERT_TRUE(qfhost::ParseSaveOptions("", &o));
    EXPECT_EQ(o.quality, 90);
    EXPECT_EQ(qfhost::SaveFormatFor("/x/out.gif", o), FileFormat::kGif);
    // An extension with no writer falls back to PNG.
    EXPECT_EQ(qfhost::SaveFormatFor("/x/out.bmp", o), FileFormat::kPng);
    // Each text breaks one rule: an unknown or non-string format, a quality outside 1..100 or
    // fractional, a non-boolean Lossless, an unknown compression, a loop count outside 0..65535, a
    // non-object, or broken JSON.
    for (const char* bad :
         {R"({"Format":"bmp"})", R"({"Format":1})", R"({"Quality":0})", R"({"Quality":101})", R"({"Quality":50.5})",
          R"({"Lossless":"yes"})", R"({"TiffCompression":"zip"})", R"({"Loop":-1})", R"({"Loop":65536})", "[]", "{"}) {
        EXPECT_FALSE(qfhost::ParseSaveOptions(bad, &o)) << bad;
    }
    qfhost::LoadOptions load;
    // IndexColor must be a boolean; false asks for direct colour on load.
    EXPECT_TRUE(qfhost::ParseLoadOptions(R"({"IndexColor":false})", &load));
    EXPECT_FALSE(load.keep_index);
    EXPECT_FALSE(qfhost::ParseLoadOptions(R"({"IndexColor":0})", &load));
}

TEST_F(PictureFilesTest, LosslessFormatsGiveThePixelsBack) {
    const struct {
        const char* file;
        const char* options;
        PixelFormat format;
    } cases[] = {
        {"a.png", "", PixelFormat::kRgb24},
        {"b.png", "", PixelFormat::kRgba32},
        {"c.tif", "", PixelFormat::kRgb24},
        {"d.tiff", "{\"TiffCompression\":\"none\"}", PixelFormat::kRgba32},
        {"e.webp", "{\"Lossless\":true}", PixelFormat::kRgba32},
        {"f.ora", "", PixelFormat::kRgba32},
    };
    // For each lossless format, the loaded picture, flattened, must equal the original byte for
    // byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bitmap* original = Pattern(9, 7, c.format);
        ASSERT_TRUE(factory.WritePicture(factory.NewSinglePicture(original), dir.File(c.file), c.options));
        // No file named as the target plus ".qfhost-partial" may remain after a successful write.
        EXPECT_FALSE(std::filesystem::exists(dir.File(c.file) + ".qfhost-partial"));
        Picture* back = Load(dir.File(c.file));
        ASSERT_NE(back, nullptr);
        const qfhost::RgbaImage pixels = qfhost::FlattenPicture(*back);
        EXPECT_EQ(pixels.pixels, original->ToRgba().pixels);
    }
}

TEST_F(PictureFilesTest, OpaqueAlphaIsDroppedAndJpegGetsTheBackground) {
    // An RGBA bitmap without a transparent pixel writes RGB; JPEG, which has
    // no alpha, shows a transparent pixel over "Background".
    Bitmap* opaque = Pattern(4, 3, PixelFormat::kRgba32);
    // MapColors replaces each pixel with the function's result; here alpha becomes 255, so no
    // pixel is transparent.
    opaque->MapColors([](Rgba c) { return Rgba{c.r, c.g, c.b, 255}; });
    ASSERT_TRUE(factory.WritePicture(factory.NewSinglePicture(opaque), dir.File("opaque.png")));
    qfhost::PngImage png;
    ASSERT_TRUE(qfhost::ReadPngFile(dir.File("opaque.png"), true, &png));
    EXPECT_FALSE(png.has_alpha);

    Bitmap* hole = factory.MakeBitmap(16, 16, PixelFormat::kRgba32);  // transparent black
    ASSERT_TRUE(
        factory.WritePicture(factory.NewSinglePicture(hole), dir.File("hole.jpg"), R"({"Background":[0,128,255]})"));
    Picture* back = Load(dir.File("hole.jpg"));
    ASSERT_NE(back, nullptr);
    const Rgba c = back->bitmap()->PixelColor(8, 8);
    // JPEG is lossy, so each channel is checked within 3.
    EXPECT_NEAR(c.r, 0, 3);
    EXPECT_NEAR(c.g, 128, 3);
    EXPECT_NEAR(c.b, 255, 3);
    EXPECT_FALSE(back->bitmap()->has_alpha());
}

TEST_F(PictureFilesTest, AnimationsKeepFramesAndTimes) {
    Picture* animation = factory.NewAnimationPicture(6, 4);
    const Rgba colours[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}};
    for (const Rgba& colour : colours) {
        Bitmap* b = factory.MakeBitmap(6, 4, PixelFormat::kRgba32);
        // Each frame is filled with one colour, and the third frame is fully transparent.
        b->MapColors([&](Rgba) { return colour; });
        animation->AppendFrame(b);
    }
    animation->frames()[0]->SetSecondsTime(1, 4);     // 250 ms
    animation->frames()[1]->SetFrameRateTime(25, 1);  // 40 ms
    animation->frames()[2]->SetSecondsTime(3, 2);     // 1500 ms
    // Lossless keeps WebP exact; the same options go to every format.
    for (const char* file : {"a.gif", "a.webp", "a.tif"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(factory.WritePicture(animation, dir.File(file), R"({"Lossless":true})"));
        Picture* back = Load(dir.File(file));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->type(), PictureType::kAnimation);
        ASSERT_EQ(back->frames().size(), 3u);
        EXPECT_EQ(back->current_frame_index(), 0);
        for (std::size_t i = 0; i < 3; ++i) {
            const Rgba c = back->frames()[i]->bitmap()->PixelColor(2, 2);
            EXPECT_EQ(c.a, colours[i].a) << i;
            // For the transparent frame only the alpha is compared.
            if (colours[i].a) {
                EXPECT_EQ(c, colours[i]) << i;
            }
        }
        if (std::string(file) == "a.tif") continue;  // TIFF pages have no times
        const AniFrame* f = back->frames()[0];
        EXPECT_EQ(f->time_type(), 0);
        // Times come back as a fraction of seconds with time type 0, and the 25 frames per second
        // come back as 40 ms.
        EXPECT_EQ(f->sec_numerator() * 1000 / f->sec_denominator(), 250);
        EXPECT_EQ(back->frames()[1]->sec_numerator() * 1000 / back->frames()[1]->sec_denominator(), 40);
        // 3/2 is kept as written, not turned into milliseconds.
        EXPECT_EQ(back->frames()[2]->sec_numerator(), 3);
        EXPECT_EQ(back->frames()[2]->sec_denominator(), 2);
    }
    // One frame only where the format has no frames, or when asked for.
    ASSERT_TRUE(factory.WritePicture(animation, dir.File("one.gif"), R"({"Frame":1})"));
    Picture* one = Load(dir.File("one.gif"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->type(), PictureType::kSingle);
}

TEST_F(PictureFilesTest, GifAndPngPalettesAreKept) {
    // ImageMagick writes a GIF with a palette of its own and a transparent
    // entry; the host keeps the palette and the indices, and writes them
    // again as a palette PNG.
    ASSERT_EQ(magick_test::Convert({"-size", "8x6", "xc:#3060c0", "-fill", "#e0a020", "-draw", "rectangle 1,1 4,4",
                                    "-fill", "#00ff00", "-draw", "point 6,5", "-transparent", "#00ff00", "p.gif"},
                                   dir.path()),
              "");
    // Convert runs in the temp folder and returns an empty string on success. The host loads the
    // resulting GIF as index colour with alpha.
    Picture* gif = Load(dir.File("p.gif"));
    ASSERT_NE(gif, nullptr);
    const Bitmap* b = gif->bitmap();
    ASSERT_TRUE(b && b->is_index());
    EXPECT_TRUE(b->has_alpha());
    const qfhost::RgbaImage magick = magick_test::DecodeWithMagick(dir.File("p.gif"));
    // The host's colours must equal ImageMagick's decoding exactly, and the same pixels must be
    // transparent.
    const magick_test::Difference d = magick_test::Compare(b->ToRgba(), magick);
    EXPECT_TRUE(d.sameSize && d.maxColor == 0 && d.alphaMismatches == 0) << magick_test::Describe(d);
    EXPECT_EQ(b->PixelColor(6, 5).a, 0);

    ASSERT_TRUE(factory.WritePicture(gif, dir.File("p.png")));
    qfhost::PngImage png;
    ASSERT_TRUE(qfhost::ReadPngFile(dir.File("p.png"), true, &png));
    ASSERT_TRUE(png.indexed);
    // For an index bitmap, data() holds the index bytes, so the PNG keeps the same indices.
    EXPECT_EQ(png.pixels, b->data());
    ASSERT_EQ(png.palette_count, b->palette_count());
    for (int i = 0; i < png.palette_count; ++i) {
        // Each PNG palette entry here is 4 bytes: red, green, blue, alpha.
        const std::uint8_t* e = png.palette.data() + i * 4;
        EXPECT_EQ((Rgba{e[0], e[1], e[2], e[3]}), b->PaletteColor(i)) << i;
    }
    // IndexColor false loads the same GIF as RGBA32.
    Picture* direct = Load(dir.File("p.gif"), R"({"IndexColor":false})");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->bitmap()->format(), PixelFormat::kRgba32);
}

TEST_F(PictureFilesTest, OpenRasterKeepsTheLayerTree) {
    Picture* p = factory.NewLayerPicture(20, 10);
    // The name holds XML-special characters and "índex" holds a non-ASCII one; both must come back
    // unchanged through the layer stack.
    Layer* folder = factory.NewFolderLayer("Folder <&\"'>");
    folder->set_position(-3, 2);
    folder->set_opacity(37);
    Layer* inner = factory.NewFolderLayer("inner");
    inner->set_hidden(true);
    // A 3 x 2 index bitmap with 4 entries, with one pixel set to index 3.
    Bitmap* index = factory.MakeBitmap(3, 2, PixelFormat::kIndex8, 4);
    index->SetPixelIndex(1, 1, 3);
    p->AppendLayer(factory.NewBitmapLayer("base", Pattern(20, 10, PixelFormat::kRgb24)));
    p->AppendLayer(folder);
    folder->AppendChild(factory.NewBitmapLayer("índex", index, 5, 6));
    folder->AppendChild(inner);
    inner->AppendChild(factory.NewBitmapLayer("deep", Pattern(2, 2, PixelFormat::kRgba32), 1, 1));
    p->AppendLayer(factory.NewBitmapLayer("empty", nullptr));
    ASSERT_TRUE(factory.WritePicture(p, dir.File("tree.ora")));

    Picture* back = Load(dir.File("tree.ora"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->type(), PictureType::kLayer);
    EXPECT_EQ(back->canvas_width(), 20);
    // The top level holds base, the folder and the empty layer, and the hidden inner folder keeps
    // its child.
    ASSERT_EQ(back->layers().size(), 3u);
    const Layer* f = back->layers()[1];
    EXPECT_EQ(f->name(), "Folder <&\"'>");
    EXPECT_TRUE(f->is_folder());
    EXPECT_EQ(f->x(), -3);
    EXPECT_EQ(f->y(), 2);
    EXPECT_EQ(f->opacity(), 37);
    ASSERT_EQ(f->children().size(), 2u);
    const Layer* i = f->children()[0];
    EXPECT_EQ(i->name(), "índex");
    EXPECT_EQ(i->x(), 5);
    ASSERT_TRUE(i->bitmap() && i->bitmap()->is_index());
    // The index bitmap comes back as index colour with the same palette and indices.
    EXPECT_TRUE(i->bitmap()->SameContent(*index));
    EXPECT_TRUE(f->children()[1]->hidden());
    ASSERT_EQ(f->children()[1]->children().size(), 1u);
    EXPECT_EQ(f->children()[1]->children()[0]->name(), "deep");
    EXPECT_EQ(back->layers()[2]->bitmap()->width(), 1);  // a layer without a bitmap: 1 x 1 transparent
    EXPECT_TRUE(back->layers()[0]->bitmap()->SameContent(*p->layers()[0]->bitmap()));

    // A picture without layers becomes one layer "Background".
    ASSERT_TRUE(
        factory.WritePicture(factory.NewSinglePicture(Pattern(4, 4, PixelFormat::kRgb24)), dir.File("one.ora")));
    Picture* one = Load(dir.File("one.ora"));
    ASSERT_TRUE(one && one->layers().size() == 1u);
    EXPECT_EQ(one->layers()[0]->name(), "Background");
}

TEST_F(PictureFilesTest, DamagedAndOversizedFilesAreRefused) {
    // Real files cut in half, and OpenRaster archives that break a rule.
    Picture* still = factory.NewSinglePicture(Pattern(40, 30, PixelFormat::kRgb24));
    for (const char* file : {"a.jpg", "a.tif", "a.webp", "a.gif", "a.ora"}) {
        ASSERT_TRUE(factory.WritePicture(still, dir.File(file))) << file;
        const std::string whole = ReadBytes(dir.File(file));
        // The first half of each file is written under a new name, and each of these cut files
        // must be refused.
        WriteBytes(dir.File(std::string("cut-") + file), whole.substr(0, whole.size() / 2));
        EXPECT_EQ(Load(dir.File(std::string("cut-") + file)), nullptr) << file;
    }
    ASSERT_TRUE(factory.WritePicture(still, dir.File("layer.png")));
    const std::string layer = ReadBytes(dir.File("layer.png"));
    // Wraps the given layers in the root stack of a 40 x 30 image.
    const auto stack = [](const std::string& inner) {
        return "<image w=\"40\" h=\"30\"><stack>" + inner + "</stack></image>";
    };
    std::string deep = "<layer src=\"l.png\"/>";
    // kMaxLayerDepth stacks around the layer, plus the root stack added by stack(), nest one level
    // beyond the limit.
    for (int level = 0; level < qfhost::kMaxLayerDepth; ++level) deep = "<stack>" + deep + "</stack>";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
    } archives[] = {
        {"fine", {{"mimetype", "image/openraster"}, {"stack.xml", stack("<layer src=\"l.png\"/>")}, {"l.png", layer}}},
        {"no mimetype", {{"stack.xml", stack("<layer src=\"l.png\"/>")}, {"l.png", layer}}},
        {"other mimetype", {{"mimetype", "image/x-krita"}, {"stack.xml", stack("")}}},
        {"missing layer", {{"mimetype", "image/openraster"}, {"stack.xml", stack("<layer src=\"gone.png\"/>")}}},
        {"layer not png",
         {{"mimetype", "image/openraster"}, {"stack.xml", stack("<layer src=\"l.png\"/>")}, {"l.png", "text"}}},
        {"broken xml", {{"mimetype", "image/openraster"}, {"stack.xml", "<image w=\"40\" h=\"30\"><stack>"}}},
        {"no canvas", {{"mimetype", "image/openraster"}, {"stack.xml", "<image><stack/></image>"}}},
        {"too deep", {{"mimetype", "image/openraster"}, {"stack.xml", stack(deep)}, {"l.png", layer}}},
    };
    for (const auto& a : archives) {
        ASSERT_TRUE(magick_test::WriteZip(dir.File("x.ora"), a.members)) << a.name;
        // Only "fine" loads. The others lack or change the mimetype, name a missing or non-PNG
        // layer, have broken XML, give no canvas size, or nest too deep.
        EXPECT_EQ(Load(dir.File("x.ora")) != nullptr, std::string(a.name) == "fine") << a.name;
    }

    // The factory's memory budget holds for every frame of an animation.
    Picture* animation = factory.NewAnimationPicture(64, 64);
    for (int i = 0; i < 4; ++i) animation->AppendFrame(Pattern(64, 64, PixelFormat::kRgb24));
    ASSERT_TRUE(factory.WritePicture(animation, dir.File("anim.gif")));
    Factory small;
    // There are four 64 x 64 frames at 4 bytes per pixel: a budget for three refuses the file, and
    // one for exactly four admits it.
    small.set_memory_budget(3 * 64 * 64 * 4);
    EXPECT_EQ(small.LoadPicture(dir.File("anim.gif").c_str(), ""), nullptr);
    small.set_memory_budget(4 * 64 * 64 * 4);
    EXPECT_NE(small.LoadPicture(dir.File("anim.gif").c_str(), ""), nullptr);
}

TEST_F(PictureFilesTest, FailedWritesLeaveNothingBehind) {
    Picture* still = factory.NewSinglePicture(Pattern(5, 5, PixelFormat::kRgb24));
    for (const char* file : {"a.jpg", "a.tif", "a.webp", "a.gif", "a.ora"}) {
        SCOPED_TRACE(file);
        // A missing parent folder makes the write fail.
        EXPECT_FALSE(factory.WritePicture(still, dir.File(std::string("no/such/") + file)));
        // A folder in the way of the file: refused, nothing left beside it.
        std::filesystem::create_directory(dir.File(std::string("dir-") + file));
        EXPECT_FALSE(factory.WritePicture(still, dir.File(std::string("dir-") + file)));
        EXPECT_TRUE(std::filesystem::is_directory(dir.File(std::string("dir-") + file)));
        EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("dir-") + file + ".qfhost-partial")));
    }
}

}  // namespace
