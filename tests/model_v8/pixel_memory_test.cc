// GetImageData and PutImageData through the memory a host offers with the
// request callback "BitmapPixels": the same image data and the same bitmaps
// as through per-pixel calls, every layout a host may answer (three or four
// channels, padded rows, rows stored bottom-up) read and written at the
// right bytes and no others, and the per-pixel calls again whenever the host
// declines or answers something the copies cannot use.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/model_v8/v8_fixture.h"

namespace qfjs_v8test {
namespace {

using qfhost::PixelFormat;
using qfhost::Rgba;

constexpr int kWidth = 5;
constexpr int kHeight = 3;

constexpr char kHelpers[] = R"JS(
const rgba = SourcePicture.GetLayer(0).Bitmap;
const rgb = SourcePicture.GetLayer(1).Bitmap;
const idx = SourcePicture.GetLayer(2).Bitmap;
const text = img => img === null ? 'null' : img.width + 'x' + img.height + ':' + Array.from(img.data).join(',');
const source = (w, h, seed) => ({ width: w, height: h,
                                  data: Uint8ClampedArray.from({ length: 4 * w * h }, (_, i) => (seed + 7 * i) & 255) });
)JS";

class PixelMemoryTest : public V8ModelTest {
protected:
    void SetUp() override {
        rgba_ = NewBitmap(kWidth, kHeight, PixelFormat::kRgba32);
        rgb_ = NewBitmap(kWidth, kHeight, PixelFormat::kRgb24);
        index_ = NewBitmap(kWidth, kHeight, PixelFormat::kIndex8, 8);
        Fill();
        qfhost::Picture* picture = factory_.NewLayerPicture(kWidth, kHeight);
        for (qfhost::Bitmap* b : {rgba_, rgb_, index_}) {
            ASSERT_TRUE(picture->AppendLayer(factory_.NewBitmapLayer("layer", b)));
        }
        SetSource(picture);
    }

    // Every channel of every pixel differs from its neighbours'.
    void Fill() {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgba c{std::uint8_t(16 * x + y), std::uint8_t(100 + 3 * x), std::uint8_t(200 + y),
                             std::uint8_t(50 + 10 * x + y)};
                rgba_->SetPixelColor(x, y, c);
                rgb_->SetPixelColor(x, y, c);
                index_->SetPixelIndex(x, y, (x + y) % 8);
            }
        }
    }

    void Offer(QFJS_BitmapPixelsProc proc) { request_.SetPointer("BitmapPixels", reinterpret_cast<const void*>(proc)); }

    // Offers what `answer_` gives, recording each call's bitmap and purpose.
    void OfferAnswer(std::function<bool(IQFBitmap*, QFJS_PIXEL_MEMORY*)> answer) {
        answer_ = std::move(answer);
        Offer(&PixelMemoryTest::Answer);
    }
    static bool Answer(const void* hostData, IQFBitmap* bitmap, bool forWriting, QFJS_PIXEL_MEMORY* memory) {
        auto* self = static_cast<PixelMemoryTest*>(static_cast<V8ModelTest*>(const_cast<void*>(hostData)));
        self->asked_.push_back(L(bitmap) + (forWriting ? " write" : " read"));
        return self->answer_(bitmap, memory);
    }

    // The probes' values in the order recorded.
    std::vector<std::string> Values() {
        std::vector<std::string> values;
        for (const std::string& label : ProbeLabels()) values.push_back(label + " = " + Value(label));
        return values;
    }

    qfhost::Bitmap* rgba_ = nullptr;
    qfhost::Bitmap* rgb_ = nullptr;
    qfhost::Bitmap* index_ = nullptr;
    std::function<bool(IQFBitmap*, QFJS_PIXEL_MEMORY*)> answer_;
    std::vector<std::string> asked_;
};

bool HasCall(const Calls& calls, const std::string& part) {
    for (const std::string& call : calls) {
        if (call.find(part) != std::string::npos) return true;
    }
    return false;
}

