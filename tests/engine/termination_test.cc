// Stopping scripts: the host's termination from another thread, Quit, and a
// termination request that arrives while no script runs; contexts on threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;

using Texts = std::vector<std::string>;

// Generous bound for a script to reach a point; only a hung engine hits it,
// and the test then fails instead of hanging.
constexpr std::chrono::seconds kPatience{30};

// A host whose message callback may be watched from another thread.
class WatchedHost {
public:
    // Matches the host's message callback; hostData is the WatchedHost registered as "HostData",
    // so the const is cast away to record into it. The notify happens after the append, under the
    // lock, so waiters always see the new text.
    static void ShowMessage(const void* hostData, const char* text) {
        auto* self = static_cast<WatchedHost*>(const_cast<void*>(hostData));
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.emplace_back(text);
        self->changed_.notify_all();
    }

    // Waits until `text` was shown `count` times in all.
    bool WaitFor(const std::string& text, std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate form rechecks after spurious wakeups and returns false once kPatience
        // passes. `count` is a running total, so callers pass the earlier count plus one.
        return changed_.wait_for(lock, kPatience, [&] { return CountLocked(text) >= count; });
    }

    std::size_t Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        return CountLocked(text);
    }

    Texts messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy under the lock, since the script thread may still be appending.
        return messages_;
    }

    // Replacing ShowMessage routes Print output to this host, so the recorder given here is never
    // the one that sees it.
    Request MakeRequest(Recorder* recorder) {
        Request request(recorder);
        request.SetPointer("HostData", this);
        request.SetPointer("ShowMessage", reinterpret_cast<const void*>(&WatchedHost::ShowMessage));
        request.Set("ProgressProc", picojson::value("0")).Set("SetStatus", picojson::value("0"));
        return request;
    }

private:
    // Expects mutex_ to be held; `n += m == text` adds 1 per exact match.
    std::size_t CountLocked(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& m : messages_) n += m == text;
        return n;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Texts messages_;
};

// Runs `script` on another thread, terminates it once it printed "started",
// and returns the outcome.
Outcome RunAndTerminate(ScriptContext& context, WatchedHost& host, const std::string& script) {
    Recorder unused;
    const Request request = host.MakeRequest(&unused);
    // A reused host may already hold an earlier "started", so the wait is for one more than that.
    const std::size_t startedBefore = host.Count("started");
    // launch::async forces a separate thread. The reference captures stay valid because
    // running.get() is reached before this function returns.
    std::future<Outcome> running = std::async(std::launch::async, [&] { return context.Run(script, request); });
    EXPECT_TRUE(host.WaitFor("started", startedBefore + 1)) << "the script never started";
    // Terminating only after "started" makes the stop hit a live execution; a termination sent
    // while idle is ignored, as IdleTerminationDoesNotDisturbTheNextRun shows.
    QFJS_Terminate(context.handle());
    if (running.wait_for(kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "the termination did not stop the script";
        // Keep terminating until the run gives up, so the test ends.
        while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            QFJS_Terminate(context.handle());
        }
    }
    return running.get();
}

// Termination cannot be caught: none of the catch blocks, finally blocks or code after the loop
// print anything. Each run ends with -1, an empty message and no V7ResultLayers key.
TEST(Termination, EndsAnEndlessLoopWithMinusOne) {
    const char* scripts[] = {
        "Print('started'); while (true) {}",
        "Print('started'); for (;;) { try { while (true) {} } catch (e) { Print('caught'); } "
        "finally { Print('finally'); } } Print('after');",
        "Print('started'); [1].forEach(function () { try { for (;;) {} } finally { Print('finally'); } });",
        "Print('started'); var s = ''; while (true) { try { s += 'x'; if (s.length > 1000) s = ''; } "
        "catch (e) { Print('caught'); } }",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        WatchedHost host;
        ScriptContext context;
        Outcome outcome = RunAndTerminate(context, host, script);
        ASSERT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":-1})");
        EXPECT_EQ(host.messages(), Texts{"started"});
    }
}

