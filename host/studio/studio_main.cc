/*
 * Runs the studio. It checks the command line, opens the script and the input pictures, and makes
 * the access token and a private upload folder. It then starts the HTTP server and the live runner
 * and prints the address with the token. The main thread waits in sigwait for a stop signal, then
 * stops the server before it releases the runner. Problems with the user's input exit with
 * kExitUsage, and problems of the environment exit with kExitScriptFailed.
 */
#include "host/studio/studio_main.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/runner/engine_handles.h"
#include "host/runner/script_run.h"
#include "host/studio/access_token.h"
#include "host/studio/http_server.h"
#include "host/studio/live_runner.h"
#include "host/studio/request_guard.h"
#include "host/studio/script_document.h"
#include "host/studio/studio_app.h"
#include "host/studio/studio_options.h"
#include "host/studio/studio_source.h"

namespace qfjs_studio {

namespace {

namespace fs = std::filesystem;

void Line(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    // Each line is flushed at once, so the address and notices appear even when output is piped.
    std::fflush(stream);
}

// A private folder for pictures uploaded from the page, removed at the end.
class UploadFolder {
public:
    UploadFolder() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "qfjs-studio-XXXXXX").string();
        if (error) pattern = "/tmp/qfjs-studio-XXXXXX";
        // mkdtemp fills in the X's in place and creates the folder for its owner only. On failure
        // path_ stays empty, which RunStudio treats as fatal.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~UploadFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    UploadFolder(const UploadFolder&) = delete;
    UploadFolder& operator=(const UploadFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> MachineNames() {
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when it is
    // truncated.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return {};
    return {name};
}

bool IsLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// What a browser on this machine opens.
std::string AddressHost(const std::string& host) {
    if (host == "0.0.0.0" || host == "::") return "127.0.0.1";
    if (host.find(':') != std::string::npos) return "[" + host + "]";
    return host;
}

}  // namespace

int RunStudio(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    using qfjs_runner::kExitScriptFailed;
    using qfjs_runner::kExitSuccess;
    using qfjs_runner::kExitUsage;

    StudioOptions options;
    const std::string usageError = ParseStudioCommandLine(argc, argv, &options);
    if (!usageError.empty()) {
        Line(err, "qfjs studio: " + usageError);
        std::fputs(StudioUsageText().c_str(), err);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(StudioUsageText().c_str(), out);
        return kExitSuccess;
    }
    ScriptDocument script;
    const std::string scriptError = OpenScriptDocument(options.scriptPath, &script);
    if (!scriptError.empty()) {
        Line(err, "qfjs studio: " + scriptError);
        return kExitUsage;
    }
    std::unique_ptr<StudioSource> source;
    const std::string pictureError = LoadStudioSource(options.inputs, options.loadOptions, &source);
    if (!pictureError.empty()) {
        Line(err, "qfjs studio: " + pictureError);
        return kExitUsage;
    }
    const std::string token = NewAccessToken();
    if (token.empty()) {
        Line(err, "qfjs studio: the system gives no random numbers for the access token");
        return kExitScriptFailed;
    }
    const UploadFolder uploads;
    if (uploads.path().empty()) {
        Line(err, "qfjs studio: cannot make a folder for uploaded pictures");
        return kExitScriptFailed;
    }

    // The signals that end the studio are taken by this thread alone (with
    // sigwait); every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // The mask must be set before the server and runner start their threads; otherwise one of
    // those threads could receive the signal instead of sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HttpServer server;
    const std::string listenError = server.Listen(options.host, options.port);
    if (!listenError.empty()) {
        Line(err, "qfjs studio: " + listenError);
        return kExitScriptFailed;
    }
    const qfjs_runner::Engine engine;
    auto runner = std::make_unique<LiveRunner>(std::move(source), script.path);
    if (!runner->ready()) {
        Line(err, "qfjs studio: the script engine could not make a script context");
        return kExitScriptFailed;
    }
    // server.port() is the port actually bound, so it is read only after Listen has succeeded.
    const RequestGuard guard(token, server.port(), options.host, MachineNames());
    StudioApp app(guard, *runner, script, uploads.path(), options.loadOptions);
    server.Serve(app, guard);

    Line(out, "qfjs studio: open http://" + AddressHost(options.host) + ":" + std::to_string(server.port()) +
                  "/?token=" + token);
    if (!IsLoopback(options.host)) {
        Line(err, "qfjs studio: listening on " + options.host +
                      ": whoever reaches this address with the token runs scripts as you");
    }
    Line(err, "qfjs studio: Ctrl-C stops it");

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // A second Ctrl-C ends the process at once, should a script be stuck in
    // a long host call.
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    Line(err, "qfjs studio: stopping");
    // The server stops before the runner is destroyed, so no request can reach a runner that is
    // gone.
    server.Stop();
    runner.reset();
    return kExitSuccess;
}

}  // namespace qfjs_studio
