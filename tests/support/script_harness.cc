/*
 * Drives the exported QFJS functions for tests. The engine is started once with handlers that
 * abort the process, and each ScriptContext owns one filter context handle. A Request holds the
 * request JSON, with HostData set to a Recorder's address and the callback entries set to the
 * addresses of Recorder's static functions, all as decimal strings. The engine calls those
 * functions back with that host data, so the Recorder must outlive the run. RunWithin and
 * RunAndStop make the same call on a std::async thread, so the test thread can time it, watch its
 * messages and terminate it.
 */
#include "tests/support/script_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

namespace qfjs_test {

namespace {

// A test process must not carry on after the script engine reported a fatal
// error or a misuse of its interface: the engine would otherwise continue in
// an undefined state and the fault would go unnoticed.
void AbortOnFatalError(const char* location, const char* message) {
    // Null location or message pointers are printed as "?" and as nothing, so fprintf never
    // receives a null %s argument.
    std::fprintf(stderr, "script engine fatal error in %s: %s\n", location ? location : "?", message ? message : "");
    std::abort();
}

void AbortOnOutOfMemory(const char* location) {
    std::fprintf(stderr, "script engine out of memory in %s\n", location ? location : "?");
    std::abort();
}

}  // namespace

void EnsureEngine() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until QFJS_Initialize has returned; later
    // calls do nothing.
    std::call_once(once, [] {
        QFJS_INFO info{AbortOnFatalError, AbortOnOutOfMemory};
        QFJS_Initialize(info);
    });
}

std::optional<std::string> TakeText(char* text) {
    if (!text) return std::nullopt;
    // The copy is made first, since the text is freed through QFJS_MemFree right after.
    std::string copy = text;
    QFJS_MemFree(text);
    return copy;
}

std::string PointerString(const void* p) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

bool Recorder::Progress(const void* hostData, int done, int total) {
    // hostData is the Recorder whose address Request put in HostData, and progressResult becomes
    // the callback's return value.
    auto* self = static_cast<Recorder*>(const_cast<void*>(hostData));
    self->progress.emplace_back(done, total);
    return self->progressResult;
}

void Recorder::ShowMessage(const void* hostData, const char* text) {
    auto* self = static_cast<Recorder*>(const_cast<void*>(hostData));
    // Only messages is locked, because RunAndStop reads it from the test thread while the engine's
    // thread appends to it. The other lists are read after the run has returned.
    std::lock_guard<std::mutex> lock(self->mutex);
    self->messages.emplace_back(text);
}

void Recorder::Console(const void* hostData, int level, const char* text) {
    static_cast<Recorder*>(const_cast<void*>(hostData))->console.emplace_back(level, text);
}

void Recorder::SetStatus(const void* hostData, const char* text) {
    static_cast<Recorder*>(const_cast<void*>(hostData))->statuses.emplace_back(text);
}

Request::Request(Recorder* recorder) {
    picojson::object color;
    for (const char* c : {"R", "G", "B", "A", "I"}) color[c] = picojson::value(0.0);
    object_["FileName"] = picojson::value("test.png");
    object_["HostData"] = picojson::value(PointerString(recorder));
    object_["SourcePicture"] = picojson::value(picojson::object{});
    object_["SourcePicturePtr"] = picojson::value("0");
    object_["TargetPicturePtr"] = picojson::value("0");
    object_["SelColor"] = picojson::value(color);
    // The callbacks are static member functions, so their addresses are plain function pointers.
    // ConsoleProc is not set by default.
    object_["ProgressProc"] = picojson::value(PointerString(reinterpret_cast<const void*>(&Recorder::Progress)));
    object_["ShowMessage"] = picojson::value(PointerString(reinterpret_cast<const void*>(&Recorder::ShowMessage)));
    object_["SetStatus"] = picojson::value(PointerString(reinterpret_cast<const void*>(&Recorder::SetStatus)));
    object_["GetV7Bitmap"] = picojson::value("0");
    object_["GetV7LayerData"] = picojson::value("0");
    object_["Document"] = picojson::value("0");
}

Request& Request::Set(const std::string& key, picojson::value value) {
    object_[key] = std::move(value);
    return *this;
}

Request& Request::SetPointer(const std::string& key, const void* p) {
    object_[key] = picojson::value(PointerString(p));
    return *this;
}

Request& Request::Remove(const std::string& key) {
    object_.erase(key);
    return *this;
}

std::string Request::Text() const {
    return picojson::value(object_).serialize();
}

