/*
 * Runs studio scripts against the loaded source on one worker thread and reports to the page
 * through a RunListener. Run keeps only the newest request in pending_ and marks a run in progress
 * as superseded. Work takes posted jobs before runs. A watchdog thread repeatedly calls
 * QFJS_Terminate on a superseded run and ticks the reporter of the current run. Each run frees the
 * previous run's objects, copies the source into work_, executes, and sends a result event and an
 * image. Tidy then resets the context with a short script or makes a new context. The result
 * picture, its layers and its full image stay until the next run or a new source, so later
 * requests for frames, layers or the full image are answered from them.
 */
#include "host/studio/live_runner.h"

#include <chrono>

#include <picojson.h>

#include "host/runner/filter_request.h"
#include "host/runner/result_output.h"
#include "host/runner/source_pictures.h"
#include "host/studio/picture_view.h"

namespace qfjs_studio {

namespace {

using Clock = std::chrono::steady_clock;

// How often a superseded run is asked again to stop, and how often output
// that waits in a batch is looked at.
constexpr auto kTerminateRepeat = std::chrono::milliseconds(20);
constexpr auto kTickInterval = std::chrono::milliseconds(100);

// The script that puts back what a run leaves in its context. Version 7 is
// selected last, so that the result reports the version 7 result layers the
// context still holds.
constexpr const char* kResetScript =
    "Result = 0; ErrorMessage = \"\"; System.SetOption(\"Bitmap.GetPixel.Clip\", true); SetVersion(7);";

constexpr double kCompileFailed = 1102;

picojson::value Id(std::uint64_t id) {
    return picojson::value(static_cast<std::int64_t>(id));
}

std::string Event(picojson::object event) {
    return picojson::value(std::move(event)).serialize();
}

// Errors travel as events such as {"type":"run-error","message":"..."}.
void SendError(RunListener& listener, const char* type, const std::string& message) {
    picojson::object event;
    event["type"] = picojson::value(type);
    event["message"] = picojson::value(message);
    listener.SendText(Event(std::move(event)));
}

// Every parameter entry is sent, the unused ones empty, so that values of
// an earlier run never stay behind in the context.
qfjs_runner::RunnerOptions RunOptions(const std::vector<std::string>& parameters) {
    qfjs_runner::RunnerOptions options;
    options.parameters = parameters;
    // resize pads the list with empty strings up to kMaxParameters, and cuts a longer list down to
    // that count.
    options.parameters.resize(qfjs_runner::kMaxParameters);
    return options;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The version 7 result layers as a layered picture of `factory`, so that
// the page can list them and show each alone; null for fewer than two.
qfhost::Picture* V7LayerPicture(qfhost::Factory& factory, const picojson::value& result, int width, int height) {
    std::vector<qfhost::V7LayerView> layers;
    // With a single result layer no list is made, so the page shows only the flat picture.
    if (!qfhost::ParseV7ResultLayers(result, &layers) || layers.size() < 2) return nullptr;
    qfhost::Picture* picture = factory.NewLayerPicture(width, height);
    if (!picture) return nullptr;
    for (const qfhost::V7LayerView& view : layers) {
        // A layer without an image is passed a null bitmap and still becomes a layer.
        qfhost::Bitmap* bitmap = view.image ? qfhost::DibToBitmap(factory, view.image, view.alpha) : nullptr;
        // An unnamed layer is called "Layer " plus its index, so index 2 gives "Layer 2".
        const std::string name = view.name ? *view.name : "Layer " + std::to_string(view.index);
        qfhost::Layer* layer = factory.NewBitmapLayer(name, bitmap, view.x, view.y);
        // Any failure gives null for the whole picture.
        if (!layer) return nullptr;
        layer->set_hidden(view.hidden);
        // An opacity above 100 is clamped, so 255 becomes 100.
        layer->set_opacity(static_cast<int>(std::min(view.opacity, 100u)));
        if (!picture->AppendLayer(layer)) return nullptr;
    }
    return picture;
}

}  // namespace

LiveRunner::LiveRunner(std::unique_ptr<StudioSource> source, std::string scriptPath)
    : source_(std::move(source)), scriptPath_(std::move(scriptPath)) {
    // The last result's objects stay until the next run frees them, also
    // when the context that made them is replaced.
    work_.set_free_on_release(false);
    // The context is made before the threads start, and after work_ stops freeing on release,
    // because the context is built on work_.
    RenewContext();
    worker_ = std::thread([this] { Work(); });
    watchdog_ = std::thread([this] { Watch(); });
}

LiveRunner::~LiveRunner() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Once stopping_ is set, Post and Run drop new work, and the pending run and queued jobs
        // are discarded. A run already executing is ended by the watchdog, which also checks
        // stopping_.
        stopping_ = true;
        pending_.reset();
        jobs_.clear();
    }
    workCv_.notify_all();
    watchCv_.notify_all();
    // The worker is joined before the watchdog is told to end, so the watchdog can keep
    // terminating the last run until that run returns.
    worker_.join();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        watchEnds_ = true;
    }
    watchCv_.notify_all();
    watchdog_.join();
    // The context is released only after both threads have ended.
    context_.reset();
}

