// The request JSON of one execution as the runner and the studio build it,
// and the document a run happens in. Each program passes its own callbacks
// and host data; the keys and their values are the same for both, so a
// script sees the same request whichever of them runs it.
#ifndef QFJS_HOST_RUNNER_FILTER_REQUEST_H
#define QFJS_HOST_RUNNER_FILTER_REQUEST_H

#include <string>

#include <picojson.h>

#include "host/lib/qfhost.h"
#include "host/runner/options.h"
#include "host/runner/v7_source.h"
#include "qfjs/qfjs.h"

namespace qfjs_runner {

// What a request names besides the options.
struct RequestObjects {
    std::string fileName;                        // "FileName"
    const qfhost::Picture* source = nullptr;     // "SourcePicturePtr"
    const qfhost::Picture* target = nullptr;     // "TargetPicturePtr"
    const qfhost::Document* document = nullptr;  // "Document"
};

// The callbacks a request names; each receives `hostData` first.
struct RequestCallbacks {
    const void* hostData = nullptr;  // "HostData"
    QFJS_ProgressProc progress = nullptr;
    QFJS_ShowMessageProc showMessage = nullptr;
    QFJS_SetStatusProc setStatus = nullptr;
    QFJS_GetV7BitmapProc getV7Bitmap = nullptr;
    QFJS_GetV7LayerDataProc getV7LayerData = nullptr;
    // Extension: the script's console output ("ConsoleProc").
    QFJS_ConsoleProc console = nullptr;
    // Extension: where a debugger connects ("InspectorReady"), named only
    // when the options ask for a debugger.
    QFJS_InspectorReadyProc inspectorReady = nullptr;
    // Extension: bulk pixel copies straight from and to the reference host's
    // bitmaps ("BitmapPixels").
    QFJS_BitmapPixelsProc bitmapPixels = nullptr;
};

// The address to open in Chrome for the debugger at `webSocketUrl`
// (ws://HOST:PORT/ID becomes ...&ws=HOST:PORT/ID), as Node.js prints it.
std::string DevToolsAddress(const std::string& webSocketUrl);

// The host side of a request: the object its callbacks receive as
// "HostData". Each program says what becomes of the script's progress,
// messages (Print, MessageBox), status texts and console output; the
// version 7 callbacks hand out the bitmaps and layers of `v7`.
class RequestHost {
public:
    explicit RequestHost(V7Source& v7) : v7_(v7) {}
    RequestHost(const RequestHost&) = delete;
    RequestHost& operator=(const RequestHost&) = delete;
    virtual ~RequestHost() = default;

    // The callbacks with this object as "HostData".
    RequestCallbacks Callbacks() const;

protected:
    // SetProgress; false asks the script to stop.
    virtual bool Progress(int done, int total) = 0;
    // The texts may be null.
    virtual void ShowMessage(const char* text) = 0;
    virtual void SetStatus(const char* text) = 0;
    // Levels: 0 debug, 1 log and info, 2 warn, 3 error.
    virtual void Console(int level, const char* text) = 0;
    // Extension: where a debugger connects ("InspectorReady"; the request
    // names it only when the options ask for a debugger).
    virtual void DebuggerReady(const std::string& webSocketUrl) = 0;

    V7Source& v7Source() const { return v7_; }

private:
    static bool OnProgress(const void* hostData, int done, int total);
    static void OnShowMessage(const void* hostData, const char* text);
    static void OnSetStatus(const void* hostData, const char* text);
    static void OnConsole(const void* hostData, int level, const char* text);
    static void OnInspectorReady(const void* hostData, const char* webSocketUrl);
    static bool OnGetV7Bitmap(const void* hostData, const void* bitmapHandle, void** image, void** alpha);
    static bool OnGetV7LayerData(const void* hostData, const void* layerHandle, const char** name, int* x, int* y,
                                 bool* hidden, unsigned* opacity, void** image, void** alpha);

    V7Source& v7_;
};

// The request for one execution of the script at `absoluteScriptPath`
// ("ScriptFile"): the options' parameters, selection and colour, the
// objects, the version 7 source and the callbacks. Both programs also ask
// for the engine's extensions: the console's output (when a console
// callback is given) and the details of a failed run ("Diagnostics"); with
// the options' --inspect or --inspect-brk a debugger ("Inspector", and
// "InspectorReady" when that callback is given) and with --cpu-prof a CPU
// profile ("CpuProfile"). A program may add keys of its own before
// serialising it.
picojson::object FilterRequest(const RunnerOptions& options, const std::string& absoluteScriptPath,
                               const RequestObjects& objects, const V7Source& v7, const RequestCallbacks& callbacks);

// The path scripts see as their own ("ScriptFile"): absolute, symbolic
// links resolved.
std::string AbsoluteScriptPath(const std::string& path);

// A document of `factory` for the file at `path` with the options' selection
// and current colour; null when memory runs out.
qfhost::Document* MakeRunDocument(qfhost::Factory& factory, const RunnerOptions& options, const std::string& path);

}  // namespace qfjs_runner

#endif