// Whole bitmaps, rectangles cut at every edge and puts cut at every edge on
// each kind of bitmap give the same results and leave the same bytes with
// the reference host's memory as through its per-pixel calls; with the
// memory no pixel is asked for one by one, and index colour (whose bytes are
// palette indices) never asks for memory.
TEST_F(PixelMemoryTest, SameResultsAsPerPixelCalls) {
    const std::string script = std::string(kHelpers) + R"JS(
      for (const [name, b] of [['rgba', rgba], ['rgb', rgb], ['idx', idx]]) {
        for (const a of [[], [1, 1, 3, 1], [-2, -1, 4, 3], [3, 1, 9, 9], [0, 2, 5, 1], [5, 0, 1, 1]]) {
          probe(name + ' get ' + a, () => text(b.GetImageData(...a)));
        }
        for (const [x, y] of [[0, 0], [-1, -1], [3, 2], [-2, 1], [5, 0], [1, 1]]) {
          probe(name + ' put ' + x + ',' + y, () => b.PutImageData(source(3, 2, x + 10 * y), x, y));
          probe(name + ' after ' + x + ',' + y, () => text(b.GetImageData()));
        }
        probe(name + ' invert', () => {
          const img = b.GetImageData();
          if (img === null) return 'null';
          const d = img.data;
          for (let i = 0; i < d.length; i += 4) { d[i] = 255 - d[i]; d[i + 1] ^= 85; d[i + 3] = 255 - d[i + 3]; }
          return b.PutImageData(img) + ' ' + text(b.GetImageData());
        });
      }
    )JS";
    Run(script);
    const std::vector<std::string> perPixel = Values();
    const std::vector<std::uint8_t> rgbaBytes = rgba_->data();
    const std::vector<std::uint8_t> rgbBytes = rgb_->data();
    ASSERT_TRUE(HasCall(CallsOf("rgb get "), "GetPixelR("));

    Fill();
    Offer(&qfhost::OfferBitmapPixels);
    Run(script);
    EXPECT_EQ(Values(), perPixel);
    EXPECT_EQ(rgba_->data(), rgbaBytes);
    EXPECT_EQ(rgb_->data(), rgbBytes);
    for (const char* label : {"rgba get ", "rgb get 1,1,3,1", "rgba put -1,-1", "rgb invert"}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(HasCall(CallsOf(label), "PixelMemory("));
        EXPECT_FALSE(HasCall(CallsOf(label), "GetPixel"));
        EXPECT_FALSE(HasCall(CallsOf(label), "SetPixel"));
    }
    EXPECT_FALSE(HasCall(CallsOf("idx get "), "PixelMemory("));
    EXPECT_TRUE(HasCall(CallsOf("idx get "), "GetPixelI("));
    // Nothing of a rectangle lies inside: the memory is not asked for.
    EXPECT_FALSE(HasCall(CallsOf("rgb get 5,0,1,1"), "PixelMemory("));
    EXPECT_FALSE(HasCall(CallsOf("rgb put 5,0"), "PixelMemory("));
}

struct Layout {
    const char* name;
    int channels;
    int padding;  // bytes after each row
    bool bottomUp;
};

// A host's own layouts: the engine reads and writes exactly the bytes of
// the pixels concerned, alpha only where the layout holds it and the bitmap
// has it, and never a padding byte.
TEST_F(PixelMemoryTest, HostLayoutsAreReadAndWrittenAtTheirBytes) {
    const Layout layouts[] = {
        {"RGBA, top-down", 4, 0, false},
        {"RGBA, padded, bottom-up", 4, 5, true},
        {"RGB, padded", 3, 3, false},
        {"RGB, bottom-up", 3, 0, true},
    };
    for (const Layout& layout : layouts) {
        for (qfhost::Bitmap* bitmap : {rgba_, rgb_}) {
            const bool alpha = bitmap->has_alpha();
            SCOPED_TRACE(std::string(layout.name) + (alpha ? ", bitmap with alpha" : ", bitmap without alpha"));
            const int rowBytes = kWidth * layout.channels + layout.padding;
            std::vector<std::uint8_t> memory(static_cast<std::size_t>(rowBytes * kHeight));
            for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(3 * i + 1);
            const std::vector<std::uint8_t> before = memory;
            // Where pixel (x, y) starts in `memory`.
            auto at = [&](int x, int y) {
                const int row = layout.bottomUp ? kHeight - 1 - y : y;
                return static_cast<std::size_t>(row * rowBytes + x * layout.channels);
            };
            OfferAnswer([&](IQFBitmap*, QFJS_PIXEL_MEMORY* m) {
                m->topRow = memory.data() + at(0, 0);
                m->rowBytes = layout.bottomUp ? -rowBytes : rowBytes;
                m->channels = layout.channels;
                return true;
            });
            asked_.clear();
            const std::string name = bitmap == rgba_ ? "rgba" : "rgb";
            Run(std::string(kHelpers) + "probe('get', () => text(" + name +
                ".GetImageData(1, 1, 3, 2)));\n"
                "probe('put', () => " +
                name + ".PutImageData(source(3, 2, 9), -1, 1));\n");
            EXPECT_EQ(asked_, (std::vector<std::string>{L(bitmap) + " read", L(bitmap) + " write"}));

            std::string got = "3x2:";
            for (int y = 1; y <= 2; ++y) {
                for (int x = 1; x <= 3; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        const bool stored = c < 3 || (layout.channels == 4 && alpha);
                        got += std::to_string(stored ? before[at(x, y) + c] : 255);
                        got += (y == 2 && x == 3 && c == 3) ? "" : ",";
                    }
                }
            }
            EXPECT_EQ(Value("get"), Js(got));
            EXPECT_EQ(Value("put"), "true");

            // The put lands at (-1, 1): its columns 1 and 2 cover pixels 0
            // and 1 of rows 1 and 2; every other byte keeps its value.
            std::vector<std::uint8_t> want = before;
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 1; sx < 3; ++sx) {
                    for (int c = 0; c < layout.channels; ++c) {
                        if (c == 3 && !alpha) continue;
                        want[at(sx - 1, 1 + sy) + c] =
                            static_cast<std::uint8_t>((9 + 7 * (4 * (3 * sy + sx) + c)) & 255);
                    }
                }
            }
            EXPECT_EQ(memory, want);
        }
    }
}

