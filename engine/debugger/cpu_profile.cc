#include "engine/debugger/cpu_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <picojson.h>
#include <v8-profiler.h>

#include "engine/debugger/script_url.h"

namespace qfjsbinding::inspector {

namespace {

// Finer than Node's default of 1 ms: filters often run for well under a
// second, and a few hundred samples would not tell their functions apart.
constexpr int kSamplingIntervalUs = 250;

picojson::value Number(std::int64_t value) {
    return picojson::value(value);
}

// One node of the call tree in the protocol's ProfileNode form; line and
// column numbers are 0-based there, 1-based in the engine (0 = unknown).
picojson::value NodeJson(const v8::CpuProfileNode* node) {
    picojson::object callFrame;
    callFrame["functionName"] = picojson::value(node->GetFunctionNameStr());
    callFrame["scriptId"] = picojson::value(std::to_string(node->GetScriptId()));
    callFrame["url"] = picojson::value(ScriptUrl(node->GetScriptResourceNameStr()));
    callFrame["lineNumber"] = Number(node->GetLineNumber() - 1);
    callFrame["columnNumber"] = Number(node->GetColumnNumber() - 1);

    picojson::object out;
    out["id"] = Number(node->GetNodeId());
    out["callFrame"] = picojson::value(std::move(callFrame));
    out["hitCount"] = Number(node->GetHitCount());
    const int childCount = node->GetChildrenCount();
    if (childCount > 0) {
        picojson::array children;
        for (int i = 0; i < childCount; ++i) children.push_back(Number(node->GetChild(i)->GetNodeId()));
        out["children"] = picojson::value(std::move(children));
    }
    // Self time by source line, for the line annotations DevTools shows.
    const unsigned lineCount = node->GetHitLineCount();
    if (lineCount > 0) {
        std::vector<v8::CpuProfileNode::LineTick> ticks(lineCount);
        if (node->GetLineTicks(ticks.data(), lineCount)) {
            picojson::array positions;
            for (const auto& tick : ticks) {
                picojson::object position;
                position["line"] = Number(tick.line);
                position["ticks"] = Number(tick.hit_count);
                positions.push_back(picojson::value(std::move(position)));
            }
            out["positionTicks"] = picojson::value(std::move(positions));
        }
    }
    return picojson::value(std::move(out));
}

std::string ProfileJson(const v8::CpuProfile* profile) {
    // Depth first, parents before children, as the engine's own inspector
    // lists them; without recursion, since a deep script makes a deep tree.
    picojson::array nodes;
    std::vector<const v8::CpuProfileNode*> pending{profile->GetTopDownRoot()};
    while (!pending.empty()) {
        const v8::CpuProfileNode* node = pending.back();
        pending.pop_back();
        nodes.push_back(NodeJson(node));
        for (int i = node->GetChildrenCount(); i-- > 0;) pending.push_back(node->GetChild(i));
    }

    picojson::array samples;
    picojson::array timeDeltas;
    std::int64_t last = profile->GetStartTime();
    for (int i = 0; i < profile->GetSamplesCount(); ++i) {
        samples.push_back(Number(profile->GetSample(i)->GetNodeId()));
        const std::int64_t time = profile->GetSampleTimestamp(i);
        timeDeltas.push_back(Number(time - last));
        last = time;
    }

    picojson::object out;
    out["nodes"] = picojson::value(std::move(nodes));
    out["startTime"] = Number(profile->GetStartTime());
    out["endTime"] = Number(profile->GetEndTime());
    out["samples"] = picojson::value(std::move(samples));
    out["timeDeltas"] = picojson::value(std::move(timeDeltas));
    return picojson::value(std::move(out)).serialize();
}

}  // namespace

CpuProfileRecorder::CpuProfileRecorder(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}

CpuProfileRecorder::~CpuProfileRecorder() {
    if (profiler_) profiler_->Dispose();
}

std::unique_ptr<CpuProfileRecorder> CpuProfileRecorder::Create(const std::string& path, std::string* error) {
    *error = "cannot write the CPU profile " + path;
    // Without waiting, and regular files only: a named pipe without a reader
    // would hold the run before it starts, and a device is no profile file
    // (nor one to remove when the profile cannot be written).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    error->clear();
    return std::unique_ptr<CpuProfileRecorder>(new CpuProfileRecorder(path, file));
}

void CpuProfileRecorder::Start(v8::Isolate* isolate) {
    v8::HandleScope scope(isolate);
    isolate_ = isolate;
    profiler_ = v8::CpuProfiler::New(isolate);
    profiler_->SetSamplingInterval(kSamplingIntervalUs);
    profiler_->StartProfiling(v8::String::Empty(isolate), v8::kLeafNodeLineNumbers, true);
}

bool CpuProfileRecorder::Finish(std::string* error) {
    if (!file_) return false;
    std::string text;
    if (profiler_) {
        v8::HandleScope scope(isolate_);
        v8::CpuProfile* profile = profiler_->StopProfiling(v8::String::Empty(isolate_));
        if (profile) {
            text = ProfileJson(profile);
            profile->Delete();
        }
        profiler_->Dispose();
        profiler_ = nullptr;
    }
    bool written = !text.empty() && std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
    written = std::fclose(file_.release()) == 0 && written;
    if (!written) {
        boost::system::error_code ignored;
        boost::filesystem::remove(path_, ignored);
        *error = "cannot write the CPU profile " + path_;
    }
    return written;
}

}  // namespace qfjsbinding::inspector
