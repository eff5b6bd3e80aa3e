// The studio's runs through the real exported functions: the result and
// its picture, a run superseded by a newer one, each run behaving as the
// filter's first run although the context is kept, layers and frames of a
// result, output that cannot flood the page, and the Debug button's run.
#include "host/studio/live_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "host/runner/test_picture.h"
#include "host/studio/picture_view.h"
#include "tests/debugger/protocol_client.h"
#include "tests/support/script_harness.h"

namespace {

using qfjs_studio::ImageKind;
using qfjs_studio::LiveRunner;
using qfjs_studio::RunRequest;

// One image message as the collector decodes it: the five header words and then the RGBA bytes,
// four per pixel, row after row, as the indexing `(y * width + x) * 4` in the tests assumes.
struct Image {
    std::uint32_t kind = 0;
    std::uint32_t runId = 0;
    std::int32_t tag = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads the four bytes starting at `at` as a little-endian word: the loop starts at the highest
// byte and shifts it up, so bytes 7,0,0,0 give 7 and 0xFE,0xFF,0xFF,0xFF give 0xFFFFFFFE. The
// caller keeps `at + 3` inside `bytes`.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// What the runner sends the page, kept for the test to wait on.
class Collector final : public qfjs_studio::RunListener {
public:
    // Parses each text message as JSON and stores it under the lock, then wakes every waiter.
    // ASSERT_EQ in a void function returns on failure, so a message that does not parse is never
    // stored and a test waiting for it times out.
    void SendText(std::string json, const std::string&) override {
        picojson::value message;
        ASSERT_EQ(picojson::parse(message, json), "") << json;
        const std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(message);
        changed_.notify_all();
    }
    // Joins header and pixels into one buffer so the header offsets 4, 8, 12, 16 and 20 and
    // kImageHeaderBytes all count from the magic "QFPX". An image whose pixel bytes are not width
    // × height × 4 fails its assertion and is not stored.
    void SendImage(qfjs_studio::ImageMessage message, const std::string&) override {
        std::vector<std::uint8_t> bytes(message.header.begin(), message.header.end());
        bytes.insert(bytes.end(), message.pixels.begin(), message.pixels.end());
        ASSERT_EQ(std::memcmp(bytes.data(), "QFPX", 4), 0);
        Image image;
        image.kind = U32(bytes, 4);
        image.runId = U32(bytes, 8);
        // The tag travels as an unsigned word and is read back as signed, so a header word of
        // 0xFFFFFFFE gives -2.
        image.tag = static_cast<std::int32_t>(U32(bytes, 12));
        image.width = static_cast<int>(U32(bytes, 16));
        image.height = static_cast<int>(U32(bytes, 20));
        image.rgba.assign(bytes.begin() + qfjs_studio::kImageHeaderBytes, bytes.end());
        ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
        const std::lock_guard<std::mutex> lock(mutex_);
        images_.push_back(std::move(image));
        changed_.notify_all();
    }

