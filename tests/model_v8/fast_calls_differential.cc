// The per-pixel Bitmap methods with and without their fast calls: every pixel
// call of the Bitmap tests and a table of hostile arguments, each run first
// in the interpreter and then in optimised code (where the engine calls the
// fast functions), must give the same answers, the same host calls and the
// same pixels as with the fast calls switched off. Also: a borrowed method on
// a foreign object stays a TypeError in optimised code, and a termination or
// Quit still stops a loop of fast calls.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <v8.h>

#include "engine/binding/fast_call.h"
#include "tests/model_v8/v8_fixture.h"
#include "tests/support/script_harness.h"

namespace qfjs_v8test {
namespace {

using qfhost::PixelFormat;

constexpr char kBitmaps[] = R"JS(
const rgba = SourcePicture.GetLayer(0).Bitmap;
const rgb = SourcePicture.GetLayer(1).Bitmap;
const idx = SourcePicture.GetLayer(2).Bitmap;
const other = SourcePicture.GetLayer(0);
const bomb = { valueOf() { throw 'bomb'; }, toString() { throw 'bomb'; } };
const seven = { valueOf() { return 7; } };
const sym = Symbol('s');
)JS";

// One filter context over its own host with the three bitmaps of the Bitmap
// tests, its classes built with the fast calls on or off.
class Transcript : public V8ModelTest {
public:
    explicit Transcript(bool fast) : fast_(fast) {
        rgba_ = NewBitmap(10, 10, PixelFormat::kRgba32);
        rgb_ = NewBitmap(10, 10, PixelFormat::kRgb24);
        index_ = NewBitmap(10, 10, PixelFormat::kIndex8, 16);
        picture_ = factory_.NewLayerPicture(10, 10);
        for (qfhost::Bitmap* b : {rgba_, rgb_, index_}) picture_->AppendLayer(factory_.NewBitmapLayer("layer", b));
        SetSource(picture_);
    }
    ~Transcript() override { qfjsbinding::SetFastCallsEnabled(true); }
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Runs the script after the bitmaps' names; the context's first run
    // builds its classes, with or without the fast calls.
    qfjs_test::Outcome RunWithBitmaps(const std::string& script) {
        qfjsbinding::SetFastCallsEnabled(fast_);
        return RunAny(std::string(kBitmaps) + script);
    }

    // Runs the script and writes down every probe in order: label, value and
    // host calls.
    std::vector<std::tuple<std::string, std::string, Calls>> Record(const std::string& script) {
        const std::uint64_t before = qfjsbinding::FastCallCount();
        qfjsbinding::SetFastCallsEnabled(fast_);
        Run(std::string(kBitmaps) + script);
        fastCalls_ = qfjsbinding::FastCallCount() - before;
        std::vector<std::tuple<std::string, std::string, Calls>> out;
        for (const std::string& label : ProbeLabels()) out.emplace_back(label, Value(label), CallsOf(label));
        return out;
    }

    // Every pixel of the three bitmaps.
    std::vector<std::string> Pixels() {
        std::vector<std::string> out;
        for (qfhost::Bitmap* b : {rgba_, rgb_, index_}) {
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const qfhost::Rgba c = b->PixelColor(x, y);
                    out.push_back(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
                                  std::to_string(c.a) + "," + std::to_string(b->PixelIndex(x, y)));
                }
            }
        }
        return out;
    }

    std::uint64_t fastCalls() const { return fastCalls_; }
    QFJS_HANDLE handle() const { return context_->handle(); }

private:
    void TestBody() override {}

    qfhost::Bitmap* rgba_ = nullptr;
    qfhost::Bitmap* rgb_ = nullptr;
    qfhost::Bitmap* index_ = nullptr;
    qfhost::Picture* picture_ = nullptr;
    bool fast_;
    std::uint64_t fastCalls_ = 0;
};

class FastCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // %OptimizeFunctionOnNextCall in the test scripts below.
        v8::V8::SetFlagsFromString("--allow-natives-syntax");
        qfjsbinding::SetFastCallCounting(true);
    }

    // Runs the script with the fast calls on and off; both give the same
    // transcript and pixels, and only the first made fast calls. Returns the
    // fast run's transcript.
    std::vector<std::tuple<std::string, std::string, Calls>> Compare(const std::string& script,
                                                                     std::uint64_t* fastCalls = nullptr) {
        Transcript fast(true);
        Transcript slow(false);
        auto withFast = fast.Record(script);
        auto without = slow.Record(script);
        EXPECT_GT(withFast.size(), 0u);
        EXPECT_EQ(withFast.size(), without.size());
        for (std::size_t i = 0; i < withFast.size() && i < without.size(); ++i) {
            EXPECT_EQ(withFast[i], without[i]) << "probe " << std::get<0>(without[i]) << ": fast "
                                               << std::get<1>(withFast[i]) << ", guarded " << std::get<1>(without[i]);
        }
        EXPECT_EQ(fast.Pixels(), slow.Pixels());
        EXPECT_EQ(slow.fastCalls(), 0u);
        if (fastCalls) *fastCalls = fast.fastCalls();
        return withFast;
    }
};

// A probe per call of `expr`: twice in the interpreter, then three times in
// optimised code (a function of its own, so the feedback is the case's own).
std::string Optimised(int number, const std::string& label, const std::string& expr) {
    const std::string f = "f" + std::to_string(number);
    const std::string l = Js(label);
    return "{ const " + f + " = function () { return " + expr + "; };\n" +  //
           "  %PrepareFunctionForOptimization(" + f + ");\n" +              //
           "  probe(" + l + " + ' 1', " + f + "); probe(" + l + " + ' 2', " + f + ");\n" +
           "  %OptimizeFunctionOnNextCall(" + f + ");\n" + "  for (let k = 3; k <= 5; k++) probe(" + l +
           " + ' ' + k, " + f + "); }\n";
}

// The calls of the Bitmap tests and every hostile value in every argument
// position of every per-pixel method, under both settings of the clip option.
TEST_F(FastCallsTest, PixelCallsAnswerExactlyAsTheGuardedCallbacks) {
    const std::vector<std::vector<std::string>> calls = {
        {"rgba.GetPixelR", "3", "4"},
        {"rgb.GetPixelG", "3", "4"},
        {"rgba.GetPixelB", "3", "4"},
        {"rgba.GetPixelA", "3", "4"},
        {"idx.GetPixelI", "3", "4"},
        {"rgb.GetPixelI", "3", "4"},
        {"idx.SetPixel", "3", "4", "5"},
        {"rgb.SetPixel", "3", "4", "5"},
        {"rgba.SetPixel", "3", "4", "10", "20", "30"},
        {"rgb.SetPixel", "3", "4", "10", "20", "30", "40"},
    };
    const std::vector<std::string> hostile = {
        "'12'", "'4.9'",      "2 ** 32 + 5", "-0",        "NaN",  "Infinity", "-Infinity", "1.9",
        "-1.9", "-(2 ** 31)", "2 ** 31",     "-5",        "12",   "9",        "10",        "seven",
        "bomb", "sym",        "null",        "undefined", "true", "[2]",      "1n",
    };
    // Arguments missing or too many; every method with no arguments at all.
    const std::vector<std::string> arities = {
        "rgba.GetPixelR()",
        "rgba.GetPixelR(1)",
        "rgba.GetPixelG(1, 2, 3)",
        "idx.GetPixelI(1)",
        "idx.GetPixelI(1, 2, 3)",
        "rgba.SetPixel()",
        "rgba.SetPixel(1, 2)",
        "rgba.SetPixel(1, 2, 3, 4)",
        "rgba.SetPixel(1, 2, 3, 4, 5, 6, 7)",
        "rgb.GetPixelI()",
        "idx.SetPixel(1, 2, 3, 4, 5)",
        "rgba.GetPixelA(1, 2, bomb)",
        "rgba.SetPixel(-1, 0, bomb, bomb, bomb)",
        "rgba.SetPixel(1, 2, 3, 4, 5, 6, 7, 8)",
        "rgba.SetPixel(1, 2, 3, 4, 5, 6, 7, 8, 9)",
        "rgba.GetPixelB(1, 2, 3, 4)",
        "idx.GetPixelI(1, 2, 3, 4, 5)",
    };
    std::string script;
    int number = 0;
    for (const char* clip : {"true", "false"}) {
        script += std::string("System.SetOption('Bitmap.GetPixel.Clip', ") + clip + ");\n";
        for (const auto& call : calls) {
            for (std::size_t position = 1; position < call.size(); ++position) {
                for (const std::string& value : hostile) {
                    std::string expr = call[0] + "(";
                    for (std::size_t a = 1; a < call.size(); ++a) {
                        expr += (a > 1 ? ", " : "") + (a == position ? value : call[a]);
                    }
                    expr += ")";
                    script += Optimised(++number, std::string("clip ") + clip + ": " + expr, expr);
                }
            }
        }
        for (const std::string& expr : arities) {
            script += Optimised(++number, std::string("clip ") + clip + ": " + expr, expr);
        }
    }
    std::uint64_t fastCalls = 0;
    const auto transcript = Compare(script, &fastCalls);
    // The optimised calls with plain numbers went the fast way.
    EXPECT_GT(fastCalls, 1000u);
    // Spot checks that the answers are the documented ones, not merely equal.
    auto valueOf = [&](const std::string& label) {
        for (const auto& [l, v, c] : transcript) {
            if (l == label) return v;
        }
        return std::string("<missing>");
    };
    EXPECT_EQ(valueOf("clip false: rgba.GetPixelR(12, 4) 5"), "null");
    EXPECT_EQ(valueOf("clip false: rgba.SetPixel(3, 10, 10, 20, 30) 5"), "false");
    EXPECT_EQ(valueOf("clip true: rgb.GetPixelI(3, 12) 5"), "null");
    EXPECT_EQ(valueOf("clip true: idx.SetPixel(3, 4, 2 ** 32 + 5) 5"), "true");
    EXPECT_EQ(valueOf("clip true: rgba.GetPixelR(bomb, 4) 5"), "throws \"bomb\"");
    EXPECT_EQ(valueOf("clip true: rgba.GetPixelR(sym, 4) 5"),
              "throws TypeError: Cannot convert a Symbol value to a number");
}