void LiveRunner::Post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    workCv_.notify_all();
}

void LiveRunner::Run(RunRequest request) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        pending_ = std::move(request);
        // A new request replaces any pending one. A run in progress (running_.id != 0) is marked
        // superseded for the watchdog to stop.
        if (running_.id != 0) superseded_ = true;
    }
    workCv_.notify_all();
    watchCv_.notify_all();
}

void LiveRunner::Stop(const RunListener* listener) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Only this listener's pending and running work is cancelled; another page's run goes on.
        if (pending_ && pending_->listener.get() == listener) pending_.reset();
        if (running_.id != 0 && running_.listener == listener) superseded_ = true;
    }
    watchCv_.notify_all();
}

void LiveRunner::Work() {
    for (;;) {
        std::function<void()> job;
        std::optional<RunRequest> run;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Jobs come before runs, so a source change or send posted earlier is done before the
            // next run starts.
            workCv_.wait(lock, [this] { return stopping_ || !jobs_.empty() || pending_; });
            if (stopping_) return;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            } else {
                run = std::move(pending_);
                pending_.reset();
                // running_ records the context handle so the watchdog can terminate this run.
                // superseded_ is cleared because any mark belonged to an earlier run.
                running_ = Running{run->id, run->listener.get(), context_ ? context_->handle() : 0, nullptr};
                superseded_ = false;
            }
        }
        if (job) {
            job();
        } else {
            Execute(*run);
        }
    }
}

void LiveRunner::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!watchEnds_) {
        // The watchdog terminates only a run that has a handle and is superseded or stopping. It
        // repeats every kTerminateRepeat while running_ still holds the run, so a script still
        // going after one termination is asked again 20 ms later.
        const bool stopRun = running_.id != 0 && running_.handle != 0 && (superseded_ || stopping_);
        if (stopRun) QFJS_Terminate(running_.handle);
        // reporter is set only around QFJS_FilterExecute, so Tick happens only while the script
        // runs.
        if (running_.reporter) running_.reporter->Tick();
        // Between checks the watchdog sleeps 20 ms while it is stopping a run, and 100 ms
        // otherwise.
        watchCv_.wait_for(lock, stopRun ? kTerminateRepeat : kTickInterval);
    }
}