TEST(Termination, ContextRunsNormallyAfterATermination) {
    WatchedHost host;
    ScriptContext context;
    // The first run is terminated, yet the context accepts the next run, whose successful JSON
    // carries an empty V7ResultLayers array.
    ASSERT_EQ(RunAndTerminate(context, host, "Print('started'); while (true) {}").scriptResult(), -1);
    Recorder recorder;
    Outcome next = context.Run("Print('next')", host.MakeRequest(&recorder));
    EXPECT_EQ(next.text, R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
    // The script's own result survives the terminated run.
    ASSERT_EQ(context.Run("Result = 4", host.MakeRequest(&recorder)).scriptResult(), 1105);
    ASSERT_EQ(RunAndTerminate(context, host, "Print('started'); while (true) {}").scriptResult(), -1);
    // Print(Result) prints "4", and the run reports code 4: the terminated run in between left the
    // stored Result untouched.
    EXPECT_EQ(context.Run("Print(Result)", host.MakeRequest(&recorder)).errorMessage(), "Script result code 4");
    EXPECT_EQ(host.messages(), (Texts{"started", "next", "started", "4"}));
}

TEST(Termination, IdleTerminationDoesNotDisturbTheNextRun) {
    Recorder recorder;
    ScriptContext context;
    // Two terminations sent before any run do not accumulate. The loop completes all 100000
    // iterations, and Print joins "ran" with i.
    QFJS_Terminate(context.handle());
    QFJS_Terminate(context.handle());
    Outcome outcome = context.Run("for (var i = 0; i < 100000; i++) {} Print('ran', i)", Request(&recorder));
    EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
    EXPECT_EQ(recorder.messages, Texts{"ran100000"});

    // Also after a completed run.
    QFJS_Terminate(context.handle());
    EXPECT_EQ(context.Run("Print('again')", Request(&recorder)).scriptResult(), 0);
    EXPECT_EQ(recorder.messages, (Texts{"ran100000", "again"}));
}

TEST(Termination, NullHandleIsIgnored) {
    // A zero handle is ignored by both Terminate and DestroyContext, and the library still runs
    // scripts afterwards.
    QFJS_Terminate(0);
    QFJS_FilterDestroyContext(0);
    EXPECT_EQ(qfjs_test::RunScript("").scriptResult(), 0);
}

// ---------------------------------------------------------------------------
// Nothing of a script runs once Quit or the host's termination has ended it:
// promise jobs still queued are dropped, not run later in this execution or
// in the next one.

bool FileExists(const std::string& path) {
    // The file counts as existing when it can be opened for reading.
    return std::ifstream(path).good();
}

TEST(PendingJobs, AreDroppedAfterQuit) {
    const std::string file = ::testing::TempDir() + "qfjs_job_after_quit.txt";
    // A file left by an earlier run would make the EXPECT_FALSE checks fail, so it is removed
    // first.
    std::remove(file.c_str());
    const std::string script = "var path = '" + file + "';\n" + R"(
Promise.resolve().then(function () { Print('job'); SaveTextFile(path, 'written by a job'); });
(async function () { await null; Print('async'); })();
Quit(0);
)";
    Recorder recorder;
    ScriptContext context;
    Outcome outcome = context.Run(script, Request(&recorder));
    EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
    // Neither the promise reaction nor the async continuation ran before Quit ended the run.
    EXPECT_EQ(recorder.messages, Texts{});
    EXPECT_FALSE(FileExists(file));
    // Nor do they run at the next execution of the context.
    EXPECT_EQ(context.Run("Print('next')", Request(&recorder)).scriptResult(), 0);
    EXPECT_EQ(recorder.messages, Texts{"next"});
    EXPECT_FALSE(FileExists(file));
}