    // The first text message of `type` for run `id` (any run when 0).
    picojson::value Text(const std::string& type, std::uint64_t id = 0) {
        // Stays a null value if no match arrives within Wait's limit; that case has already
        // recorded a failure.
        picojson::value found;
        Wait([&] {
            for (const picojson::value& t : texts_) {
                // A message matches on its "type" and, unless `id` is 0, on its "id", which
                // arrives as a JSON number (a double) and is converted before comparing.
                if (t.get("type").to_str() == type &&
                    (id == 0 || static_cast<std::uint64_t>(t.get("id").get<double>()) == id)) {
                    found = t;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Collects every stored image of `kind` for `runId` in arrival order and waits until there are
    // at least `count`. The list is rebuilt on each wake-up so images from earlier checks are not
    // counted twice, and it may hold more than `count`.
    std::vector<Image> Images(std::uint32_t kind, std::uint32_t runId, std::size_t count) {
        std::vector<Image> found;
        Wait([&] {
            found.clear();
            for (const Image& image : images_) {
                if (image.kind == kind && image.runId == runId) found.push_back(image);
            }
            return found.size() >= count;
        });
        return found;
    }

    // Returns a copy taken under the lock, so callers can walk it while the runner's threads keep
    // appending.
    std::vector<picojson::value> Texts() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    // The predicate runs with the mutex held, which is why the closures in Text and Images read
    // texts_ and images_ directly. It is checked once before any waiting, so messages that already
    // arrived return at once. After 20 seconds a non-fatal failure is recorded and the caller goes
    // on with whatever it found.
    void Wait(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(20), done)) ADD_FAILURE() << "nothing came in 20 s";
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<picojson::value> texts_;
    std::vector<Image> images_;
};

class LiveRunnerTest : public ::testing::Test {
protected:
    // The engine is set up before anything else, and the runner gets a source loaded with no
    // inputs. Every test relies on `ready()`, and the pixel checks below compare against
    // qfjs_runner's 256-pixel test picture.
    void SetUp() override {
        qfjs_test::EnsureEngine();
        std::unique_ptr<qfjs_studio::StudioSource> source;
        ASSERT_EQ(qfjs_studio::LoadStudioSource({}, "", &source), "");
        runner_ = std::make_unique<LiveRunner>(std::move(source), "");
        ASSERT_TRUE(runner_->ready());
    }

    // Sends `request` as the next run, with its id and listener filled in,
    // and returns the id without waiting for the run.
    std::uint64_t Start(RunRequest request) {
        // Ids start at 1 and go up by one for each Start, so a test's first Start returns 1u.
        // Every message the collector matches on is keyed by this id.
        request.id = ++lastId_;
        request.listener = collector_;
        runner_->Run(std::move(request));
        return lastId_;
    }

    // Runs `script` and returns its result message.
    picojson::value Run(const std::string& script, std::vector<std::string> parameters = {}) {
        RunRequest request;
        request.script = script;
        request.parameters = std::move(parameters);
        // Waits only for this run's result message. Callers that read Messages(id) afterwards
        // count on the run's output messages having arrived before its result.
        return collector_->Text("result", Start(std::move(request)));
    }

    // Flattens the "lines" arrays of all output messages for run `id` into their texts, in arrival
    // order. It does not wait.
    std::vector<std::string> Messages(std::uint64_t id) {
        std::vector<std::string> messages;
        for (const picojson::value& t : collector_->Texts()) {
            if (t.get("type").to_str() != "output" || static_cast<std::uint64_t>(t.get("id").get<double>()) != id) {
                continue;
            }
            for (const picojson::value& line : t.get("lines").get<picojson::array>()) {
                messages.push_back(line.get("text").to_str());
            }
        }
        return messages;
    }

    // Held in a shared_ptr because RunRequest::listener and the Send… calls take it shared, so the
    // runner can keep the listener alive past a call.
    std::shared_ptr<Collector> collector_ = std::make_shared<Collector>();
    std::unique_ptr<LiveRunner> runner_;
    std::uint64_t lastId_ = 0;
};

// A missing example yields an empty script without any error here; the test then fails on the
// result it checks.
std::string ReadExample(const std::string& name) {
    std::ifstream in(std::string(QFJS_SOURCE_DIR) + "/examples/filters/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// bulk_invert.js must give every pixel as 255 minus the source's r, g and b, with alpha 255. As
// the test's first run, its images carry run id 1.
TEST_F(LiveRunnerTest, TheResultPictureIsWhatTheScriptMade) {
    const picojson::value result = Run(ReadExample("bulk_invert.js"));
    ASSERT_EQ(result.get("scriptResult").get<double>(), 0) << result.serialize();
    EXPECT_EQ(result.get("version").get<double>(), 8);
    EXPECT_EQ(result.get("picture").get("type").to_str(), "SINGLE");
    const std::vector<Image> images = collector_->Images(static_cast<std::uint32_t>(ImageKind::kResult), 1, 1);
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0];
    ASSERT_EQ(image.width, qfjs_runner::kTestPictureSize);
    ASSERT_EQ(image.height, qfjs_runner::kTestPictureSize);
    // Counts mismatching pixels, so a wrong picture gives one failure instead of 65536.
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const qfhost::Rgba source = qfjs_runner::TestPicturePixel(x, y);
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (p[0] != 255 - source.r || p[1] != 255 - source.g || p[2] != 255 - source.b || p[3] != 255) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Shown zoomed out, the result goes first reduced; the full picture
    // when the page asks for it.
    RunRequest zoomedOut;
    zoomedOut.script = ReadExample("bulk_invert.js");
    // A view scale of 0.3 maps to a preview factor of 4, so the 256-pixel result first goes out as
    // 256 / 4 = 64 pixels square.
    zoomedOut.viewScale = 0.3;
    ASSERT_EQ(Start(std::move(zoomedOut)), 2u);
    const Image reduced = collector_->Images(static_cast<std::uint32_t>(ImageKind::kResult), 2, 1).at(0);
    EXPECT_EQ(reduced.width, 64);
    EXPECT_EQ(reduced.height, 64);
    // Asking for run 2's full result adds a second kResult image for that run. It is 256 wide and
    // byte-equal to run 1's result, because each run starts from the unchanged source.
    runner_->SendFullResult(collector_, 2);
    const std::vector<Image> both = collector_->Images(static_cast<std::uint32_t>(ImageKind::kResult), 2, 2);
    EXPECT_EQ(both.at(1).width, 256);
    EXPECT_EQ(both.at(1).rgba, image.rgba);

    // The source picture is described by a "source" text and sent as a kSource image carrying run
    // id 0.
    runner_->SendSource(collector_);
    EXPECT_EQ(collector_->Text("source").get("picture").get("width").get<double>(), 256);
    const Image source = collector_->Images(static_cast<std::uint32_t>(ImageKind::kSource), 0, 1).at(0);
    const qfhost::Rgba expected = qfjs_runner::TestPicturePixel(200, 10);
    // Pixel (200, 10) sits at byte (10 × 256 + 200) × 4.
    const std::uint8_t* p = &source.rgba[(10u * 256 + 200) * 4];
    EXPECT_EQ((qfhost::Rgba{p[0], p[1], p[2], p[3]}), expected);
}

TEST_F(LiveRunnerTest, FailuresComeWithTheirMessage) {
    const picojson::value syntax = Run("SetVersion(8);\nvar a = 1;\nvar b = (a + ;\n");
    EXPECT_EQ(syntax.get("scriptResult").get<double>(), 1102);
    EXPECT_NE(syntax.get("message").to_str().find("Position: line 3"), std::string::npos) << syntax.serialize();
    EXPECT_FALSE(syntax.contains("picture"));
    const picojson::value thrown = Run("SetVersion(8);\nnoSuchFunction();\n");
    EXPECT_EQ(thrown.get("scriptResult").get<double>(), 1103);
    EXPECT_NE(thrown.get("message").to_str().find("Position: line 2"), std::string::npos) << thrown.serialize();
    // The context is usable after both.
    EXPECT_EQ(Run("SetVersion(8);").get("scriptResult").get<double>(), 0);
}

// The first run never ends by itself, so its result can only come from the runner cutting it off.
TEST_F(LiveRunnerTest, ANewRunTerminatesTheOneStillGoing) {
    RunRequest endless;
    endless.script = "SetVersion(8); for (;;) {}";
    ASSERT_EQ(Start(std::move(endless)), 1u);
    // Waiting for "started" makes sure the loop is running before the second run is sent. The test
    // then covers ending a running script, not one still queued.
    collector_->Text("started", 1);
    const auto start = std::chrono::steady_clock::now();
    const picojson::value next = Run("SetVersion(8); Print('next');");
    // The whole handover, including the second run's result, has to take under 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(next.get("scriptResult").get<double>(), 0) << next.serialize();
    // The cut-off run still gets a result message, marked "superseded".
    EXPECT_TRUE(collector_->Text("result", 1).get("superseded").get<bool>());
    EXPECT_EQ(Messages(2), std::vector<std::string>{"next"});

    // Stop ends a run without a newer one.
    RunRequest again;
    again.script = "for (;;) {}";
    ASSERT_EQ(Start(std::move(again)), 3u);
    collector_->Text("started", 3);
    // Stop takes the listener as a plain pointer. Its run reports "superseded" just as one
    // replaced by a newer run does, and the next run still succeeds.
    runner_->Stop(collector_.get());
    EXPECT_TRUE(collector_->Text("result", 3).get("superseded").get<bool>());
    EXPECT_EQ(Run("SetVersion(8);").get("scriptResult").get<double>(), 0);
}

// What one run leaves in the context never reaches the next: the studio
// shows each run as the filter's first run in QuillFrame would be.
TEST_F(LiveRunnerTest, EachRunStartsAsTheFiltersFirstRun) {
    // The first script runs with three parameters and the second with one. The second must print
    // exactly `printed`, which it could not do if anything of the first run were kept.
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* printed;  // what the second prints
    };
    const Case cases[] = {
        {"Result and ErrorMessage", "SetVersion(8); Result = 5; ErrorMessage = 'x';",
         "Print(Result, ErrorMessage === '' ? ' empty' : ' kept');", "0 empty"},
        {"the clip option", "SetVersion(8); System.SetOption('Bitmap.GetPixel.Clip', false);",
         "SetVersion(8); Print(SourcePicture.Bitmap.GetPixel(-5, -5) === null ? 'unclipped' : 'clipped');", "clipped"},
        {"a changed source picture", "SetVersion(8); SourcePicture.Bitmap.SetPixel(0, 0, 9, 9, 9, 9);",
         "SetVersion(8); Print(SourcePicture.Bitmap.GetPixel(0, 0).R);", "0"},
        {"parameters of a longer list", "SetVersion(8);", "Print(UserParam[1] === '' ? 'empty' : UserParam[1]);",
         "empty"},
    };
    // Each case makes two runs, so lastId_ after the second is the id whose output is checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.first, {"a", "b", "c"});
        const picojson::value second = Run(c.second, {"a"});
        EXPECT_EQ(second.get("scriptResult").get<double>(), 0) << second.serialize();
        EXPECT_EQ(Messages(lastId_), std::vector<std::string>{c.printed});
    }

    // The version: a script that does not choose one runs as version 7.
    Run("SetVersion(8);");
    // After a version 8 run, an empty script reports version 7, so the version chosen by one run
    // is not kept for the next.
    EXPECT_EQ(Run("").get("version").get<double>(), 7);

    // Version 7 result layers of one run are not reported by the next.
    const picojson::value layered =
        Run("var l = Image.CreateOutLayer(0, 4, 4); l.Name = 'old';"
            "var m = Image.CreateOutLayer(1, 4, 4); m.Name = 'older';");
    // The run reports its two 4×4 layers.
    ASSERT_EQ(layered.get("scriptResult").get<double>(), 0) << layered.serialize();
    EXPECT_EQ(layered.get("picture").get("layers").get<picojson::array>().size(), 2u);
    // The empty run after it must not report them. It gets the "no visible result layer" note and
    // a 256-wide picture.
    const picojson::value after = Run("");
    EXPECT_NE(after.get("note").to_str().find("no visible result layer"), std::string::npos) << after.serialize();
    EXPECT_EQ(after.get("picture").get("width").get<double>(), 256);
}

// glow_layers.js is this test's first run, so lastId_ is 1 when the Glow layer is requested.
TEST_F(LiveRunnerTest, LayersAndFramesOfTheResult) {
    const picojson::value glow = Run(ReadExample("glow_layers.js"));
    ASSERT_EQ(glow.get("scriptResult").get<double>(), 0) << glow.serialize();
    const picojson::array& layers = glow.get("picture").get("layers").get<picojson::array>();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].get("name").to_str(), "Background");
    EXPECT_EQ(layers[1].get("name").to_str(), "Glow");
    EXPECT_EQ(layers[1].get("opacity").get<double>(), 80);
    // Layer paths are dotted indices, so "1" is the second top-level layer, Glow. The tag 7 comes
    // back in the image header and lets the page match the reply to its request.
    runner_->SendLayer(collector_, lastId_, "1", 7);
    const Image glowAlone = collector_->Images(static_cast<std::uint32_t>(ImageKind::kLayer), 1, 1).at(0);
    EXPECT_EQ(glowAlone.tag, 7);
    // The glow alone: golden at the edge, transparent in the middle.
    const std::uint8_t* edge = &glowAlone.rgba[0];
    EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2]}), (std::vector<int>{255, 200, 64}));
    // Pixel (128, 128) sits at byte (128 × 256 + 128) × 4, and +3 is its alpha.
    EXPECT_EQ(glowAlone.rgba[(128u * 256 + 128) * 4 + 3], 0);

    // With parameters "3" and "40", the result must have three frames, and frame 1 must last 40
    // ms.
    const picojson::value pulse = Run(ReadExample("pulse_animation.js"), {"3", "40"});
    ASSERT_EQ(pulse.get("scriptResult").get<double>(), 0) << pulse.serialize();
    const picojson::array& frames = pulse.get("picture").get("frames").get<picojson::array>();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].get("ms").get<double>(), 40);
    // Sends one kFrame image for each frame of the last run. The test waits for all three.
    runner_->SendFrames(collector_, lastId_);
    const std::vector<Image> shown =
        collector_->Images(static_cast<std::uint32_t>(ImageKind::kFrame), static_cast<std::uint32_t>(lastId_), 3);
    ASSERT_EQ(shown.size(), 3u);
    // Frame 0 is the picture at full brightness, the others darker.
    EXPECT_GT(shown[0].rgba[(10u * 256 + 200) * 4], shown[1].rgba[(10u * 256 + 200) * 4]);
    // A request for a run that is not the last one is not answered.
    runner_->SendLayer(collector_, 1, "0", 8);
}

