// The host side of one studio run: the callbacks its request names. What
// the script reports goes to the page as it happens — messages (Print,
// MessageBox), status texts (SetStatus), console output and progress —
// batched so that a script that prints in a tight loop sends a few
// messages a second, not one per line, and capped so that it cannot fill
// the page's memory. SetProgress answers false once the run has been
// superseded (the script may stop early; the runner terminates it anyway).
// The version 7 callbacks hand out the run's V7Source.
#ifndef QFJS_HOST_STUDIO_RUN_REPORTER_H
#define QFJS_HOST_STUDIO_RUN_REPORTER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <picojson.h>

#include "host/runner/filter_request.h"
#include "host/runner/v7_source.h"
#include "host/studio/run_listener.h"

namespace qfjs_studio {

// Output lines a run may send; later ones are counted, not sent.
constexpr std::size_t kMaxOutputLines = 5000;
// Bytes of one line that are sent; the rest is cut with a note.
constexpr std::size_t kMaxLineBytes = 16 * 1024;

class RunReporter final : public qfjs_runner::RequestHost {
public:
    RunReporter(std::uint64_t runId, std::shared_ptr<RunListener> listener, qfjs_runner::V7Source& v7,
                const std::atomic<bool>& superseded);

    // Sends what is still batched, and a note for the lines not sent.
    void Flush();
    // Sends a batch that has waited for kBatchInterval (from another thread
    // while the script computes without printing more).
    void Tick();

private:
    bool Progress(int done, int total) override;
    void ShowMessage(const char* text) override;
    void SetStatus(const char* text) override;
    void Console(int level, const char* text) override;

    // A Debug run: a "debugger" event with the WebSocket and DevTools
    // addresses.
    void DebuggerReady(const std::string& webSocketUrl) override;

    // kind: "message", "status" or "console" (with the console level).
    void Output(const char* kind, int level, const char* text);
    // With mutex_ held.
    void SendBatch();

    std::uint64_t runId_;
    std::shared_ptr<RunListener> listener_;
    const std::atomic<bool>& superseded_;
    std::mutex mutex_;  // the batch: the script's thread adds, Tick may send
    picojson::array batch_;
    std::size_t lines_ = 0;
    std::size_t dropped_ = 0;
    std::chrono::steady_clock::time_point lastBatch_;
    std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace qfjs_studio

#endif
