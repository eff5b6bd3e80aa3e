// The termination soak: one thread executes scripts of many shapes on one
// context (tight loops, promise jobs, a progress callback that terminates,
// System.Execute of a long sleep, file reads, a ResultPicture getter, Quit
// inside try/finally, heap pressure) while another thread calls
// QFJS_Terminate at random moments, also between executions.
//
// What must hold for every run: its outcome is exactly what its script
// produces by itself, or -1 when a termination was requested while the
// execution was in progress. A run that no request could have reached never
// ends in -1, so a request aimed at one run (or at none) never touches a
// later one; a script that cannot end by itself always ends in -1. And no
// child process of System.Execute outlives its run.
//
// The soak runs for QFJS_SOAK_SECONDS seconds (3 by default, in the suite;
// `make stress` runs it long) and prints its figures.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using qfjs_test::Outcome;
using qfjs_test::ScriptContext;
using Texts = std::vector<std::string>;

const char kStopped[] = R"({"ErrorMessage":"","ScriptResult":-1})";
const char kV7Ok[] = R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})";
const char kV8Ok[] = R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})";

// One kind of script: its text (after a prelude that resets the version, the
// result and the message) and, when it ends by itself, what it produces.
struct Shape {
    const char* name;
    int version;
    std::string body;
    bool endless;            // never ends by itself
    std::string result;      // the result JSON when it ends by itself
    Texts printed;           // the messages it shows when it ends by itself
    bool hostStops = false;  // the host's own callback terminates it
};

std::vector<Shape> Shapes(const std::string& textFile, const std::string& fifo) {
    return {
        {"tight loop", 7, "Print('loop'); for (;;) {}", true, "", {}},
        {"finite loop",
         7,
         "var s = 0; for (var i = 0; i < 20000; i++) s += i % 7; Print('sum ' + s);",
         false,
         kV7Ok,
         {"sum 59997"}},
        {"promise jobs",
         7,
         "var n = 0; function step() { if (++n < 300) return Promise.resolve().then(step); Print('jobs ' + n); }"
         " step(); (async function () { await null; Print('async'); })();",
         false,
         kV7Ok,
         {"async", "jobs 300"}},
        {"endless job", 7, "Promise.resolve().then(function () { for (;;) {} }); Print('queued');", true, "", {}},
        {"progress that terminates", 7, "SetProgress(7, 7); Print('after progress'); for (;;) {}", true, "", {}, true},
        {"progress", 7, "Print(SetProgress(1, 2));", false, kV7Ok, {"true"}},
        {"long child", 8, "System.Execute('sleep', '30'); Print('slept');", true, "", {}},
        {"short child", 8, "Print(System.Execute('true'));", false, kV8Ok, {"0"}},
        {"file reads",
         8,
         "var t = LoadTextFile('" + textFile + "'), b = LoadBinaryFile('" + textFile +
             "');"
             " Print(t.length, ' ', b.length, ' ', LoadTextFile('" +
             fifo + "'), ' ', SaveTextFile('" + fifo + "', 'x'));",
         false,
         kV8Ok,
         {"11 12 null false"}},
        {"endless getter",
         8,
         "Object.defineProperty(globalThis, 'ResultPicture', { get: function () { for (;;) {} } });",
         true,
         "",
         {}},
        {"getter",
         8,
         "Object.defineProperty(globalThis, 'ResultPicture', { get: function () { Print('getter'); return 5; } });",
         false,
         kV8Ok,
         {"getter"}},
        {"quit in try/finally",
         7,
         "try { Print('before'); Quit(3); } finally { Print('finally'); }\nPrint('after');",
         false,
         R"({"ErrorMessage":"Script result code 3","ScriptResult":1105})",
         {"before"}},
        {"quit in a job",
         7,
         "Promise.resolve().then(function () { Quit(0); Print('no'); }); Print('queued');",
         false,
         kV7Ok,
         {"queued"}},
        {"heap pressure",
         7,
         "var keep = []; for (var i = 0; i < 20000; i++) keep.push({ i: i, s: 'x' + i, a: [i] });"
         " var big = []; for (var j = 0; j < 50; j++) big.push(new Array(10000).fill(j));"
         " Print('kept ' + keep.length + ' ' + big.length);",
         false,
         kV7Ok,
         {"kept 20000 50"}},
        {"exception",
         7,
         "Print('throwing');\nthrow new Error('boom');",
         false,
         R"({"ErrorMessage":"Exception in script\nUncaught Error: boom\nPosition: line 3, column 0 ","ScriptResult":1103})",
         {"throwing"}},
    };
}

// The host of the soak: records what the current run shows; its progress
// callback terminates the run for SetProgress(7, 7).
struct SoakHost {
    QFJS_HANDLE handle = 0;
    Texts printed;

    static bool Progress(const void* hostData, int done, int total) {
        if (done == 7 && total == 7) QFJS_Terminate(Self(hostData)->handle);
        return true;
    }
    static void Message(const void* hostData, const char* text) { Self(hostData)->printed.emplace_back(text); }
    static SoakHost* Self(const void* hostData) { return static_cast<SoakHost*>(const_cast<void*>(hostData)); }
};

// One QFJS_Terminate call, with the executor's counters just before and just
// after it: runs up to `endedBefore` had returned before it, runs after
// `startedAfter` had not begun.
struct TerminationCall {
    long endedBefore;
    long startedAfter;
};