// 6000 Print lines against a cap of kMaxOutputLines (5000). The first 5000 lines are kept, indices
// 0 to 4999, followed by a single summary line.
TEST_F(LiveRunnerTest, OutputIsCapped) {
    const picojson::value result = Run("for (var i = 0; i < 6000; i++) Print('line ' + i); SetStatus('done');");
    ASSERT_EQ(result.get("scriptResult").get<double>(), 0);
    const std::vector<std::string> messages = Messages(lastId_);
    ASSERT_EQ(messages.size(), qfjs_studio::kMaxOutputLines + 1);
    EXPECT_EQ(messages.front(), "line 0");
    EXPECT_EQ(messages[qfjs_studio::kMaxOutputLines - 1], "line 4999");
    EXPECT_EQ(messages.back(), "1001 more lines of output were not shown (at most 5000 a run)");
}

// The Debug button's run: where to attach goes to the page, the run waits
// before its first statement until a debugger attaches and resumes it, and
// a newer run (the author typed on) ends a debug run that still waits.
TEST_F(LiveRunnerTest, ADebugRunSaysWhereToAttachAndWaitsForTheDebugger) {
    // The script's first statement prints, so any output before a debugger attaches would show
    // that the run did not wait.
    RunRequest debug;
    debug.script = "Print('before');\nvar shade = 40;\nPrint('shade ' + shade);\n";
    debug.debug = true;
    const std::uint64_t id = Start(std::move(debug));
    const picojson::value where = collector_->Text("debugger", id);
    const std::string url = where.get("url").to_str();
    ASSERT_EQ(url.rfind("ws://127.0.0.1:", 0), 0u) << where.serialize();
    EXPECT_EQ(where.get("devtools").to_str(),
              "devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=" + url.substr(5));
    // A timing check: 200 ms with no output from a run whose first statement prints.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Messages(id).empty()) << "the run went on without a debugger";

    // The order matters: the debugger domain is enabled before the run is released, so its pause
    // at the first statement ("Break on start") is reported and can then be resumed.
    inspector_test::ProtocolClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(url, &error)) << error;
    ASSERT_TRUE(client.Call("Debugger.enable").contains("result"));
    ASSERT_TRUE(client.Call("Runtime.runIfWaitingForDebugger").contains("result"));
    ASSERT_EQ(client.WaitFor("Debugger.paused").get("reason").to_str(), "Break on start");
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));
    const picojson::value result = collector_->Text("result", id);
    EXPECT_EQ(result.get("scriptResult").get<double>(), 0) << result.serialize();
    EXPECT_EQ(Messages(id), (std::vector<std::string>{"before", "shade 40"}));

    // A second debug run that no debugger ever joins. The plain run started right after it must
    // end it as superseded, before it prints anything.
    RunRequest waiting;
    waiting.script = "Print('never');";
    waiting.debug = true;
    const std::uint64_t waitingId = Start(std::move(waiting));
    const std::string waitingUrl = collector_->Text("debugger", waitingId).get("url").to_str();
    RunRequest typed;
    typed.script = "Print('typed');";
    const std::uint64_t typedId = Start(std::move(typed));
    EXPECT_TRUE(collector_->Text("result", waitingId).get("superseded").evaluate_as_boolean());
    EXPECT_EQ(collector_->Text("result", typedId).get("scriptResult").get<double>(), 0);
    EXPECT_TRUE(Messages(waitingId).empty());
    inspector_test::ProtocolClient late;
    // Once the waiting run has ended, nothing accepts connections on its attach address any more.
    EXPECT_FALSE(late.Connect(waitingUrl, &error)) << "the debugger of an ended run still listens";
}

}  // namespace
