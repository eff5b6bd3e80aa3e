// `make demo`'s script against this build, into a temporary folder: it
// succeeds, and its pictures are the example filters' results on the sample,
// the JPEG picture, the layered file and the animation.
#include <cmath>

#include "runner_process.h"

namespace runner_test {
namespace {

using qfhost::Rgba;
using qfhost::RgbaImage;

using Demo = RunnerTest;

// Compares each pixel exactly with expected(source pixel) and counts every difference, but only
// the first three get their own failure message. A size mismatch ends the function through ASSERT
// before the loop.
void ExpectEachPixel(const RgbaImage& actual, const RgbaImage& source, Rgba (*expected)(Rgba)) {
    ASSERT_EQ(actual.width, source.width);
    ASSERT_EQ(actual.height, source.height);
    int wrong = 0;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            // Because of && short-circuiting, ++wrong only runs when the pixel differs, so wrong
            // counts the differing pixels.
            if (actual.At(x, y) != expected(source.At(x, y)) && ++wrong <= 3) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

Rgba Inverted(Rgba s) {
    // Alpha is kept; (10, 200, 255, 128) becomes (245, 55, 0, 128).
    return Rgba{std::uint8_t(255 - s.r), std::uint8_t(255 - s.g), std::uint8_t(255 - s.b), s.a};
}

// Every pixel of `actual` within `tolerance` of the inverted `source`.
void ExpectInverted(const qfhost::Bitmap* actual, const qfhost::Bitmap* source, int tolerance) {
    ASSERT_TRUE(actual && source);
    ASSERT_EQ(actual->width(), source->width());
    ASSERT_EQ(actual->height(), source->height());
    int wrong = 0;
    for (int y = 0; y < source->height(); ++y) {
        for (int x = 0; x < source->width(); ++x) {
            const Rgba a = actual->PixelColor(x, y), e = Inverted(source->PixelColor(x, y));
            // Colour channels may drift by up to tolerance for lossy formats, but alpha must match
            // exactly.
            const bool close = std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
                               std::abs(a.b - e.b) <= tolerance && a.a == e.a;
            if (!close && ++wrong <= 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
    }
    EXPECT_EQ(wrong, 0);
}

Rgba Grey(Rgba s) {
    // Weighted luma rounded to the nearest value; pure red (255, 0, 0) gives round(76.245) = 76.
    const auto v = static_cast<std::uint8_t>(std::round(0.299 * s.r + 0.587 * s.g + 0.114 * s.b));
    return Rgba{v, v, v, s.a};
}

TEST_F(Demo, WritesTheExamplePictures) {
    const fs::path out = dir_ / "demo out";
    // Runs the demo script with bash, giving it the build folder and an output name that contains
    // a space, so the script has to quote its paths.
    Finished done = Wait(
        Start({(fs::path(QFJS_SOURCE_DIR) / "scripts" / "demo.sh").string(), QFJS_BUILD_DIR, "demo out"}, "/bin/bash"));
    ASSERT_EQ(done.exitStatus, 0) << done.out << done.err;
    EXPECT_NE(done.out.find("Hello, QuillFrame!"), std::string::npos) << done.out;
    // The printed path shows the script put its pictures under the test folder's "demo out".
    EXPECT_NE(done.out.find(out.string() + "/invert.png"), std::string::npos) << done.out;

    const RgbaImage sample = ReadPicture(ExamplesDir() / "sample.png");
    ASSERT_FALSE(sample.empty());
    ExpectEachPixel(ReadPicture(out / "invert.png"), sample, Inverted);
    ExpectEachPixel(ReadPicture(out / "grayscale.png"), sample, Grey);

    qfhost::Factory factory;
    const auto load = [&](const fs::path& path) { return factory.ReadPicture(path.string()); };
    const qfhost::Picture* clouds = load(ExamplesDir() / "clouds.jpg");
    const qfhost::Picture* cloudsInverted = load(out / "clouds-inverted.jpg");
    ASSERT_TRUE(clouds && cloudsInverted);
    // JPEG is lossy, so 16 steps per channel are allowed.
    ExpectInverted(cloudsInverted->bitmap(), clouds->bitmap(), 16);

    const qfhost::Picture* glow = load(out / "glow.ora");
    const qfhost::Picture* glowInverted = load(out / "glow-inverted.ora");
    ASSERT_TRUE(glow && glowInverted);
    // The layered file must keep both layers, and each inverted layer has to match its source
    // exactly, with tolerance 0.
    ASSERT_EQ(glow->layers().size(), 2u);
    ASSERT_EQ(glowInverted->layers().size(), 2u);
    EXPECT_EQ(glow->layers()[1]->name(), "Glow");
    for (std::size_t i = 0; i < 2; ++i) {
        ExpectInverted(glowInverted->layers()[i]->bitmap(), glow->layers()[i]->bitmap(), 0);
    }

    const qfhost::Picture* pulse = load(out / "pulse.gif");
    const qfhost::Picture* pulseInverted = load(out / "pulse-inverted.gif");
    ASSERT_TRUE(pulse && pulseInverted);
    ASSERT_EQ(pulse->frames().size(), 8u);
    ASSERT_EQ(pulseInverted->frames().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const qfhost::AniFrame* frame = pulseInverted->frames()[i];
        // A frame's delay is numerator/denominator seconds; times 1000 it must come to 100 ms.
        EXPECT_EQ(frame->sec_numerator() * 1000 / frame->sec_denominator(), 100) << i;
        // GIF holds at most 256 colours a frame: both files went through
        // that, so a few steps of difference remain.
        ExpectInverted(frame->bitmap(), pulse->frames()[i]->bitmap(), 24);
    }
#ifdef QFJS_HAVE_CONSOLE_HOST
    // With a console host the demo also runs a batch over the samples into batch/, and otherwise
    // it must say that this part was skipped.
    EXPECT_NE(done.out.find(out.string() + "/batch/"), std::string::npos) << done.out;
    ExpectEachPixel(ReadPicture(out / "batch" / "sample_inverted.png"), sample, Inverted);
    const qfhost::Picture* batchClouds = load(out / "batch" / "clouds_inverted.jpg");
    ASSERT_NE(batchClouds, nullptr);
    ExpectInverted(batchClouds->bitmap(), clouds->bitmap(), 16);
#else
    EXPECT_NE(done.out.find("the batch example is left out"), std::string::npos) << done.out;
#endif
}

}  // namespace
}  // namespace runner_test
