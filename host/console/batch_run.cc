/*
 * Runs one batch from start to end and turns its result into the exit status. It reads the macro
 * description against the base path, opens the log, loads the action script for ACTIONS, lists the
 * inputs and plans their outputs, then hands the planned files to the worker pool, where each
 * worker index keeps one FileWorker made on its first job. Setup failures return kExitBadSetup
 * before any file is processed; afterwards the stop flag and the reporter's counts choose the
 * status.
 */
#include "host/console/batch_run.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/console/batch_description.h"
#include "host/console/batch_log.h"
#include "host/console/console_report.h"
#include "host/console/exit_status.h"
#include "host/console/file_job.h"
#include "host/console/input_listing.h"
#include "host/console/output_naming.h"
#include "host/console/script_engine.h"
#include "host/console/stop_signals.h"
#include "host/console/worker_pool.h"
#include "qfjs/qfjs.h"

namespace qfconsole {

namespace {

namespace fs = std::filesystem;

// Deleter that hands texts allocated by the qfjs library back to QFJS_MemFree.
struct LibraryTextFree {
    void operator()(char* text) const { QFJS_MemFree(text); }
};

void PrintError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "QuillFrame: %s\n", message.c_str());
    std::fflush(err);
}

std::string BasePath(const HostArguments& arguments) {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    // An empty base path means the current folder; a given one is made absolute against the
    // current folder and normalized lexically.
    if (arguments.executionBasePath.empty()) return current.string();
    return fs::absolute(arguments.executionBasePath, error).lexically_normal().string();
}

// The action file's text; an empty text with *error set when it cannot be read.
bool LoadActionScript(const std::string& path, ActionScript* script, std::string* error) {
    std::error_code ignored;
    // A folder is refused with its own message before the library is asked to load it.
    if (fs::is_directory(path, ignored)) {
        *error = "the action file " + path + " is a folder";
        return false;
    }
    const std::unique_ptr<char, LibraryTextFree> text(QFJS_LoadScript(path.c_str()));
    if (!text) {
        *error = "cannot read the action file " + path;
        return false;
    }
    // The library text is freed by the deleter on every return, after it was assigned here.
    script->text = text.get();
    script->path = path;
    return true;
}

// Example: 3 files, ACTIONS /s/invert.js and 2 threads give "batch started: 3 files, ACTIONS
// /s/invert.js, 2 threads"; a count of 1 takes the singular.
std::string StartLine(const BatchDescription& d, std::size_t files, int threads) {
    std::string line = "batch started: " + std::to_string(files) + (files == 1 ? " file, " : " files, ");
    line += d.executeType == ExecuteType::kActions ? "ACTIONS " + d.actionFile : std::string("CONVERT");
    line += ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    return line;
}

}  // namespace

int RunBatch(const HostArguments& arguments, std::FILE* out, std::FILE* err) {
    const std::string basePath = BasePath(arguments);
    if (arguments.executeSingleton && !arguments.silent) {
        std::fprintf(out, "There is no running QuillFrame to enqueue into in console mode; the batch runs here.\n");
        std::fflush(out);
    }

    BatchDescription description;
    // Failures up to the opening of the log go straight to `err`, because no reporter exists yet.
    std::string problem = ReadBatchDescription(arguments.macroFile, basePath, &description);
    if (!problem.empty()) {
        PrintError(err, problem);
        return kExitBadSetup;
    }
    BatchLog log;
    if (!description.logFile.empty()) {
        problem = log.Open(description.logFile);
        if (!problem.empty()) {
            PrintError(err, problem);
            return kExitBadSetup;
        }
    }
    // The reporter gets the log only when one was opened, else null.
    Reporter reporter(out, err, arguments.silent, log.is_open() ? &log : nullptr);

    ActionScript script;
    if (description.executeType == ExecuteType::kActions &&
        !LoadActionScript(description.actionFile, &script, &problem)) {
        reporter.Alert("QuillFrame: " + problem);
        return kExitBadSetup;
    }

    // Declared before the signals, whose hard stop reaches into it.
    RunningScripts running;
    // The first callback only announces the soft stop; the second terminates the running scripts
    // through `running`.
    StopSignals signals(
        [&reporter] {
            reporter.Alert("Stopping: the files in progress are finished first; a second signal stops them at once.");
        },
        [&running] { running.TerminateAll(); });

    std::vector<InputFile> inputs;
    std::vector<PlannedFile> plan;
    problem = ListInputs(description, &inputs);
    // Outputs are planned only when the listing succeeded, so a single problem is reported.
    if (problem.empty()) problem = PlanOutputs(description, inputs, &plan);
    if (!problem.empty()) {
        reporter.Alert("QuillFrame: " + problem);
        return kExitBadSetup;
    }

    const int threads = WorkerCount(arguments.threadCount, plan.size());
    if (log.is_open()) log.Write(StartLine(description, plan.size(), threads));
    if (plan.empty()) reporter.Note("No input files.");

    // The engine starts only for ACTIONS and stops after every worker (and
    // so every filter context) is gone.
    std::optional<ScriptEngine> engine;
    // For CONVERT or an empty plan no engine starts, and the workers then get no script.
    if (description.executeType == ExecuteType::kActions && !plan.empty()) engine.emplace();
    {
        // One slot per worker index, filled on that worker's first job, so a worker that gets no
        // job builds no FileWorker. The block ends every worker before the engine is reset below.
        std::vector<std::unique_ptr<FileWorker>> workers(static_cast<std::size_t>(threads));
        RunJobs(threads, plan.size(), signals.stop_requested(), [&](int worker, std::size_t job) {
            std::unique_ptr<FileWorker>& state = workers[static_cast<std::size_t>(worker)];
            if (!state) {
                state = std::make_unique<FileWorker>(description, engine ? &script : nullptr, &running,
                                                     &signals.hard_stop_requested());
            }
            const PlannedFile& file = plan[job];
            // Script messages are tagged with the input path of the file being processed.
            const FileOutcome outcome =
                state->Process(file, [&](const std::string& text) { reporter.ScriptMessage(file.input.path, text); });
            reporter.FileDone(file, outcome);
        });
    }
    engine.reset();

    const bool interrupted = signals.stop_requested().load();
    reporter.Finish(plan.size(), interrupted);
    const BatchCounts counts = reporter.counts();
    if (log.is_open()) {
        log.Write(std::string(interrupted ? "batch interrupted: " : "batch finished: ") +
                  std::to_string(counts.written) + " written, " + std::to_string(counts.skipped) + " skipped, " +
                  std::to_string(counts.failed) + " failed");
    }
    // An interruption wins over failed files: the status is 241 even when some failed.
    if (interrupted) return kExitInterrupted;
    return counts.failed > 0 ? kExitFilesFailed : kExitSuccess;
}

}  // namespace qfconsole
