/*
 * Turns one run's callbacks into JSON events for the page's listener. Output lines collect in a
 * batch under mutex_ and go out once kBatchInterval has passed since the last send: on the next
 * line, on Tick from another thread, or on Flush at the end, which also reports how many lines the
 * cap dropped. Progress is throttled on its own clock and sent with the replacement key
 * "progress", and its return value carries the superseded flag back to the script.
 */
#include "host/studio/run_reporter.h"

namespace qfjs_studio {

namespace {

using Clock = std::chrono::steady_clock;

// How often batched output and progress go to the page at most.
constexpr auto kBatchInterval = std::chrono::milliseconds(50);

// Cut at a character boundary, so the page gets valid UTF-8.
std::string Clip(const char* text) {
    // A null text becomes an empty line. Past the cap, the cut walks back over UTF-8 continuation
    // bytes (10xxxxxx). Take a 20000-byte line whose byte 16384 continues a character that began
    // at 16383: end becomes 16383 and the note reads " [... 3617 more bytes]".
    std::string line = text ? text : "";
    if (line.size() <= kMaxLineBytes) return line;
    std::size_t end = kMaxLineBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    const std::size_t cut = line.size() - end;
    line.resize(end);
    return line + " [... " + std::to_string(cut) + " more bytes]";
}

}  // namespace

RunReporter::RunReporter(std::uint64_t runId, std::shared_ptr<RunListener> listener, qfjs_runner::V7Source& v7,
                         const std::atomic<bool>& superseded)
    : RequestHost(v7), runId_(runId), listener_(std::move(listener)), superseded_(superseded) {}

bool RunReporter::Progress(int done, int total) {
    const Clock::time_point now = Clock::now();
    // A report with done >= total is never throttled, so the page always sees the end. Earlier
    // reports come at most once every kBatchInterval, and each replaces any that has not been
    // sent.
    if (now - lastProgress_ >= kBatchInterval || done >= total) {
        lastProgress_ = now;
        picojson::object event;
        event["type"] = picojson::value("progress");
        event["id"] = picojson::value(static_cast<std::int64_t>(runId_));
        event["done"] = picojson::value(static_cast<std::int64_t>(done));
        event["total"] = picojson::value(static_cast<std::int64_t>(total));
        listener_->SendText(picojson::value(event).serialize(), "progress");
    }
    return !superseded_.load();
}

void RunReporter::ShowMessage(const char* text) {
    Output("message", 1, text);
}

void RunReporter::SetStatus(const char* text) {
    Output("status", 1, text);
}

void RunReporter::Console(int level, const char* text) {
    Output("console", level, text);
}

void RunReporter::Output(const char* kind, int level, const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Lines past kMaxOutputLines are only counted; Flush turns the count into one note line.
    if (lines_ >= kMaxOutputLines) {
        ++dropped_;
        return;
    }
    ++lines_;
    picojson::object line;
    line["kind"] = picojson::value(kind);
    line["level"] = picojson::value(static_cast<std::int64_t>(level));
    line["text"] = picojson::value(Clip(text));
    batch_.emplace_back(line);
    // A line that arrives after a quiet spell goes out at once with the batch; lines in a burst
    // wait for a later line, Tick or Flush.
    if (Clock::now() - lastBatch_ >= kBatchInterval) SendBatch();
}

void RunReporter::SendBatch() {
    // The clock restarts even when there is nothing to send.
    lastBatch_ = Clock::now();
    if (batch_.empty()) return;
    picojson::object event;
    event["type"] = picojson::value("output");
    event["id"] = picojson::value(static_cast<std::int64_t>(runId_));
    event["lines"] = picojson::value(std::move(batch_));
    // A moved-from array has unspecified contents, so it is reset before the next Output adds to
    // it.
    batch_ = picojson::array();
    listener_->SendText(picojson::value(event).serialize());
}

void RunReporter::DebuggerReady(const std::string& webSocketUrl) {
    picojson::object event;
    event["type"] = picojson::value("debugger");
    event["id"] = picojson::value(static_cast<std::int64_t>(runId_));
    event["url"] = picojson::value(webSocketUrl);
    event["devtools"] = picojson::value(qfjs_runner::DevToolsAddress(webSocketUrl));
    listener_->SendText(picojson::value(event).serialize());
}

void RunReporter::Tick() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!batch_.empty() && Clock::now() - lastBatch_ >= kBatchInterval) SendBatch();
}

void RunReporter::Flush() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (dropped_ > 0) {
        picojson::object line;
        line["kind"] = picojson::value("note");
        line["level"] = picojson::value(static_cast<std::int64_t>(1));
        line["text"] = picojson::value(std::to_string(dropped_) + " more lines of output were not shown (at most " +
                                       std::to_string(kMaxOutputLines) + " a run)");
        batch_.emplace_back(line);
        dropped_ = 0;
    }
    SendBatch();
}

}  // namespace qfjs_studio