// Loops long enough for the engine to optimise them on its own: an invert of
// every pixel, reads outside the bitmap with the clip option off, index reads
// of a direct-colour bitmap; results and host calls as with the callbacks.
TEST_F(FastCallsTest, LongLoopsGiveTheSameResultsAndHostCalls) {
    std::uint64_t fastCalls = 0;
    Compare(R"JS(
      function invert(b) {
        for (let y = 0; y < b.Height; y++)
          for (let x = 0; x < b.Width; x++)
            b.SetPixel(x, y, 255 - b.GetPixelR(x, y), 255 - b.GetPixelG(x, y), 255 - b.GetPixelB(x, y),
                       b.GetPixelA(x, y));
      }
      function edges(b, n) {
        const seen = [];
        for (let i = 0; i < n; i++) seen.push(b.GetPixelR(i % 14 - 2, (i >> 3) % 13 - 1));
        return seen.join();
      }
      function indices(b, n) {
        let sum = 0;
        for (let i = 0; i < n; i++) {
          b.SetPixel(i % 10, i % 7, i & 15);
          sum += b.GetPixelI(i % 10, i % 7) + (b.GetPixelI(i % 12, 0) === null ? 1000 : 0);
        }
        return sum;
      }
      for (let round = 0; round < 40; round++) invert(rgba);
      probe('invert', () => { invert(rgba); return rgba.GetPixelG(2, 2); });
      probe('edges clipped', () => edges(rgb, 20000));
      System.SetOption('Bitmap.GetPixel.Clip', false);
      probe('edges rejected', () => edges(rgb, 20000));
      probe('indices', () => indices(idx, 20000));
      probe('indices of a direct-colour bitmap', () => { try { return indices(rgb, 20000); } catch (e) { return String(e); } });
    )JS",
            &fastCalls);
    EXPECT_GT(fastCalls, 100000u);
}

