/*
 * Processes one planned file on one worker: a conflict found while planning fails it, the skip
 * rule may skip it, and otherwise Convert checks the input, reads it with the worker's factory,
 * runs the action script when the worker has a runner, creates the output folder, writes the
 * picture and, when asked, copies the time stamp. Every picture a conversion makes lives in the
 * worker's factory and is freed when Convert returns, so a worker's memory does not grow from file
 * to file.
 */
#include "host/console/file_job.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "host/console/picture_formats.h"
#include "host/console/skip_rule.h"

namespace qfconsole {

namespace fs = std::filesystem;

namespace {

// Frees the worker's pictures when a file is done, whichever way it ends.
class FreeWhenDone {
public:
    explicit FreeWhenDone(qfhost::Factory& factory) : factory_(factory) {}
    ~FreeWhenDone() { factory_.FreeAll(); }
    FreeWhenDone(const FreeWhenDone&) = delete;
    FreeWhenDone& operator=(const FreeWhenDone&) = delete;

private:
    qfhost::Factory& factory_;
};

}  // namespace

FileWorker::FileWorker(const BatchDescription& description, const ActionScript* script, RunningScripts* running,
                       const std::atomic<bool>* hardStop)
    : description_(description) {
    // Without a script there is no runner, and Convert only reads and writes.
    if (script) runner_ = std::make_unique<ActionRunner>(factory_, *script, running, hardStop);
}

FileOutcome FileWorker::Process(const PlannedFile& file, const std::function<void(const std::string&)>& onMessage) {
    // A conflict recorded while planning fails the file before the skip rule is asked.
    if (!file.conflict.empty()) return FileOutcome::Failed(file.conflict);
    const SkipDecision skip = DecideSkip(description_, file.input.path, file.output);
    if (skip != SkipDecision::kProcess) return FileOutcome::Skipped(SkipReasonText(skip));
    // Only the conversion is guarded; the conflict and skip checks run outside the try.
    try {
        return Convert(file, onMessage);
    } catch (const std::exception& exception) {
        // Memory or a library failing for this file must not end the batch.
        return FileOutcome::Failed(std::string("unexpected failure: ") + exception.what());
    }
}

FileOutcome FileWorker::Convert(const PlannedFile& file, const std::function<void(const std::string&)>& onMessage) {
    // Declared first so that FreeAll runs on every return below, thrown exceptions included.
    const FreeWhenDone freeWhenDone(factory_);
    const std::string& input = file.input.path;
    std::error_code error;
    if (!fs::exists(input, error)) return FileOutcome::Failed("no such file");
    if (fs::is_directory(input, error)) return FileOutcome::Failed("this is a folder, not a picture file");

    // Named by its content, or by its extension when the content is none
    // the host reads.
    const qfhost::FileFormat format = qfhost::SniffFileFormat(input);
    // Example: unreadable content in a file whose extension is unknown too gives "cannot read the
    // file as a picture".
    const qfhost::FileFormat named =
        format != qfhost::FileFormat::kUnknown ? format : qfhost::FileFormatFromExtension(input);
    const std::string readAs = std::string("cannot read the file as a ") +
                               (named == qfhost::FileFormat::kUnknown ? "" : FormatTitle(named) + std::string(" ")) +
                               "picture";
    if (format == qfhost::FileFormat::kUnknown) {
        return FileOutcome::Failed(readAs + " (the host reads PNG, JPEG, TIFF, WebP, GIF and OpenRaster files)");
    }
    // kUnknown lets every readable format through; otherwise a file whose content is another
    // format fails.
    if (description_.loadableFormat != qfhost::FileFormat::kUnknown && format != description_.loadableFormat) {
        return FileOutcome::Failed(std::string("not a ") + FormatTitle(description_.loadableFormat) +
                                   " file, the only format this batch reads");
    }
    qfhost::Picture* picture = factory_.ReadPicture(input, description_.loadOptions);
    if (!picture) return FileOutcome::Failed(readAs + " (damaged, or larger than the host allows)");
    if (runner_) {
        std::string failure;
        // The runner returns the picture to write, or null with `failure` set.
        picture = runner_->Run(input, *picture, onMessage, &failure);
        if (!picture) return FileOutcome::Failed(failure);
    }

    const fs::path folder = fs::path(file.output).parent_path();
    // The folder is made only when the output has one that is not a folder yet.
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            return FileOutcome::Failed("cannot make the output folder " + folder.string() + ": " + error.message());
    }
    if (!factory_.WritePicture(picture, file.output, description_.saveOptions)) {
        return FileOutcome::Failed("cannot write " + file.output);
    }
    if (description_.retainTimeStamp) {
        const fs::file_time_type time = fs::last_write_time(input, error);
        if (!error) fs::last_write_time(file.output, time, error);
        // The picture stays written, but the file counts as failed.
        if (error) {
            return FileOutcome::Failed("written, but the source's time stamp could not be given to " + file.output +
                                       ": " + error.message());
        }
    }
    return FileOutcome::Written();
}

}  // namespace qfconsole
