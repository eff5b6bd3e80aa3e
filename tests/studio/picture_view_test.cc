// What the page is shown of a picture: reduced previews (averaged by alpha,
// partial blocks at the edges), the factor for a zoom, and the layer drawn
// alone.
#include "host/studio/picture_view.h"

#include <gtest/gtest.h>

#include "host/lib/qfhost.h"

namespace {

using qfhost::Rgba;
using qfhost::RgbaImage;

TEST(PictureViewTest, ReducedImagesAverageByAlpha) {
    RgbaImage image(3, 3, true);
    image.Set(0, 0, Rgba{200, 0, 0, 255});
    image.Set(1, 0, Rgba{0, 0, 0, 0});  // transparent: adds no colour
    image.Set(0, 1, Rgba{100, 50, 0, 255});
    image.Set(1, 1, Rgba{0, 0, 0, 0});
    image.Set(2, 0, Rgba{10, 20, 30, 255});
    image.Set(2, 2, Rgba{1, 2, 3, 128});
    const RgbaImage reduced = qfjs_studio::ReduceImage(image, 2);
    ASSERT_EQ(reduced.width, 2);
    ASSERT_EQ(reduced.height, 2);
    EXPECT_EQ(reduced.At(0, 0), (Rgba{150, 25, 0, 128}));
    // The edge blocks cover what is left: one column, one row, one pixel.
    EXPECT_EQ(reduced.At(1, 0), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(reduced.At(0, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(reduced.At(1, 1), (Rgba{1, 2, 3, 128}));
    EXPECT_EQ(qfjs_studio::ReduceImage(image, 1).pixels, image.pixels);
}

// Blocks of up to 64 x 64 pixels and larger ones are summed in sums of
// different widths; both give the average of the whole block, with every
// pixel at full colour and alpha (the largest sums).
TEST(PictureViewTest, LargeBlocksAverageTheWholeBlock) {
    for (const int factor : {64, 512}) {
        RgbaImage image(factor, factor, true);
        for (int y = 0; y < factor; ++y) {
            for (int x = 0; x < factor; ++x) {
                image.Set(x, y, (x + y) % 2 == 0 ? Rgba{255, 255, 255, 255} : Rgba{255, 0, 255, 255});
            }
        }
        const RgbaImage reduced = qfjs_studio::ReduceImage(image, factor);
        ASSERT_EQ(reduced.width, 1);
        EXPECT_EQ(reduced.At(0, 0), (Rgba{255, 128, 255, 255})) << factor;
    }
}

TEST(PictureViewTest, PreviewFactorsForAZoom) {
    const struct {
        double scale;
        int factor;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {0.7, 1}, {0.6, 2}, {0.53, 2}, {0.5, 2}, {0.3, 4}, {0.01, 64}, {1e-9, 1024}};
    for (const auto& c : cases) EXPECT_EQ(qfjs_studio::PreviewFactor(c.scale), c.factor) << c.scale;
}

TEST(PictureViewTest, MessagesCarryTheFullSize) {
    RgbaImage image(5, 4, false);
    const qfjs_studio::ImageMessage message =
        qfjs_studio::MakeImageMessage(qfjs_studio::ImageKind::kResult, 0x1'0000'0007, -2, image, 10, 8);
    const std::uint8_t expected[32] = {'Q', 'F', 'P', 'X', 1, 0, 0, 0, 7,  0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                                       5,   0,   0,   0,   4, 0, 0, 0, 10, 0, 0, 0, 8,    0,    0,    0};
    EXPECT_TRUE(std::equal(message.header.begin(), message.header.end(), expected));
    EXPECT_EQ(message.pixels.size(), 5u * 4 * 4);
}

TEST(PictureViewTest, ALayerAloneIsItsPixelsWhereItsFoldersPutIt) {
    qfhost::Factory factory;
    qfhost::Picture* picture = factory.NewLayerPicture(6, 6);
    qfhost::Layer* folder = factory.NewFolderLayer("folder");
    folder->set_position(1, 1);
    folder->set_opacity(50);
    qfhost::Bitmap* dot = factory.MakeBitmap(1, 1, qfhost::PixelFormat::kRgba32);
    dot->SetPixelColor(0, 0, Rgba{9, 8, 7, 255});
    qfhost::Layer* layer = factory.NewBitmapLayer("dot", dot, 2, 3);
    layer->set_hidden(true);
    layer->set_opacity(10);
    ASSERT_TRUE(picture->AppendLayer(folder));
    ASSERT_TRUE(folder->AppendChild(layer));

    RgbaImage alone;
    ASSERT_TRUE(qfjs_studio::LayerImage(*picture, "0.0", &alone));
    EXPECT_EQ(alone.At(3, 4), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(alone.At(2, 3), (Rgba{0, 0, 0, 0}));
    // Nothing of the layer changed.
    EXPECT_TRUE(layer->hidden());
    EXPECT_EQ(layer->opacity(), 10);
    EXPECT_EQ(layer->x(), 2);
    for (const char* missing : {"1", "0.1", "0.0.0", "", "x", "0.", "-1", "99999999999"}) {
        EXPECT_FALSE(qfjs_studio::LayerImage(*picture, missing, &alone)) << missing;
    }
}

}  // namespace