TEST(PendingJobs, AreDroppedWhenAJobQuits) {
    Recorder recorder;
    Outcome outcome = qfjs_test::RunScript(
        "Promise.resolve().then(function () { Print('first'); Quit(0); });"
        "Promise.resolve().then(function () { Print('second'); });",
        &recorder);
    EXPECT_EQ(outcome.scriptResult(), 0);
    // The first reaction's Quit drops the second reaction, which was already queued.
    EXPECT_EQ(recorder.messages, Texts{"first"});
}

TEST(PendingJobs, AreDroppedAfterTheHostsTermination) {
    WatchedHost host;
    ScriptContext context;
    Outcome outcome = RunAndTerminate(
        context, host, "Promise.resolve().then(function () { Print('job'); }); Print('started'); while (true) {}");
    // The reaction queued before the loop never prints, neither in the terminated run nor in the
    // next one.
    EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":-1})");
    Recorder unused;
    EXPECT_EQ(context.Run("Print('next')", host.MakeRequest(&unused)).scriptResult(), 0);
    EXPECT_EQ(host.messages(), (Texts{"started", "next"}));
}

// A host that stops the run from inside its own progress callback, on the
// executing thread.
struct StoppingHost {
    // Set once the context exists; the callback then terminates the very run that is calling it,
    // on the executing thread.
    QFJS_HANDLE handle = 0;
    static bool Progress(const void* hostData, int, int) {
        // Returns true, yet the termination still ends the run with -1.
        QFJS_Terminate(static_cast<const StoppingHost*>(hostData)->handle);
        return true;
    }
};

TEST(Termination, FromTheProgressCallbackEndsTheRunWithMinusOne) {
    const char* scripts[] = {
        "SetProgress(1, 2); Print('after');",
        "SetProgress(1, 2); while (true) {}",
        "Promise.resolve().then(function () { SetProgress(1, 2); Print('in job'); });",
        "(async function () { await null; SetProgress(1, 2); })();",
        "Promise.resolve().then(function () { SetProgress(1, 2); }).then(function () { Print('later'); });",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        StoppingHost host;
        ScriptContext context;
        host.handle = context.handle();
        Recorder recorder;
        Request request(&recorder);
        request.SetPointer("HostData", &host)
            .SetPointer("ProgressProc", reinterpret_cast<const void*>(&StoppingHost::Progress))
            .Set("ShowMessage", picojson::value("0"));
        // The stop takes effect wherever SetProgress was called: the main body, a promise
        // reaction, or an async function after await.
        EXPECT_EQ(context.Run(script, request).text, R"({"ErrorMessage":"","ScriptResult":-1})");
        // The stop was aimed at that run only.
        Recorder next;
        // A fresh request on the same context completes with 0, so the callback's termination did
        // not carry over.
        EXPECT_EQ(context.Run("Result = 0", Request(&next)).scriptResult(), 0);
    }
}

// Reading the result picture runs the script's own getter: it is part of the
// run, and the host can stop it there too.
TEST(Termination, StopsAResultPictureGetterThatNeverReturns) {
    WatchedHost host;
    ScriptContext context;
    // The getter prints "started" only when the engine reads ResultPicture after the script body.
    // The termination therefore lands while the result is being collected, and no V8ResultPicture
    // key appears.
    Outcome outcome = RunAndTerminate(context, host,
                                      "SetVersion(8); Object.defineProperty(globalThis, 'ResultPicture', {"
                                      " get: function () { Print('started'); while (true) {} } });");
    EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":-1})");
}

