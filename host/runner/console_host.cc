#include "host/runner/console_host.h"

#include <cstring>

#include <picojson.h>

namespace qfjs_runner {

namespace {

ConsoleHost* Self(const void* hostData) {
    return static_cast<ConsoleHost*>(const_cast<void*>(hostData));
}

}  // namespace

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

bool ConsoleHost::Progress(const void* hostData, int done, int total) {
    Self(hostData)->progress_.Report(done, total);
    return true;
}

void ConsoleHost::ShowMessage(const void* hostData, const char* text) {
    const ConsoleHost* self = Self(hostData);
    self->WriteLine(self->out_, text ? text : "");
}

void ConsoleHost::SetStatus(const void* hostData, const char* text) {
    const ConsoleHost* self = Self(hostData);
    self->WriteLine(self->err_, text ? text : "");
}

void ConsoleHost::Console(const void* hostData, int level, const char* text) {
    const ConsoleHost* self = Self(hostData);
    // Levels: 0 debug, 1 log and info, 2 warn, 3 error.
    self->WriteLine(level >= 2 ? self->err_ : self->out_, text ? text : "");
}

bool ConsoleHost::GetV7Bitmap(const void* hostData, const void* bitmapHandle, void** image, void** alpha) {
    return Self(hostData)->v7_.FetchBitmap(bitmapHandle, image, alpha);
}

bool ConsoleHost::GetV7LayerData(const void* hostData, const void* layerHandle, const char** name, int* x, int* y,
                                 bool* hidden, unsigned* opacity, void** image, void** alpha) {
    return Self(hostData)->v7_.FetchLayer(layerHandle, name, x, y, hidden, opacity, image, alpha);
}

std::string ConsoleHost::BuildRequest(const RunnerOptions& options, const std::string& absoluteScriptPath,
                                      const RequestObjects& objects) const {
    RequestCallbacks callbacks;
    callbacks.hostData = this;
    callbacks.progress = &ConsoleHost::Progress;
    callbacks.showMessage = &ConsoleHost::ShowMessage;
    callbacks.setStatus = &ConsoleHost::SetStatus;
    callbacks.getV7Bitmap = &ConsoleHost::GetV7Bitmap;
    callbacks.getV7LayerData = &ConsoleHost::GetV7LayerData;
    callbacks.console = &ConsoleHost::Console;
    return picojson::value(FilterRequest(options, absoluteScriptPath, objects, v7_, callbacks)).serialize();
}

}  // namespace qfjs_runner