// A host's answer: whether it accepts, and the memory it describes (the top
// row as an offset into its bytes, -1 for none).
struct Refusal {
    const char* name;
    bool accepts;
    int topRow;
    int rowBytes;
    int channels;
};

// A host that declines, or answers no memory, a channel count the copies do
// not know or rows too short for the width, gets the per-pixel calls: the
// same results, from the bitmap itself.
TEST_F(PixelMemoryTest, UnusableAnswersFallBackToPerPixelCalls) {
    std::vector<std::uint8_t> junk(4 * kWidth * kHeight, 77);
    const Refusal refusals[] = {
        {"declined", false, 0, 4 * kWidth, 4},
        {"no memory", true, -1, 4 * kWidth, 4},
        {"two channels", true, 0, 2 * kWidth, 2},
        {"short rows", true, 0, 4 * kWidth - 1, 4},
        {"short rows, bottom-up", true, 2 * 3 * kWidth, -(3 * kWidth - 1), 3},
    };
    const std::string script = std::string(kHelpers) + R"JS(
      probe('get', () => text(rgba.GetImageData()));
      probe('put', () => rgb.PutImageData(source(2, 2, 4), 1, 1) + ' ' + text(rgb.GetImageData()));
    )JS";
    Run(script);
    const std::vector<std::string> perPixel = Values();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Fill();
        OfferAnswer([&](IQFBitmap*, QFJS_PIXEL_MEMORY* m) {
            m->topRow = refusal.topRow < 0 ? nullptr : junk.data() + refusal.topRow;
            m->rowBytes = refusal.rowBytes;
            m->channels = refusal.channels;
            return refusal.accepts;
        });
        Run(script);
        EXPECT_EQ(Values(), perPixel);
        EXPECT_TRUE(HasCall(CallsOf("get"), "GetPixelA("));
        EXPECT_TRUE(HasCall(CallsOf("put"), "SetPixel("));
        EXPECT_EQ(junk, std::vector<std::uint8_t>(junk.size(), 77));
    }
}

// The key holds for one request: a pointer that does not parse ends the
// request with its status before the script runs, and a request without
// the key makes per-pixel calls again.
TEST_F(PixelMemoryTest, TheKeyHoldsForOneRequest) {
    const std::string script = std::string(kHelpers) + "probe('get', () => text(rgb.GetImageData(0, 0, 1, 1)));";
    request_.Set("BitmapPixels", picojson::value("not a pointer"));
    const qfjs_test::Outcome unparsable = RunAny(script);
    EXPECT_EQ(unparsable.status, 172);
    EXPECT_TRUE(ProbeLabels().empty());

    Offer(&qfhost::OfferBitmapPixels);
    Run(script);
    EXPECT_TRUE(HasCall(CallsOf("get"), "PixelMemory("));
    request_.Remove("BitmapPixels");
    Run(script);
    EXPECT_FALSE(HasCall(CallsOf("get"), "PixelMemory("));
    EXPECT_TRUE(HasCall(CallsOf("get"), "GetPixelR("));
}

}  // namespace
}  // namespace qfjs_v8test