void LiveRunner::Execute(RunRequest& run) {
    RunListener& listener = *run.listener;
    // Every early return clears running_ through finish, so the watchdog stops acting on a run
    // that is over.
    auto finish = [this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = Running();
    };
    if (!ready_) {
        finish();
        SendError(listener, "run-error", "the script engine could not make a script context");
        return;
    }

    // The previous result's objects go now; a fresh copy of the source and
    // the picture ResultPicture starts as (a copy of it, as in QuillFrame).
    work_.FreeAll();
    resultImage_ = qfhost::RgbaImage();
    resultPicture_ = nullptr;
    resultLayers_ = nullptr;
    resultId_ = 0;
    v7_ = std::make_unique<qfjs_runner::V7Source>();
    const qfjs_runner::SourcePictures& loaded = source_->pictures;
    // The source is copied into work_, so a run never changes the loaded source. target starts as
    // a copy of that copy.
    qfhost::Picture* picture = loaded.picture->CopyInto(work_);
    qfhost::Picture* target = picture ? picture->Copy() : nullptr;
    qfjs_runner::RunnerOptions options = RunOptions(run.parameters);
    if (run.debug) options.inspect = qfjs_runner::InspectOption{"127.0.0.1", 0, true};
    qfhost::Document* document = qfjs_runner::MakeRunDocument(work_, options, loaded.firstPath);
    if (!picture || !target || !document) {
        finish();
        SendError(listener, "run-error", "not enough memory for a copy of the source picture");
        return;
    }
    qfjs_runner::DescribeSourceToV7(*picture, loaded.layerPerInput, v7_.get());

    RunReporter reporter(run.id, run.listener, *v7_, superseded_);
    const picojson::object request = qfjs_runner::FilterRequest(
        options, scriptPath_.empty() ? std::string() : qfjs_runner::AbsoluteScriptPath(scriptPath_),
        qfjs_runner::RequestObjects{loaded.firstFileName, picture, target, document}, *v7_, reporter.Callbacks());
    const std::string requestText = picojson::value(request).serialize();

    picojson::object started;
    started["type"] = picojson::value("started");
    started["id"] = Id(run.id);
    listener.SendText(Event(std::move(started)));

    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The reporter lives on this stack frame. It is published to the watchdog only for the
        // call, and running_ is reset under the lock before the reporter goes out of scope.
        running_.reporter = &reporter;
    }
    const Clock::time_point runStart = Clock::now();
    char* resultText = nullptr;
    const int status = QFJS_FilterExecute(context_->handle(), run.script.c_str(), requestText.c_str(), &resultText);
    const qfjs_runner::LibraryText result(resultText);
    const double runMs = MillisecondsSince(runStart);
    bool superseded = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = Running();
        // exchange both reads and clears the mark, so a Run that arrived during this run shows
        // here, and the next run starts unmarked.
        superseded = superseded_.exchange(false);
    }
    // Flush comes after running_ is cleared, so the watchdog no longer ticks the reporter while it
    // flushes.
    reporter.Flush();

    double scriptResult = 0;
    if (superseded) {
        picojson::object event;
        event["type"] = picojson::value("result");
        event["id"] = Id(run.id);
        event["superseded"] = picojson::value(true);
        listener.SendText(Event(std::move(event)));
    } else {
        // A missing result text is passed as an empty string, which SendResult reports as
        // unreadable.
        SendResult(run, result ? result.get() : "", status, runMs);
    }
    // ScriptResult is read again for Tidy, also when the result event went out as superseded.
    if (status == 0 && result) {
        picojson::value parsed;
        if (picojson::parse(parsed, result.get()).empty() && parsed.get("ScriptResult").is<double>()) {
            scriptResult = parsed.get("ScriptResult").get<double>();
        }
    }
    Tidy(status, scriptResult);
}