// The engine calls a fast function only on a receiver it has checked against
// the method's class; a borrowed method on anything else, in optimised code,
// still throws without a host call (the fast functions check it again).
TEST_F(FastCallsTest, BorrowedMethodsOnForeignObjectsThrowInOptimisedCode) {
    const auto transcript = Compare(R"JS(
      const getR = rgba.GetPixelR, set = rgba.SetPixel;
      const foreign = { GetPixelR: getR, SetPixel: set };
      other.GetPixelR = getR;
      const fakes = { 'a plain object': foreign, 'a layer wrapper': other, 'the prototype': Object.getPrototypeOf(rgba),
                      'an object derived from a bitmap': Object.create(rgba) };
      function read(o) { return o.GetPixelR(1, 1); }
      function readCall(o) { return getR.call(o, 1, 1); }
      function write(o) { return set.call(o, 1, 1, 5, 6, 7); }
      for (const f of [read, readCall, write]) {
        %PrepareFunctionForOptimization(f);
        for (let i = 0; i < 3; i++) f(rgba);
        %OptimizeFunctionOnNextCall(f);
        f(rgba);
        for (const name in fakes) probe(f.name + ' on ' + name, () => f(fakes[name]));
        probe(f.name + ' on the bitmap again', () => f(rgba));
      }
    )JS");
    for (const auto& [label, value, calls] : transcript) {
        if (label.find("again") != std::string::npos) {
            EXPECT_NE(value.rfind("throws", 0), 0u) << label;
            continue;
        }
        EXPECT_EQ(value, "throws TypeError: Illegal invocation") << label;
        EXPECT_TRUE(calls.empty()) << label;
    }
}

// A 10 x 10 host bitmap whose pixel calls throw: from the size queries of
// the position check, or from the pixel operations themselves. It counts
// the calls that reach it.
class ThrowingPixels final : public IQFBitmap {
public:
    explicit ThrowingPixels(bool inSize) : inSize_(inSize) {}
    int calls = 0;

    void ReservedObject0() override {}
    bool Equals(IQFObject*) override { return false; }
    std::string Jsonize() override { return "{}"; }
    int GetWidth() override { return Size(); }
    int GetHeight() override { return Size(); }
    bool IsIndexColor() override { return false; }
    void SetIndexColor(bool) override {}
    bool HasAlpha() override { return false; }
    void SetHasAlpha(bool) override {}
    int GetPaletteCount() override { return 0; }
    void SetPaletteCount(int) override {}
    std::string GetPixelType() override { return "RGB24"; }
    IQFBitmap* Duplicate() override { return nullptr; }
    void ReservedBitmap0() override {}
    void Overlay(IQFBitmap*, int, int) override {}
    IQFBitmap* Resize(int, int, const char*) override { return nullptr; }
    IQFBitmap* Clip(int, int, int, int) override { return nullptr; }
    int GetPaletteR(int) override { return 0; }
    int GetPaletteG(int) override { return 0; }
    int GetPaletteB(int) override { return 0; }
    int GetPaletteA(int) override { return 0; }
    void SetPaletteR(int, int) override {}
    void SetPaletteG(int, int) override {}
    void SetPaletteB(int, int) override {}
    void SetPaletteA(int, int) override {}
    double GetPixelR(int, int) override { return Pixel(); }
    double GetPixelG(int, int) override { return Pixel(); }
    double GetPixelB(int, int) override { return Pixel(); }
    double GetPixelA(int, int) override { return Pixel(); }
    int GetPixelI(int, int) override { return 0; }
    void SetPixelR(int, int, double) override {}
    void SetPixelG(int, int, double) override {}
    void SetPixelB(int, int, double) override {}
    void SetPixelA(int, int, double) override {}
    void SetPixelI(int, int, int) override {}
    void SetPixel(int, int, const double*, const double*, const double*, const double*, const int*) override {
        Pixel();
    }

private:
    int Size() {
        if (inSize_) Fail();
        return 10;
    }
    double Pixel() {
        Fail();
        return 0;
    }
    void Fail() {
        ++calls;
        throw std::runtime_error("host failure");
    }
    bool inSize_;
};