// A getter that returns a non-picture value or throws still yields success with V8ResultPicture
// "0", so its exception is no failure. A Result or Quit code set inside the getter gives 1105 and
// drops the picture key.
TEST(ResultPictureGetter, DecidesTheOutcomeItself) {
    struct Case {
        const char* getter;
        const char* result;
    } const cases[] = {
        {"return 5;", R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})"},
        {"throw 'no picture';", R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})"},
        {"Result = 3; return null;", R"({"ErrorMessage":"Script result code 3","ScriptResult":1105})"},
        {"Quit(4);", R"({"ErrorMessage":"Script result code 4","ScriptResult":1105})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.getter);
        Recorder recorder;
        const std::string script = std::string(
                                       "SetVersion(8); Object.defineProperty(globalThis, 'ResultPicture', {"
                                       " get: function () { ") +
                                   c.getter + " } });";
        EXPECT_EQ(qfjs_test::RunScript(script, &recorder).text, c.result);
    }
}

// ---------------------------------------------------------------------------
// Quit

struct QuitCase {
    const char* name;
    const char* script;
    // The whole result JSON; `printed` lists every Print output in order.
    const char* result;  // the whole result JSON
    Texts printed;
};

class Quit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(Quit, StopsAtOnce) {
    Recorder recorder;
    Outcome outcome = qfjs_test::RunScript(GetParam().script, &recorder);
    EXPECT_EQ(outcome.text, GetParam().result);
    EXPECT_EQ(recorder.messages, GetParam().printed);
}

// A bare Quit() ends version 7 runs with success and an empty layer array.
const char kQuitOk[] = R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})";