void LiveRunner::SendResult(RunRequest& run, const std::string& resultText, int callStatus, double runMs) {
    RunListener& listener = *run.listener;
    picojson::object event;
    event["type"] = picojson::value("result");
    event["id"] = Id(run.id);
    event["status"] = picojson::value(static_cast<std::int64_t>(callStatus));
    event["runMs"] = picojson::value(runMs);
    // declarations are echoed only when the request carried them.
    if (!run.declarations.is<picojson::null>()) event["declarations"] = run.declarations;
    picojson::value parsed;
    const bool readable = picojson::parse(parsed, resultText).empty() && parsed.is<picojson::object>() &&
                          parsed.get("ScriptResult").is<double>();
    // A refused call, or a result without a numeric ScriptResult, ends the event here with a
    // message and no picture.
    if (callStatus != 0 || !readable) {
        event["message"] = picojson::value(callStatus != 0 ? "the script engine refused the request (status " +
                                                                 std::to_string(callStatus) + ")"
                                                           : "unreadable result from the script engine: " + resultText);
        listener.SendText(Event(std::move(event)));
        return;
    }
    const double scriptResult = parsed.get("ScriptResult").get<double>();
    event["scriptResult"] = picojson::value(scriptResult);
    event["message"] = parsed.get("ErrorMessage");
    if (parsed.contains("ErrorDetails")) event["errorDetails"] = parsed.get("ErrorDetails");
    // With a non-zero ScriptResult, the event carries the message and any details but no picture.
    if (scriptResult != 0) {
        listener.SendText(Event(std::move(event)));
        return;
    }

    // The result counts as version 8 when it has V8ResultPicture, and as version 7 otherwise.
    event["version"] = picojson::value(static_cast<std::int64_t>(parsed.contains("V8ResultPicture") ? 8 : 7));
    const qfjs_runner::ResultPicture found = qfjs_runner::FindResultPicture(parsed, work_, *source_->pictures.picture);
    qfhost::Picture* shown = found.picture;
    // A pointer equal to the loaded source gets this note but is still shown and kept as
    // resultPicture_.
    if (shown == source_->pictures.picture) {
        // The source object lives in its own factory; the run's copy is
        // the same picture.
        event["note"] = picojson::value("the script made no visible result layer: the result is the source picture");
    } else if (!shown) {
        event["note"] = picojson::value(found.message);
    } else if (!qfjs_runner::HasPixels(*shown)) {
        event["note"] = picojson::value("the result picture has no pixels");
        // A picture without pixels is noted and not shown, so the result fields stay cleared.
        shown = nullptr;
    }
    qfhost::RgbaImage image;
    if (shown) {
        picojson::object description = DescribePicture(*shown);
        image = qfhost::FlattenPicture(*shown);
        resultPicture_ = shown;
        // A layered version 8 result lists its own layers. For version 7, the result layers from
        // the JSON replace that list, which stays null for fewer than two layers.
        resultLayers_ = shown->type() == qfhost::PictureType::kLayer ? shown : nullptr;
        if (!parsed.contains("V8ResultPicture")) {
            resultLayers_ = V7LayerPicture(work_, parsed, image.width, image.height);
            if (resultLayers_) description["layers"] = DescribePicture(*resultLayers_)["layers"];
        }
        resultId_ = run.id;
        event["picture"] = picojson::value(std::move(description));
    }
    listener.SendText(Event(std::move(event)));
    if (!shown) return;
    // When the preview is reduced (factor above 1), the full image is kept in resultImage_ for
    // SendFullResult. Otherwise the sent image is the whole image and resultImage_ stays empty.
    const int factor = PreviewFactor(run.viewScale);
    if (factor > 1 && !image.empty()) {
        listener.SendImage(
            MakeImageMessage(ImageKind::kResult, run.id, 0, ReduceImage(image, factor), image.width, image.height),
            "result-image");
        resultImage_ = std::move(image);
    } else {
        listener.SendImage(MakeImageMessage(ImageKind::kResult, run.id, 0, std::move(image)), "result-image");
    }
}

void LiveRunner::Tidy(int callStatus, double scriptResult) {
    ++runsOnContext_;
    // A failed call, or kRunsPerContext runs on one context, makes a new context. Otherwise the
    // reset script restores the context, and a failed reset also leads to a new one.
    if (callStatus != 0 || runsOnContext_ >= kRunsPerContext) {
        RenewContext();
        return;
    }
    // A script that did not compile ran nothing.
    if (scriptResult == kCompileFailed) return;
    if (!Reset()) RenewContext();
}

bool LiveRunner::Reset() {
    // A missing context, or one without a handle, counts as a failed reset.
    if (!context_ || context_->handle() == 0) return false;
    qfjs_runner::V7Source none;
    // An empty V7Source, empty request objects and default callbacks: the reset script gets no
    // source picture.
    const qfjs_runner::RequestCallbacks callbacks;
    const std::string request =
        picojson::value(
            qfjs_runner::FilterRequest(RunOptions({}), std::string(), qfjs_runner::RequestObjects{}, none, callbacks))
            .serialize();
    char* resultText = nullptr;
    const int status = QFJS_FilterExecute(context_->handle(), kResetScript, request.c_str(), &resultText);
    const qfjs_runner::LibraryText result(resultText);
    if (status != 0 || !result) return false;
    picojson::value parsed;
    if (!picojson::parse(parsed, result.get()).empty()) return false;
    const picojson::value& layers = parsed.get("V7ResultLayers");
    // The reset counts only if it returned 0 and left no version 7 result layers.
    return parsed.get("ScriptResult").is<double>() && parsed.get("ScriptResult").get<double>() == 0 &&
           layers.is<picojson::array>() && layers.get<picojson::array>().empty();
}

