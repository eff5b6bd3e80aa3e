// The studio's runs: one thread that executes scripts one after another in
// a filter context kept for the session, through the exported functions.
//
// A new run takes the place of one still waiting, and a run still going is
// terminated first (QFJS_Terminate, repeated until it has stopped, so that
// a request that comes while the execution is still starting is not lost).
// Each run works on a fresh copy of the source picture in the run's
// factory, whose objects from the run before are freed first.
//
// The context is kept warm between runs, but a run must behave as the
// filter's first run would: what an execution leaves in its context
// (Result, ErrorMessage, the API version, the clip option, version 7 result
// layers) would leak into the next. So after a run that executed anything a
// short reset script sets the values back, and reports the version 7 result
// layers the context holds; when there are any (they accumulate and point
// into the run's version 7 source), when the reset fails, after a failed
// call and after every kRunsPerContext runs (version 7 bitmaps and temporary
// files are freed only with the context), the context is replaced by a new
// one. This happens after the result has gone to the page, while the
// author types.
//
// The events of a run (started, output, progress, result, images) go to
// the RunListener of its request (docs/qfjs.md gives the messages).
#ifndef QFJS_HOST_STUDIO_LIVE_RUNNER_H
#define QFJS_HOST_STUDIO_LIVE_RUNNER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <picojson.h>

#include "host/lib/qfhost.h"
#include "host/runner/engine_handles.h"
#include "host/runner/v7_source.h"
#include "host/studio/run_listener.h"
#include "host/studio/run_reporter.h"
#include "host/studio/studio_source.h"

namespace qfjs_studio {

constexpr int kRunsPerContext = 100;

struct RunRequest {
    std::uint64_t id = 0;
    std::string script;
    // UserParam[0], [1], ...: at most 256.
    std::vector<std::string> parameters;
    // Screen pixels per picture pixel where the page shows the result (0:
    // unknown); below 1 the result goes first as a reduced preview.
    double viewScale = 0;
    // The parameters the script declares (DeclaredParameters), passed on
    // to the page with the result; null when not known.
    picojson::value declarations;
    // The Debug button's run: the debugger served on a free port of
    // 127.0.0.1, the run waiting for it before the first statement; where
    // to attach goes to the listener as a "debugger" event.
    bool debug = false;
    std::shared_ptr<RunListener> listener;
};

class LiveRunner {
public:
    // `scriptPath` is the script's file ("ScriptFile"; empty when it has
    // none yet). The engine must be initialised for the runner's lifetime.
    LiveRunner(std::unique_ptr<StudioSource> source, std::string scriptPath);
    // Terminates a run still going and waits for the thread.
    ~LiveRunner();
    LiveRunner(const LiveRunner&) = delete;
    LiveRunner& operator=(const LiveRunner&) = delete;

    // False when the engine could not make a filter context.
    bool ready() const { return ready_; }

    void Run(RunRequest request);
    // Terminates the listener's run and drops its waiting one.
    void Stop(const RunListener* listener);

    // The source picture's description ("source" event) and image.
    void SendSource(std::shared_ptr<RunListener> listener);
    // The full result picture of run `runId`, after a reduced preview.
    void SendFullResult(std::shared_ptr<RunListener> listener, std::uint64_t runId);
    // Every frame of run `runId`'s animation result, as frame images.
    void SendFrames(std::shared_ptr<RunListener> listener, std::uint64_t runId);
    // One layer of run `runId`'s layered result, drawn alone.
    void SendLayer(std::shared_ptr<RunListener> listener, std::uint64_t runId, std::string path, std::int32_t tag);
    // Replaces the source picture by these files (uploaded from the page)
    // read with `loadOptions`; tells the listener the new source, or why
    // the files cannot be used.
    void OpenPictures(std::shared_ptr<RunListener> listener, std::vector<std::string> paths, std::string loadOptions);
    // The script's file from now on (after the page saved it under a name).
    void SetScriptPath(std::string path);

private:
    struct Running {
        std::uint64_t id = 0;
        const RunListener* listener = nullptr;
        QFJS_HANDLE handle = 0;
        RunReporter* reporter = nullptr;
    };

    void Post(std::function<void()> job);
    void Work();
    void Watch();
    void Execute(RunRequest& run);
    // Resets the context after a run, or replaces it (see above).
    void Tidy(int callStatus, double scriptResult);
    bool Reset();
    void RenewContext();
    void SendResult(RunRequest& run, const std::string& resultText, int callStatus, double runMs);

    // The worker's own state.
    std::unique_ptr<StudioSource> source_;
    std::string scriptPath_;
    qfhost::Factory work_;
    std::unique_ptr<qfjs_runner::FilterContext> context_;
    std::unique_ptr<qfjs_runner::V7Source> v7_;
    int runsOnContext_ = 0;
    // The last result and the picture its layers and frames come from.
    std::uint64_t resultId_ = 0;
    qfhost::RgbaImage resultImage_;  // kept while the page has its preview
    qfhost::Picture* resultPicture_ = nullptr;
    qfhost::Picture* resultLayers_ = nullptr;
    bool ready_ = false;

    // Shared with the callers and the watchdog.
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable watchCv_;
    std::deque<std::function<void()>> jobs_;
    std::optional<RunRequest> pending_;
    Running running_;
    std::atomic<bool> superseded_{false};
    bool stopping_ = false;
    bool watchEnds_ = false;

    std::thread worker_;
    std::thread watchdog_;
};

}  // namespace qfjs_studio

#endif