// No catch or finally block runs after Quit, so Result = 0 inside finally never replaces code 3.
// In the loop only 0 and 1 print. Quit also unwinds through native frames (a ByteClip conversion,
// a UserParam store, a sort comparator, eval) without running their surrounding handlers. When
// converting the code throws, the exception is ordinary and catchable, and the script runs on to a
// normal end.
const QuitCase kQuitCases[] = {
    {"AfterPrint", "Print('before'); Quit(); Print('after');", kQuitOk, {"before"}},
    {"InsideTryCatchFinally",
     "try { Quit(); } catch (e) { Print('catch'); } finally { Print('finally'); } Print('after');",
     kQuitOk,
     {}},
    {"WithCodeInsideTryFinally",
     "try { Quit(3); } finally { Print('finally'); Result = 0; }",
     R"({"ErrorMessage":"Script result code 3","ScriptResult":1105})",
     {}},
    {"InNestedTry",
     "function inner() { try { Quit(); } catch (e) { Print('inner'); } }"
     "try { inner(); } catch (e) { Print('outer'); } finally { Print('finally'); }",
     kQuitOk,
     {}},
    {"InLoopWithCatch",
     "for (var i = 0; i < 3; i++) { try { Print(i); if (i == 1) Quit(); } catch (e) { Print('caught'); } }",
     kQuitOk,
     {"0", "1"}},
    // Quit reached from inside native code: a conversion, an interceptor, a
    // built-in calling back into the script.
    {"InsideAConversion",
     "try { ByteClip({ valueOf: function () { Quit(); return 1; } }); } catch (e) { Print('catch'); }"
     "Print('after');",
     kQuitOk,
     {}},
    {"InsideAnInterceptor",
     "try { UserParam[0] = { toString: function () { Quit(); } }; } finally { Print('finally'); }",
     kQuitOk,
     {}},
    {"InsideASortComparator",
     "try { [3, 1, 2].sort(function (a, b) { Quit(); }); } catch (e) { Print('catch'); }",
     kQuitOk,
     {}},
    {"InsideEval", "try { eval('try { Quit(); } finally { Print(1); }'); } finally { Print(2); }", kQuitOk, {}},
    // A code that cannot be converted leaves Quit without effect.
    {"CodeConversionThrows",
     "try { Quit({ valueOf: function () { throw 'bad code'; } }); } catch (e) { Print(e); }",
     kQuitOk,
     {"bad code"}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, Quit, ::testing::ValuesIn(kQuitCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(QuitAcrossExecutions, NextRunIsNotStopped) {
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    // Quit stops "no" from printing but leaves nothing behind, so the next run's loop reaches
    // 100000.
    ASSERT_EQ(context.Run("Quit(); Print('no')", request).scriptResult(), 0);
    ASSERT_EQ(context.Run("Print('yes'); for (var i = 0; i < 100000; i++) {} Print(i)", request).scriptResult(), 0);
    EXPECT_EQ(recorder.messages, (Texts{"yes", "100000"}));
}

// ---------------------------------------------------------------------------
// Threads

TEST(Threads, TwoContextsExecuteInParallel) {
    // Each script waits until both have started: with executions serialised
    // neither could ever finish.
    struct Rendezvous {
        // Atomic because both script threads increment it through ShowMessage.
        std::atomic<int> started{0};
        static void ShowMessage(const void* hostData, const char* text) {
            if (std::string(text) == "started") static_cast<Rendezvous*>(const_cast<void*>(hostData))->started++;
        }
        // Lets each script leave its spin loop only after both have printed "started"; a script
        // that returned earlier would break the rendezvous.
        static bool Progress(const void* hostData, int, int) {
            return static_cast<const Rendezvous*>(hostData)->started.load() == 2;
        }
    } rendezvous;

    Recorder unused;
    Request request(&unused);
    request.SetPointer("HostData", &rendezvous)
        .SetPointer("ShowMessage", reinterpret_cast<const void*>(&Rendezvous::ShowMessage))
        .SetPointer("ProgressProc", reinterpret_cast<const void*>(&Rendezvous::Progress))
        .Set("SetStatus", picojson::value("0"));
    const std::string script = "Print('started'); while (!SetProgress(0, 0)) {} Result = 0;";

    ScriptContext first;
    ScriptContext second;
    // Both runs share one request and one rendezvous, and each has its own context.
    std::future<Outcome> a = std::async(std::launch::async, [&] { return first.Run(script, request); });
    std::future<Outcome> b = std::async(std::launch::async, [&] { return second.Run(script, request); });
    const bool finished =
        a.wait_for(kPatience) == std::future_status::ready && b.wait_for(kPatience) == std::future_status::ready;
    // If either run timed out, both are terminated so the get() calls below return instead of
    // blocking forever; the -1 results then fail the checks too.
    if (!finished) {
        QFJS_Terminate(first.handle());
        QFJS_Terminate(second.handle());
    }
    EXPECT_TRUE(finished) << "the two executions did not run at the same time";
    EXPECT_EQ(a.get().scriptResult(), 0);
    EXPECT_EQ(b.get().scriptResult(), 0);
}

TEST(Threads, OneContextMovesBetweenThreads) {
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    for (int i = 0; i < 3; ++i) {
        // Each run uses a new thread that is joined before the next starts, so runs never overlap.
        // UserParam[0] starts as an empty string and keeps its value across runs, giving "x",
        // "xx", "xxx".
        std::thread([&] {
            EXPECT_EQ(context.Run("UserParam[0] = UserParam[0] + 'x'; Print(UserParam[0])", request).scriptResult(), 0);
        }).join();
    }
    EXPECT_EQ(recorder.messages, (Texts{"x", "xx", "xxx"}));
}

TEST(Threads, ManyContextsCreatedAndRunConcurrently) {
    std::vector<std::future<int>> runs;
    for (int t = 0; t < 4; ++t) {
        // Four threads each create and destroy five contexts through RunScript. Failures are
        // counted and returned rather than asserted inside the thread.
        runs.push_back(std::async(std::launch::async, [] {
            int failures = 0;
            for (int i = 0; i < 5; ++i) {
                Recorder recorder;
                Outcome outcome =
                    qfjs_test::RunScript("Result = ValueClip(" + std::to_string(i) + ", 0, 2)", &recorder);
                // Only i = 0 is expected to give 0; the clipped values for 1 through 4 are
                // positive and report 1105.
                if (outcome.scriptResult() != (i == 0 ? 0 : 1105)) ++failures;
            }
            return failures;
        }));
    }
    for (auto& run : runs) EXPECT_EQ(run.get(), 0);
}

}  // namespace