double SoakSeconds() {
    const char* text = std::getenv("QFJS_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 3.0;
}

bool NoChildProcesses() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(TerminationSoak, EveryRunEndsWithItsOwnOutcomeOrMinusOneWhenATerminationReachedIt) {
    const std::string folder = ::testing::TempDir() + "qfjs-soak-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string textFile = folder + "/text.txt";
    const std::string fifo = folder + "/fifo";
    std::ofstream(textFile, std::ios::binary) << "line one\r\nx\n";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<Shape> shapes = Shapes(textFile, fifo);

    SoakHost host;
    ScriptContext context;
    host.handle = context.handle();
    qfjs_test::Recorder unused;
    qfjs_test::Request request(&unused);
    request.SetPointer("HostData", &host)
        .SetPointer("ProgressProc", reinterpret_cast<const void*>(&SoakHost::Progress))
        .SetPointer("ShowMessage", reinterpret_cast<const void*>(&SoakHost::Message));
    const std::string requestText = request.Text();

    const unsigned seed = std::random_device{}();
    std::printf("random seed %u\n", seed);
    std::atomic<long> started{0};
    std::atomic<long> ended{0};
    std::atomic<bool> finished{false};
    std::vector<TerminationCall> calls;

    std::thread terminator([&] {
        std::mt19937 random(seed + 1);
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_int_distribution<int> shortDelay(0, 300);
        std::uniform_int_distribution<int> mediumDelay(0, 3000);
        std::uniform_int_distribution<int> longDelay(3000, 10000);
        while (!finished.load()) {
            const int k = kind(random);
            const int delay = k < 5 ? shortDelay(random) : k < 9 ? mediumDelay(random) : longDelay(random);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            TerminationCall call;
            call.endedBefore = ended.load();
            QFJS_Terminate(context.handle());
            call.startedAfter = started.load();
            calls.push_back(call);
        }
    });

    struct RunRecord {
        std::size_t shape;
        std::string result;
        Texts printed;
    };
    std::vector<RunRecord> runs;
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pickShape(0, shapes.size() - 1);
    std::uniform_int_distribution<int> pause(0, 400);
    const auto began = Clock::now();
    const auto deadline = began + std::chrono::duration<double>(SoakSeconds());
    while (Clock::now() < deadline) {
        RunRecord run;
        run.shape = pickShape(random);
        const Shape& shape = shapes[run.shape];
        const std::string script =
            "SetVersion(" + std::to_string(shape.version) + "); Result = 0; ErrorMessage = '';\n" + shape.body;
        host.printed.clear();
        started.store(static_cast<long>(runs.size()) + 1);
        const Outcome outcome = context.Run(script, requestText);
        ended.store(static_cast<long>(runs.size()) + 1);
        run.result = outcome.status == 0 ? outcome.text : "status " + std::to_string(outcome.status);
        run.printed = host.printed;
        runs.push_back(std::move(run));
        // Now and then a pause, so that terminations also land between runs.
        const int idle = pause(random);
        if (idle < 100) std::this_thread::sleep_for(std::chrono::microseconds(idle));
    }
    finished = true;
    terminator.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    // Runs that a termination could have reached: those in progress at some
    // moment of a QFJS_Terminate call.
    std::vector<bool> reachable(runs.size() + 2, false);
    for (const TerminationCall& call : calls) {
        for (long k = call.endedBefore + 1; k <= call.startedAfter && k <= static_cast<long>(runs.size()); ++k) {
            reachable[static_cast<std::size_t>(k)] = true;
        }
    }
    long terminated = 0;
    long wrong = 0;
    std::map<std::string, std::pair<long, long>> perShape;  // runs, terminated
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunRecord& run = runs[i];
        const Shape& shape = shapes[run.shape];
        auto& counts = perShape[shape.name];
        ++counts.first;
        bool right;
        if (run.result == kStopped) {
            ++terminated;
            ++counts.second;
            right = reachable[i + 1] || shape.hostStops;
        } else {
            right = !shape.endless && run.result == shape.result && run.printed == shape.printed;
        }
        if (!right) {
            ++wrong;
            if (wrong <= 20) {
                ADD_FAILURE() << "run " << i + 1 << " (" << shape.name << ", "
                              << (reachable[i + 1] ? "reachable" : "not reachable by a termination")
                              << "): " << run.result << "\nprinted: " << ::testing::PrintToString(run.printed);
            }
        }
    }
    std::printf("termination soak: %zu runs, %ld terminated, %ld wrong outcomes, %zu termination requests, %.1f s\n",
                runs.size(), terminated, wrong, calls.size(), seconds);
    for (const auto& [name, counts] : perShape) {
        std::printf("  %-26s %7ld runs %7ld terminated\n", name.c_str(), counts.first, counts.second);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(terminated, 0);
    EXPECT_TRUE(NoChildProcesses());

    // Once nobody terminates any more, the context runs normally.
    host.printed.clear();
    EXPECT_EQ(context.Run("SetVersion(7); Result = 0; Print('after the soak');", requestText).text, kV7Ok);
    EXPECT_EQ(host.printed, Texts{"after the soak"});

    std::remove(fifo.c_str());
    std::remove(textFile.c_str());
    rmdir(folder.c_str());
}

}  // namespace