// Hands out one ThrowingPixels for every CreateBitmap.
class ThrowingPixelsFactory final : public IQFJSFactory {
public:
    explicit ThrowingPixelsFactory(bool inSize) : bitmap(inSize) {}
    ThrowingPixels bitmap;
    void Release() override {}
    IQFBitmap* CreateBitmap(int, int, int, int) override { return &bitmap; }
    void ReservedFactory0() override {}
    IQFLayer* CreateLayer() override { return nullptr; }
    IQFDocument* GetDocument(const void*) override { return nullptr; }
    IQFPicture* CreatePicture(IQFBitmap*) override { return nullptr; }
    IQFPicture* GetPicture(const void*) override { return nullptr; }
    IQFPicture* LoadPicture(const char*, const char*) override { return nullptr; }
    bool SavePicture(IQFPicture*, const char*, const char*) override { return false; }
};

// A host exception in optimised code ends the call as in the guarded
// callback (null or false answers, nothing thrown into the script), and
// the host sees each call once: the guarded call that the engine makes
// after the fast one answers from what the fast one left.
TEST_F(FastCallsTest, HostExceptionsInFastCallsAreTheGuardedCallbacksAnswers) {
    for (const bool fast : {true, false}) {
        for (const bool inSize : {true, false}) {
            SCOPED_TRACE(std::string(fast ? "fast" : "guarded") + (inSize ? ", size queries throw" : ", pixels throw"));
            qfjsbinding::SetFastCallsEnabled(fast);
            ThrowingPixelsFactory factory(inSize);
            const std::uint64_t before = qfjsbinding::FastCallCount();
            qfjs_test::Outcome outcome;
            {
                qfjs_test::ScriptContext context(&factory);
                qfjs_test::Recorder recorder;
                outcome = context.Run(R"JS(
                  SetVersion(8);
                  function read(b) { return b.GetPixelR(1, 2); }
                  function write(b) { return b.SetPixel(1, 2, 30, 40, 50); }
                  const b = CreateBitmap(10, 10, 24), seen = new Set();
                  for (let i = 0; i < 50000; i++) seen.add(String(read(b)) + ' ' + String(write(b)));
                  ErrorMessage = [...seen].join();
                  Result = 1;
                )JS",
                                      qfjs_test::Request(&recorder));
            }
            qfjsbinding::SetFastCallsEnabled(true);
            ASSERT_EQ(outcome.status, 0) << outcome.text;
            EXPECT_EQ(outcome.errorMessage(), "Script result code 1\nnull null");
            EXPECT_EQ(factory.bitmap.calls, 100000);
            if (fast) {
                EXPECT_GT(qfjsbinding::FastCallCount() - before, 10000u) << "the loop never took the fast path";
            } else {
                EXPECT_EQ(qfjsbinding::FastCallCount(), before);
            }
        }
    }
}

// Fast calls do not look at interrupts themselves; the loop that makes them
// does, so a host's termination request (from another thread, once the loop
// runs on the fast path) and Quit still end it.
TEST_F(FastCallsTest, TerminationAndQuitStopALoopOfFastCalls) {
    Transcript host(true);
    const std::uint64_t before = qfjsbinding::FastCallCount();
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && qfjsbinding::FastCallCount() - before < 100000 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QFJS_Terminate(host.handle());
    });
    const qfjs_test::Outcome terminated =
        host.RunWithBitmaps("function spin(b) { for (;;) b.GetPixelR(1, 1); } spin(rgba);");
    done = true;
    stopper.join();
    EXPECT_GE(qfjsbinding::FastCallCount() - before, 100000u) << "the loop never took the fast path";
    EXPECT_EQ(terminated.status, 0);
    EXPECT_EQ(terminated.scriptResult(), -1);

    const std::uint64_t beforeQuit = qfjsbinding::FastCallCount();
    const qfjs_test::Outcome quit = host.RunWithBitmaps(R"JS(
      function spin(b) { for (let i = 0; ; i++) { b.GetPixelR(1, 1); if (i === 300000) Quit(3); } }
      spin(rgba);
    )JS");
    EXPECT_EQ(quit.status, 0);
    // Quit's code is the script's result code.
    EXPECT_EQ(quit.errorMessage(), "Script result code 3");
    EXPECT_GT(qfjsbinding::FastCallCount() - beforeQuit, 10000u);
}

}  // namespace
}  // namespace qfjs_v8test
