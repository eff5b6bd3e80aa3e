// The host side of a command-line run: the callbacks a request names and
// the request itself.
//
// Print and MessageBox texts go to standard output, SetStatus texts to
// standard error, each with a line end; console.log, info and debug go to
// standard output, console.warn and error to standard error; SetProgress goes to the progress
// meter and always answers true (there is no dialog to cancel; Ctrl-C
// terminates the script instead). The version 7 callbacks hand out the
// source of V7Source. With --inspect, where a debugger connects goes to
// standard error before the script runs. The object's address is the
// request's "HostData".
#ifndef QFJS_HOST_RUNNER_CONSOLE_HOST_H
#define QFJS_HOST_RUNNER_CONSOLE_HOST_H

#include <cstdio>
#include <string>

#include "host/lib/qfhost.h"
#include "host/runner/filter_request.h"
#include "host/runner/options.h"
#include "host/runner/progress_meter.h"
#include "host/runner/v7_source.h"

namespace qfjs_runner {

class ConsoleHost final : public RequestHost {
public:
    ConsoleHost(std::FILE* out, std::FILE* err, ProgressMeter& progress, V7Source& v7)
        : RequestHost(v7), out_(out), err_(err), progress_(progress) {}

    // The request JSON for one execution of the script at `absoluteScriptPath`.
    std::string BuildRequest(const RunnerOptions& options, const std::string& absoluteScriptPath,
                             const RequestObjects& objects) const;

    // A line of the runner's own on standard error (keeps the progress bar
    // out of its way).
    void Note(const std::string& text) const;

private:
    bool Progress(int done, int total) override;
    void ShowMessage(const char* text) override;
    void SetStatus(const char* text) override;
    void Console(int level, const char* text) override;
    // --inspect, --inspect-brk.
    void DebuggerReady(const std::string& webSocketUrl) override;

    void WriteLine(std::FILE* stream, const char* text) const;

    std::FILE* out_;
    std::FILE* err_;
    ProgressMeter& progress_;
};

}  // namespace qfjs_runner

#endif
