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
};

// The request for one execution of the script at `absoluteScriptPath`
// ("ScriptFile"): the options' parameters, selection and colour, the
// objects, the version 7 source and the callbacks. Both programs also ask
// for the engine's extensions: the console's output (when a console
// callback is given) and the details of a failed run ("Diagnostics"). A
// program may add keys of its own before serialising it.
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