void LiveRunner::RenewContext() {
    // The old context is released before the new one is made, so at most one context exists at a
    // time.
    context_.reset();
    context_ = std::make_unique<qfjs_runner::FilterContext>(work_);
    runsOnContext_ = 0;
    // With no handle, ready_ is false and Execute answers each run with a run-error.
    ready_ = context_->handle() != 0;
}

void LiveRunner::SendSource(std::shared_ptr<RunListener> listener) {
    // Posted to the worker, so the source is read on the same thread that replaces it.
    Post([this, listener = std::move(listener)] {
        picojson::object event;
        event["type"] = picojson::value("source");
        event["picture"] = picojson::value(source_->description);
        picojson::array names;
        for (const std::string& name : source_->names) names.emplace_back(name);
        event["names"] = picojson::value(names);
        listener->SendText(Event(std::move(event)));
        listener->SendImage(MakeImageMessage(ImageKind::kSource, 0, 0, source_->preview), "source-image");
    });
}

void LiveRunner::SendFullResult(std::shared_ptr<RunListener> listener, std::uint64_t runId) {
    Post([this, listener = std::move(listener), runId] {
        // A request for an older run, or for a run whose preview was already full size, sends
        // nothing.
        if (runId != resultId_ || resultImage_.empty()) return;
        // Replaced by the next run's preview if that comes before it is sent.
        listener->SendImage(MakeImageMessage(ImageKind::kResult, runId, 0, resultImage_), "result-image");
    });
}

void LiveRunner::SendFrames(std::shared_ptr<RunListener> listener, std::uint64_t runId) {
    Post([this, listener = std::move(listener), runId] {
        // Only an animated result of the same run has frames. Each frame is flattened and sent,
        // with its index passed to MakeImageMessage.
        if (runId != resultId_ || !resultPicture_ || resultPicture_->type() != qfhost::PictureType::kAnimation) {
            return;
        }
        const int count = static_cast<int>(resultPicture_->frames().size());
        for (int i = 0; i < count; ++i) {
            listener->SendImage(
                MakeImageMessage(ImageKind::kFrame, runId, i, qfhost::FlattenPicture(*resultPicture_, i)));
        }
    });
}

void LiveRunner::SendLayer(std::shared_ptr<RunListener> listener, std::uint64_t runId, std::string path,
                           std::int32_t tag) {
    Post([this, listener = std::move(listener), runId, path = std::move(path), tag] {
        qfhost::RgbaImage image;
        // The path selects a layer of resultLayers_ through LayerImage; an unknown path sends
        // nothing.
        if (runId != resultId_ || !resultLayers_ || !LayerImage(*resultLayers_, path, &image)) return;
        listener->SendImage(MakeImageMessage(ImageKind::kLayer, runId, tag, std::move(image)), "layer-image");
    });
}

void LiveRunner::OpenPictures(std::shared_ptr<RunListener> listener, std::vector<std::string> paths,
                              std::string loadOptions) {
    // listener is copied into the job rather than moved, because SendSource below still needs it.
    Post([this, listener, paths = std::move(paths), loadOptions = std::move(loadOptions)] {
        std::unique_ptr<StudioSource> loaded;
        const std::string error = LoadStudioSource(paths, loadOptions, &loaded);
        if (!error.empty()) {
            SendError(*listener, "source-error", error);
            return;
        }
        // On a load error, the old source and the last result stay.
        source_ = std::move(loaded);
        // The last result may show objects copied from the old source.
        resultImage_ = qfhost::RgbaImage();
        resultPicture_ = nullptr;
        resultLayers_ = nullptr;
        resultId_ = 0;
    });
    // SendSource is posted after the load job, so the page gets the new source, or the old one
    // again when loading failed.
    SendSource(std::move(listener));
}

void LiveRunner::SetScriptPath(std::string path) {
    // The path changes on the worker thread, between runs, so a run in progress keeps the path it
    // started with.
    Post([this, path = std::move(path)] { scriptPath_ = path; });
}

}  // namespace qfjs_studio
