#include "host/runner/console_host.h"

#include <cstring>

#include <picojson.h>

namespace qfjs_runner {

void ConsoleHost::WriteLine(std::FILE* stream, const char* text) const {
    progress_.BeforeText(stream == err_);
    std::fwrite(text, 1, std::strlen(text), stream);
    std::fputc('\n', stream);
    // Interleave with the other stream in the order the script wrote.
    std::fflush(stream);
}

void ConsoleHost::Note(const std::string& text) const {
    WriteLine(err_, text.c_str());
}

bool ConsoleHost::Progress(int done, int total) {
    progress_.Report(done, total);
    return true;
}

void ConsoleHost::ShowMessage(const char* text) {
    WriteLine(out_, text ? text : "");
}

void ConsoleHost::SetStatus(const char* text) {
    WriteLine(err_, text ? text : "");
}

void ConsoleHost::Console(int level, const char* text) {
    // Levels: 0 debug, 1 log and info, 2 warn, 3 error.
    WriteLine(level >= 2 ? err_ : out_, text ? text : "");
}

void ConsoleHost::DebuggerReady(const std::string& webSocketUrl) {
    // Node.js's first line, so tools that read it find the address; then the
    // address to open in Chrome.
    WriteLine(err_, ("Debugger listening on " + webSocketUrl).c_str());
    WriteLine(err_, ("DevTools: " + DevToolsAddress(webSocketUrl)).c_str());
}

std::string ConsoleHost::BuildRequest(const RunnerOptions& options, const std::string& absoluteScriptPath,
                                      const RequestObjects& objects) const {
    return picojson::value(FilterRequest(options, absoluteScriptPath, objects, v7Source(), Callbacks())).serialize();
}

}  // namespace qfjs_runner
