// Compositing: one pixel over another, layer trees and whole pictures.
#include <climits>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include "host/lib/qfhost.h"

namespace {

using qfhost::Bitmap;
using qfhost::BlendOver;
using qfhost::Factory;
using qfhost::Layer;
using qfhost::Picture;
using qfhost::PixelFormat;
using qfhost::Rgba;
using qfhost::RgbaImage;

std::string Str(Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Each case blends src over dst at an opacity in percent. Case four: red at alpha 128 over opaque
// blue gives sa = 128/255 and oa = 1, so red is 255 x 128/255 = 128 and blue is 255 x 127/255 =
// 127. Case seven: both alphas are 128, so oa = 0.502 + 0.502 x 0.498 = 0.752. That gives alpha
// 0.752 x 255 = 191.8 -> 192, red 255 x 0.502 / 0.752 = 170 and green 255 x 0.250 / 0.752 = 85.
// The last two cases expect an opacity above 100 to act as 100 and one below 0 to act as 0.
TEST(CompositingTest, BlendOverFollowsStraightAlphaSourceOver) {
    const struct {
        Rgba dst, src;
        int opacity;
        const char* out;
    } cases[] = {
        {{0, 0, 255, 255}, {255, 0, 0, 255}, 100, "255,0,0,255"},
        {{0, 0, 255, 255}, {255, 0, 0, 0}, 100, "0,0,255,255"},
        {{0, 0, 255, 255}, {255, 0, 0, 255}, 0, "0,0,255,255"},
        {{0, 0, 255, 255}, {255, 0, 0, 128}, 100, "128,0,127,255"},
        {{0, 0, 255, 255}, {255, 0, 0, 255}, 50, "128,0,128,255"},  // exactly half: halves round up
        {{0, 0, 0, 0}, {255, 0, 0, 128}, 100, "255,0,0,128"},
        {{0, 255, 0, 128}, {255, 0, 0, 128}, 100, "170,85,0,192"},
        {{9, 9, 9, 0}, {0, 0, 0, 0}, 100, "0,0,0,0"},  // nothing covers: transparent black
        {{0, 0, 255, 255}, {255, 0, 0, 255}, 999, "255,0,0,255"},
        {{0, 0, 255, 255}, {255, 0, 0, 255}, -5, "0,0,255,255"},
    };
    // Only the output string is compared, so the streamed dst and src identify the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(Str(BlendOver(c.dst, c.src, c.opacity)), c.out) << Str(c.dst) << " / " << Str(c.src);
    }
}

// The formula of docs/reference-host.md in exact fractions, written as the
// page states it: sa = source alpha x opacity, da = target alpha,
// oa = sa + da (1 - sa), colour = (source sa + target da (1 - sa)) / oa,
// each result rounded to the nearest whole number, halves up.
struct Fraction {
    long long n, d;  // d > 0
};
// Reduces n/d by the gcd of |n| and d. A zero numerator always becomes 0/1, because gcd(0, d) = d,
// and ExactOver relies on that when it tests oa.n for zero. The g ? g : 1 guard only matters when
// n and d are both zero.
Fraction Make(long long n, long long d) {
    const long long g = std::gcd(n < 0 ? -n : n, d);
    return {n / (g ? g : 1), d / (g ? g : 1)};
}
// Addition, subtraction and multiplication work on cross products and reduce each result through
// Make.
Fraction operator+(Fraction a, Fraction b) {
    return Make(a.n * b.d + b.n * a.d, a.d * b.d);
}
Fraction operator-(Fraction a, Fraction b) {
    return Make(a.n * b.d - b.n * a.d, a.d * b.d);
}
Fraction operator*(Fraction a, Fraction b) {
    return Make(a.n * b.n, a.d * b.d);
}
// Division keeps d > 0 only while the divisor is positive. ExactOver divides only by oa, and only
// after checking that oa is not zero.
Fraction operator/(Fraction a, Fraction b) {
    return Make(a.n * b.d, a.d * b.n);
}
// Computes floor(n/d + 1/2) with integer division. Truncation equals floor only for n >= 0, which
// holds for every value here. Example 255/2: (510 + 2) / 4 = 128, the halves-up result the table
// expects.
int RoundHalfUp(Fraction f) {
    return static_cast<int>((2 * f.n + f.d) / (2 * f.d));
}

// Evaluates the exact formula for one pixel. It does no clamping, so callers pass opacities in
// 0..100 only.
Rgba ExactOver(Rgba dst, Rgba src, int opacityPercent) {
    const Fraction one{1, 1};
    const Fraction sa = Make(src.a, 255) * Make(opacityPercent, 100);
    const Fraction da = Make(dst.a, 255);
    const Fraction oa = sa + da * (one - sa);
    // Neither pixel covers anything, so the result is transparent black, as in the table's
    // "nothing covers" row, and no division by zero occurs.
    if (oa.n == 0) return Rgba{};
    // Each channel is the alpha-weighted sum of source and target, divided by oa to give straight
    // rather than premultiplied colour.
    const auto colour = [&](int s, int d) {
        return static_cast<std::uint8_t>(RoundHalfUp((Make(s, 1) * sa + Make(d, 1) * da * (one - sa)) / oa));
    };
    // The output alpha is oa scaled back to 0..255 and rounded the same way as the colours.
    return Rgba{colour(src.r, dst.r), colour(src.g, dst.g), colour(src.b, dst.b),
                static_cast<std::uint8_t>(RoundHalfUp(oa * Make(255, 1)))};
}

// Steps of 3 reach 255 exactly (85 x 3). The run compares 101 x 86 x 86 x 2 = 1,493,992 blends.
TEST(CompositingTest, BlendOverEqualsTheExactFormulaAtEveryOpacity) {
    // Every opacity, alphas in steps of 3 (both ends included), colours
    // that put the rounding on both sides of a half.
    const Rgba colours[][2] = {{{0, 0, 255, 0}, {255, 0, 0, 0}}, {{13, 200, 77, 0}, {250, 3, 128, 0}}};
    long long checked = 0;
    int wrong = 0;
    for (int opacity = 0; opacity <= 100; ++opacity) {
        for (int sa = 0; sa <= 255; sa += 3) {
            for (int da = 0; da <= 255; da += 3) {
                for (const auto& pair : colours) {
                    // The alphas written in colours are overwritten here by the loop values.
                    Rgba dst = pair[0], src = pair[1];
                    dst.a = static_cast<std::uint8_t>(da);
                    src.a = static_cast<std::uint8_t>(sa);
                    const Rgba expected = ExactOver(dst, src, opacity);
                    const Rgba actual = BlendOver(dst, src, opacity);
                    ++checked;
                    // ++wrong runs only on a mismatch, because of short-circuit evaluation. Only
                    // the first five failures are printed, and the final check reports the total.
                    if (actual != expected && ++wrong <= 5) {
                        ADD_FAILURE() << Str(src) << " over " << Str(dst) << " at " << opacity << "%: " << Str(actual)
                                      << ", exactly " << Str(expected);
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

class FlattenTest : public ::testing::Test {
protected:
    // Builds a w x h RGBA32 bitmap filled with c and wraps it in a bitmap layer at (x, y). Both
    // objects are created through the fixture's factory.
    Layer* Dot(const std::string& name, Rgba c, int x, int y, int w = 1, int h = 1) {
        qfhost::Bitmap* b = factory.MakeBitmap(w, h, PixelFormat::kRgba32);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) b->SetPixelColor(xx, yy, c);
        return factory.NewBitmapLayer(name, b, x, y);
    }
    Factory factory;
};

// The canvas is 4 x 2 over an opaque blue base, and layers appended later are drawn above earlier
// ones.
TEST_F(FlattenTest, VisibleLayersAreDrawnBottomToTopAtTheirPositions) {
    Picture* p = factory.NewLayerPicture(4, 2);
    p->AppendLayer(Dot("base", {0, 0, 255, 255}, 0, 0, 4, 2));
    p->AppendLayer(Dot("red", {255, 0, 0, 255}, 1, 0));
    Layer* half = Dot("half", {255, 0, 0, 255}, 2, 0);
    half->set_opacity(50);
    p->AppendLayer(half);
    Layer* hidden = Dot("hidden", {0, 255, 0, 255}, 3, 0);
    hidden->set_hidden(true);
    p->AppendLayer(hidden);
    p->AppendLayer(Dot("outside", {0, 255, 0, 255}, -1, -1));  // covers nothing
    // A position at the ends of the int range must not wrap around onto the canvas.
    p->AppendLayer(Dot("far", {0, 255, 0, 255}, INT_MAX, INT_MIN));
    // A bitmap layer with no bitmap adds nothing.
    p->AppendLayer(factory.NewBitmapLayer("empty", nullptr));
    p->AppendLayer(Dot("corner", {255, 255, 255, 255}, 2, 0, 5, 5));  // cut at the canvas edge

    const RgbaImage flat = qfhost::FlattenPicture(*p);
    ASSERT_EQ(flat.width, 4);
    ASSERT_EQ(flat.height, 2);
    // The flattened image is expected without alpha here. The 2 x 1 canvas in
    // TransparentCanvasAndPictureKinds, which leaves a pixel uncovered, is expected to carry
    // alpha.
    EXPECT_FALSE(flat.has_alpha);
    EXPECT_EQ(Str(flat.At(0, 0)), "0,0,255,255");
    EXPECT_EQ(Str(flat.At(1, 0)), "255,0,0,255");
    EXPECT_EQ(Str(flat.At(2, 1)), "255,255,255,255");
    EXPECT_EQ(Str(flat.At(0, 1)), "0,0,255,255");
    // FlattenPicture reads the layers' current state. Half at 50 % over blue now gives 127.5 ->
    // 128 in red and blue. The green layer shown at (3, 0) stays under corner, which was appended
    // after it.
    half->set_position(0, 1);
    hidden->set_hidden(false);
    const RgbaImage again = qfhost::FlattenPicture(*p);
    EXPECT_EQ(Str(again.At(0, 1)), "128,0,128,255");
    EXPECT_EQ(Str(again.At(3, 0)), "255,255,255,255");
}

// Children are placed relative to the folder: a and b land on canvas (2, 0), c at -2 lands on (0,
// 0), and nothing covers (1, 0).
TEST_F(FlattenTest, FoldersAreGroupsOffsetByTheirPosition) {
    Picture* p = factory.NewLayerPicture(4, 1);
    p->AppendLayer(Dot("base", {0, 0, 255, 255}, 0, 0, 4, 1));
    Layer* folder = factory.NewFolderLayer("f");
    folder->set_position(2, 0);
    folder->set_opacity(50);
    p->AppendLayer(folder);
    folder->AppendChild(Dot("a", {255, 0, 0, 255}, 0, 0));
    folder->AppendChild(Dot("b", {255, 0, 0, 255}, 0, 0));  // same pixel: the group is still 50 %
    folder->AppendChild(Dot("c", {255, 0, 0, 255}, -2, 0));
    const RgbaImage flat = qfhost::FlattenPicture(*p);
    // The group is flattened first and then blended once at 50 %. Blending each child at 50 % in
    // turn would give red 255 x 0.5 + 128 x 0.5 = 191.5 -> 192 and blue 64 at (2, 0).
    EXPECT_EQ(Str(flat.At(2, 0)), "128,0,128,255");
    EXPECT_EQ(Str(flat.At(0, 0)), "128,0,128,255");
    EXPECT_EQ(Str(flat.At(1, 0)), "0,0,255,255");

    // Hiding the folder hides every child with it.
    folder->set_hidden(true);
    EXPECT_EQ(Str(qfhost::FlattenPicture(*p).At(2, 0)), "0,0,255,255");
    folder->set_hidden(false);
    // With a hidden and b at opacity 0 inside a full-opacity folder, nothing reaches (2, 0). A
    // child's own opacity therefore applies within the group.
    folder->children()[0]->set_hidden(true);
    folder->set_opacity(100);
    folder->children()[1]->set_opacity(0);
    EXPECT_EQ(Str(qfhost::FlattenPicture(*p).At(2, 0)), "0,0,255,255");
}

TEST_F(FlattenTest, LayersBelowFullOpacityFollowTheExactFormula) {
    // 256 x 3 pixels: every alpha of the upper layers against three
    // backgrounds; a bitmap layer at 37 % and a folder at 63 % holding one.
    const int w = 256, h = 3;
    // Column x sets the alpha to x, so the 256 columns hold every alpha from 0 to 255. The int
    // arithmetic is reduced modulo 256 before narrowing.
    const auto pattern = [](int x, int y, int seed) {
        return Rgba{static_cast<std::uint8_t>((x * 7 + seed) % 256), static_cast<std::uint8_t>((y * 90 + seed) % 256),
                    static_cast<std::uint8_t>((x * 3 + y * 11) % 256), static_cast<std::uint8_t>(x)};
    };
    Bitmap* base = factory.MakeBitmap(w, h, PixelFormat::kRgba32);
    Bitmap* middle = factory.MakeBitmap(w, h, PixelFormat::kRgba32);
    Bitmap* inner = factory.MakeBitmap(w, h, PixelFormat::kRgba32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba b = pattern(x, y, 5);
            // The three backgrounds: row 0 is opaque, row 1 is half transparent and row 2 is fully
            // transparent.
            b.a = static_cast<std::uint8_t>(y == 0 ? 255 : y == 1 ? 128 : 0);
            base->SetPixelColor(x, y, b);
            middle->SetPixelColor(x, y, pattern(x, y, 40));
            // Inner runs its pattern from right to left, so its alpha falls as middle's rises.
            inner->SetPixelColor(x, y, pattern(255 - x, y, 99));
        }
    }
    Picture* p = factory.NewLayerPicture(w, h);
    p->AppendLayer(factory.NewBitmapLayer("base", base));
    Layer* translucent = factory.NewBitmapLayer("middle", middle);
    translucent->set_opacity(37);
    p->AppendLayer(translucent);
    Layer* folder = factory.NewFolderLayer("folder");
    folder->set_opacity(63);
    p->AppendLayer(folder);
    folder->AppendChild(factory.NewBitmapLayer("inner", inner));

    const RgbaImage flat = qfhost::FlattenPicture(*p);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The exact model of a folder: its children are flattened on a transparent canvas, and
            // that group is blended over what lies below at the folder's opacity.
            const Rgba group = ExactOver(Rgba{}, inner->PixelColor(x, y), 100);
            // The expected pixel is base over transparent, then middle at 37 %, then the group at
            // 63 %, with each step rounded on its own.
            const Rgba expected = ExactOver(
                ExactOver(ExactOver(Rgba{}, base->PixelColor(x, y), 100), middle->PixelColor(x, y), 37), group, 63);
            if (flat.At(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "(" << x << ", " << y << "): " << Str(flat.At(x, y)) << ", exactly " << Str(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Only the dot's pixel is covered, so (1, 0) stays transparent black and the image keeps alpha.
TEST_F(FlattenTest, TransparentCanvasAndPictureKinds) {
    Picture* layered = factory.NewLayerPicture(2, 1);
    layered->AppendLayer(Dot("a", {1, 2, 3, 255}, 0, 0));
    const RgbaImage flat = qfhost::FlattenPicture(*layered);
    EXPECT_TRUE(flat.has_alpha);
    EXPECT_EQ(Str(flat.At(1, 0)), "0,0,0,0");

    // A single picture without a bitmap and a layer picture without a canvas size both flatten to
    // an empty image.
    Picture* empty = factory.NewSinglePicture(nullptr);
    EXPECT_TRUE(qfhost::FlattenPicture(*empty).empty());
    empty->SetType("LAYER");  // a layer picture without a canvas size
    EXPECT_TRUE(qfhost::FlattenPicture(*empty).empty());

    // An animation flattens one frame, chosen by the second argument. With no frames, or with
    // index 1 when only frame 0 exists, the result is empty.
    Picture* animation = factory.NewAnimationPicture(3, 1);
    EXPECT_TRUE(qfhost::FlattenPicture(*animation).empty());
    // The 1 x 1 RGB24 frame shows as opaque black at (0, 0) of the 3 x 1 canvas, and pixels it
    // does not reach stay transparent.
    animation->AppendFrame(factory.MakeBitmap(1, 1, PixelFormat::kRgb24));
    const RgbaImage frame = qfhost::FlattenPicture(*animation, 0);
    ASSERT_EQ(frame.width, 3);
    EXPECT_EQ(Str(frame.At(0, 0)), "0,0,0,255");
    EXPECT_EQ(Str(frame.At(2, 0)), "0,0,0,0");
    EXPECT_TRUE(qfhost::FlattenPicture(*animation, 1).empty());

    // The background's own alpha of 0 is expected to be ignored. Transparent pixels take its
    // colour fully opaque, and opaque pixels keep their colour.
    const RgbaImage over = qfhost::OverBackground(frame, Rgba{9, 8, 7, 0});
    EXPECT_FALSE(over.has_alpha);
    EXPECT_EQ(Str(over.At(2, 0)), "9,8,7,255");
    EXPECT_EQ(Str(over.At(0, 0)), "0,0,0,255");
}

}  // namespace
