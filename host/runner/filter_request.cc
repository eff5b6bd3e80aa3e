/*
 * Builds the request JSON of one script run and ties the engine's C callbacks to a RequestHost.
 * Callbacks() fills a RequestCallbacks with this class's static trampolines and the host's own
 * address as hostData. FilterRequest writes those function addresses and hostData as pointer
 * strings. The engine then calls each trampoline with that address, which Self turns back into the
 * RequestHost so its virtual methods run, so the host has to outlive the run. The other functions
 * prepare the script path, the run's document and the debugger address that go with a request.
 */
#include "host/runner/filter_request.h"

#include <filesystem>
#include <system_error>

namespace qfjs_runner {

namespace {

template <typename F>
picojson::value ProcText(F* proc) {
    // A function pointer does not convert implicitly to a data pointer, so reinterpret_cast is
    // needed before PointerString can print it.
    return picojson::value(qfhost::PointerString(reinterpret_cast<const void*>(proc)));
}

RequestHost* Self(const void* hostData) {
    // Callbacks() stores a const this, but the trampolines call non-const virtual methods, so the
    // const is dropped here.
    return static_cast<RequestHost*>(const_cast<void*>(hostData));
}

}  // namespace

RequestCallbacks RequestHost::Callbacks() const {
    RequestCallbacks callbacks;
    // This pointer is what every trampoline below receives back as its first argument.
    callbacks.hostData = this;
    callbacks.progress = &RequestHost::OnProgress;
    callbacks.showMessage = &RequestHost::OnShowMessage;
    callbacks.setStatus = &RequestHost::OnSetStatus;
    callbacks.getV7Bitmap = &RequestHost::OnGetV7Bitmap;
    callbacks.getV7LayerData = &RequestHost::OnGetV7LayerData;
    callbacks.console = &RequestHost::OnConsole;
    callbacks.inspectorReady = &RequestHost::OnInspectorReady;
    // This entry points at qfhost's own function rather than at a trampoline of this class, so no
    // virtual method of the host takes part in pixel copies.
    callbacks.bitmapPixels = &qfhost::OfferBitmapPixels;
    return callbacks;
}

bool RequestHost::OnProgress(const void* hostData, int done, int total) {
    return Self(hostData)->Progress(done, total);
}

void RequestHost::OnShowMessage(const void* hostData, const char* text) {
    Self(hostData)->ShowMessage(text);
}

void RequestHost::OnSetStatus(const void* hostData, const char* text) {
    Self(hostData)->SetStatus(text);
}

void RequestHost::OnConsole(const void* hostData, int level, const char* text) {
    Self(hostData)->Console(level, text);
}

void RequestHost::OnInspectorReady(const void* hostData, const char* webSocketUrl) {
    // DebuggerReady takes a std::string, so a null address from the engine becomes an empty
    // string.
    Self(hostData)->DebuggerReady(webSocketUrl ? webSocketUrl : "");
}

bool RequestHost::OnGetV7Bitmap(const void* hostData, const void* bitmapHandle, void** image, void** alpha) {
    // The static trampolines may reach the private v7_ directly; version 7 requests go to the
    // V7Source, not to a virtual method.
    return Self(hostData)->v7_.FetchBitmap(bitmapHandle, image, alpha);
}

bool RequestHost::OnGetV7LayerData(const void* hostData, const void* layerHandle, const char** name, int* x, int* y,
                                   bool* hidden, unsigned* opacity, void** image, void** alpha) {
    return Self(hostData)->v7_.FetchLayer(layerHandle, name, x, y, hidden, opacity, image, alpha);
}

picojson::object FilterRequest(const RunnerOptions& options, const std::string& absoluteScriptPath,
                               const RequestObjects& objects, const V7Source& v7, const RequestCallbacks& callbacks) {
    using picojson::value;
    picojson::object color;
    color["R"] = value(options.color.r);
    color["G"] = value(options.color.g);
    color["B"] = value(options.color.b);
    color["A"] = value(options.color.a);
    // picojson holds numbers as double, so the int index here and the selection fields below are
    // cast.
    color["I"] = value(static_cast<double>(options.color.index));
    picojson::array parameters;
    for (const std::string& p : options.parameters) parameters.emplace_back(p);

    picojson::object request;
    request["FileName"] = value(objects.fileName);
    request["HostData"] = value(qfhost::PointerString(callbacks.hostData));
    // The version 7 source adds its own keys to the request.
    v7.AddToRequest(&request);
    request["SourcePicturePtr"] = value(qfhost::Factory::HandleString(objects.source));
    request["TargetPicturePtr"] = value(qfhost::Factory::HandleString(objects.target));
    request["SelColor"] = value(color);
    // "Selection" is present only when --selection was given.
    if (options.selection) {
        picojson::object selection;
        selection["Left"] = value(static_cast<double>(options.selection->left));
        selection["Top"] = value(static_cast<double>(options.selection->top));
        selection["Width"] = value(static_cast<double>(options.selection->width));
        selection["Height"] = value(static_cast<double>(options.selection->height));
        request["Selection"] = value(selection);
    }
    request["Parameters"] = value(parameters);
    request["ProgressProc"] = ProcText(callbacks.progress);
    request["ShowMessage"] = ProcText(callbacks.showMessage);
    request["SetStatus"] = ProcText(callbacks.setStatus);
    request["GetV7Bitmap"] = ProcText(callbacks.getV7Bitmap);
    request["GetV7LayerData"] = ProcText(callbacks.getV7LayerData);
    request["Document"] = value(qfhost::Factory::HandleString(objects.document));
    request["ScriptFile"] = value(absoluteScriptPath);
    if (options.inspect) {
        picojson::object inspector;
        inspector["Host"] = value(options.inspect->host);
        inspector["Port"] = value(static_cast<double>(options.inspect->port));
        inspector["Break"] = value(options.inspect->breakOnStart);
        request["Inspector"] = value(inspector);
        // "InspectorReady" is named only when a debugger is requested and the callback is set;
        // without the inspector it is left out even if set.
        if (callbacks.inspectorReady) request["InspectorReady"] = ProcText(callbacks.inspectorReady);
    }
    if (!options.cpuProfile.empty()) request["CpuProfile"] = value(options.cpuProfile);
    // The optional extension keys are omitted whenever their callback is null.
    if (callbacks.console) request["ConsoleProc"] = ProcText(callbacks.console);
    if (callbacks.bitmapPixels) request["BitmapPixels"] = ProcText(callbacks.bitmapPixels);
    request["Diagnostics"] = value(true);
    return request;
}

std::string AbsoluteScriptPath(const std::string& path) {
    std::error_code error;
    // canonical resolves symbolic links but fails when the file does not exist; then absolute is
    // tried, which only prefixes the working directory, and if that fails too the path is returned
    // as given. For example "a.js" run in /home/x becomes "/home/x/a.js".
    std::filesystem::path absolute = std::filesystem::canonical(path, error);
    if (error) absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

qfhost::Document* MakeRunDocument(qfhost::Factory& factory, const RunnerOptions& options, const std::string& path) {
    qfhost::Document* document = factory.NewDocument(path);
    // A failed NewDocument yields null, and the caller gets nothing applied.
    if (!document) return nullptr;
    // The selection is applied only when given, while the current colour is always set from the
    // options.
    if (options.selection) {
        document->Select(options.selection->left, options.selection->top, options.selection->width,
                         options.selection->height);
    }
    document->set_current_color(
        qfhost::DocumentColor{options.color.r, options.color.g, options.color.b, options.color.a, options.color.index});
    return document;
}

std::string DevToolsAddress(const std::string& webSocketUrl) {
    const std::string address = webSocketUrl.rfind("ws://", 0) == 0 ? webSocketUrl.substr(5) : webSocketUrl;
    return "devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=" + address;
}

}  // namespace qfjs_runner