int Outcome::scriptResult() const {
    // -100000 stands for a result without ScriptResult, or one that is not a JSON object, so a
    // check against 0 fails instead of reading a missing key. picojson keeps numbers as double,
    // hence the cast.
    if (!json.is<picojson::object>() || !json.contains("ScriptResult")) return -100000;
    return static_cast<int>(json.get("ScriptResult").get<double>());
}

std::string Outcome::errorMessage() const {
    if (!json.is<picojson::object>() || !json.contains("ErrorMessage")) return "<none>";
    return json.get("ErrorMessage").get<std::string>();
}

ScriptContext::ScriptContext(IQFJSFactory* factory) {
    EnsureEngine();
    handle_ = QFJS_FilterCreateContext(factory);
    // A failed creation marks the test as failed but does not stop it. handle_ stays 0, and a
    // later Run then fails too.
    EXPECT_NE(handle_, 0u);
}

ScriptContext::~ScriptContext() {
    Destroy();
}

void ScriptContext::Destroy() {
    if (handle_) QFJS_FilterDestroyContext(handle_);
    // Zeroing the handle lets the destructor run after an explicit Destroy without destroying the
    // context twice.
    handle_ = 0;
}

Outcome ScriptContext::Run(const std::string& script, const Request& request) {
    return Run(script, request.Text());
}

Outcome ScriptContext::Run(const std::string& script, const std::string& requestText) {
    Outcome outcome;
    EXPECT_NE(handle_, 0u) << "the context was destroyed";
    char* result = nullptr;
    outcome.status = QFJS_FilterExecute(handle_, script.c_str(), requestText.c_str(), &result);
    if (result) {
        // The result is copied and freed before parsing. text is kept even when it is not JSON, so
        // the failure message can show it.
        outcome.text = result;
        QFJS_MemFree(result);
        const std::string error = picojson::parse(outcome.json, outcome.text);
        EXPECT_TRUE(error.empty()) << "result is not JSON: " << outcome.text;
    }
    return outcome;
}

Outcome RunWithin(ScriptContext& context, const std::string& script, const std::string& requestText,
                  std::chrono::milliseconds patience, const std::function<void()>& rescue) {
    // The lambda captures by reference, which holds because this function waits until the future
    // is ready before it returns.
    std::future<Outcome> running = std::async(std::launch::async, [&] { return context.Run(script, requestText); });
    if (running.wait_for(patience) != std::future_status::ready) {
        ADD_FAILURE() << "the run blocked for more than " << patience.count() << " ms:\n" << script;
        // After the failure is reported, rescue is tried every 50 ms until the run returns; with
        // no rescue this loop only waits.
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (rescue) rescue();
        }
    }
    return running.get();
}

StoppedRun RunAndStop(ScriptContext& context, const std::string& script, Recorder& recorder, const Request& request,
                      const std::string& marker, std::chrono::milliseconds patience,
                      const std::function<void()>& rescue) {
    using Clock = std::chrono::steady_clock;
    auto printed = [&] {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return std::find(recorder.messages.begin(), recorder.messages.end(), marker) != recorder.messages.end();
    };
    const std::string requestText = request.Text();
    std::future<Outcome> running = std::async(std::launch::async, [&] { return context.Run(script, requestText); });
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    // Polls every millisecond until the marker has been printed, the run has ended on its own or
    // 30 seconds have passed, whichever comes first.
    while (!printed() && running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           Clock::now() < giveUp) {}
    EXPECT_TRUE(printed()) << "the script never printed " << marker;
    StoppedRun stopped;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        stopped.printedBeforeStop = recorder.messages.size();
    }
    // The clock starts just before termination, so stopTime covers only the time from
    // QFJS_Terminate to the return.
    const Clock::time_point terminated = Clock::now();
    QFJS_Terminate(context.handle());
    if (running.wait_for(patience) != std::future_status::ready) {
        ADD_FAILURE() << "the termination did not stop the run within " << patience.count() << " ms:\n" << script;
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (rescue) rescue();
            QFJS_Terminate(context.handle());
        }
    }
    stopped.stopTime = Clock::now() - terminated;
    stopped.outcome = running.get();
    return stopped;
}

Outcome RunScript(const std::string& script, Recorder* recorder, IQFJSFactory* factory) {
    Recorder local;
    // A null recorder is replaced by a local one, which lives until Run has returned because the
    // call is synchronous.
    Recorder* target = recorder ? recorder : &local;
    ScriptContext context(factory);
    return context.Run(script, Request(target));
}

std::vector<std::string> Printed(const std::string& script) {
    Recorder recorder;
    const Outcome outcome = RunScript(script, &recorder);
    // A failed run fails the test with the script's error message, but the messages printed so far
    // are still returned.
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    return recorder.messages;
}

}  // namespace qfjs_test
