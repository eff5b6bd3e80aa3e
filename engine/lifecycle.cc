// Engine start-up and shutdown, filter context creation and destruction,
// termination requests and the release of returned texts.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include <boost/filesystem/operations.hpp>

#include "engine/binding/callback_guard.h"
#include "engine/binding/fast_call.h"
#include "engine/binding/host_call.h"
#include "engine/context/array_buffer_allocator.h"
#include "engine/context/filter_context.h"
#include "engine/engine_globals.h"
#include "engine/heap_guard.h"
#include "libzkimg/core/src/memory.h"
#include "tools/platform_mac.h"

extern "C" {
QFJS_INFO g_info = {nullptr, nullptr};
std::mutex g_initMutex;
std::atomic<bool> g_initialized{false};
std::unique_ptr<v8::Platform> gPlatform;
}

namespace qfjsbinding {

namespace {

// The engine cannot be started again in a process once it has been disposed;
// a later QFJS_Initialize then leaves it stopped instead of aborting.
bool g_disposed = false;

// The engine calls these; the host's handler must not throw into it.
void OnFatalError(const char* location, const char* message) {
    if (g_info.FatalErrorProc) HostDo([&] { g_info.FatalErrorProc(location, message); });
}

void OnOOMError(const char* location, bool /*isHeapOOM*/) {
    if (g_info.OOMErrorProc) HostDo([&] { g_info.OOMErrorProc(location); });
}

// The per-pixel methods of version 8 bitmaps carry fast functions that the
// engine's optimised code calls directly (engine/binding/fast_call.h); the
// engine makes such calls only with this flag, which it leaves off by
// default. QFJS_FAST_API_CALLS=0 in the environment keeps every call on the
// guarded callbacks (to compare the two paths, or to rule the fast one out).
void ChooseFastCalls() {
    const char* setting = std::getenv("QFJS_FAST_API_CALLS");
    const bool enabled = !(setting && std::string_view(setting) == "0");
    SetFastCallsEnabled(enabled);
    if (enabled) v8::V8::SetFlagsFromString("--turbo-fast-api-calls");
}

TJSFilterContext* FromHandle(QFJS_HANDLE handle) {
    return reinterpret_cast<TJSFilterContext*>(static_cast<std::uintptr_t>(handle));
}

}  // namespace

}  // namespace qfjsbinding

using qfjsbinding::TJSFilterContext;

namespace qfjsbinding {

namespace {

void Initialize(const QFJS_INFO& info) {
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initialized || g_disposed) return;
    g_info = info;

    qfjsbinding::ChooseFastCalls();
    const boost::filesystem::path resources = MacOS_GetResourcePath();
    const boost::filesystem::path icuData = resources / "icudtl.dat";
    v8::V8::InitializeICUDefaultLocation(resources.string().c_str(), icuData.string().c_str());

    gPlatform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                 v8::platform::InProcessStackDumping::kDisabled, nullptr);
    v8::V8::InitializePlatform(gPlatform.get());
    v8::V8::Initialize();
    g_initialized = true;
}

QFJS_HANDLE CreateContext(IQFJSFactory* factory) {
    // Without a running engine there is no isolate to make.
    if (!g_initialized) return 0;
    auto context = std::make_unique<TJSFilterContext>();
    context->arrayBufferAllocator = std::make_unique<CappedArrayBufferAllocator>();
    context->factory = factory;

    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = context->arrayBufferAllocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    if (!isolate) return 0;
    context->isolate = isolate;
    {
        v8::Locker locker(isolate);
        isolate->SetData(0, context.get());
        // Where the members that work long look whether the host asked to
        // terminate the run (callback_guard.h).
        isolate->SetData(kTerminationFlagSlot, &context->terminateRequested);
        // Forward the engine's fatal reports to the host's handlers. Without a
        // handler of the host's, the engine's own behaviour (report, then
        // abort) stays in force rather than silently continuing.
        if (g_info.FatalErrorProc) isolate->SetFatalErrorHandler(OnFatalError);
        if (g_info.OOMErrorProc) isolate->SetOOMErrorHandler(OnOOMError);
        InstallHeapGuard(context.get());
        PromiseRejections::Install(isolate);
    }
    return static_cast<QFJS_HANDLE>(reinterpret_cast<std::uintptr_t>(context.release()));
}

void DestroyContext(TJSFilterContext* context) {
    for (void* block : context->dibBlocks) zkifree(block);
    context->dibBlocks.clear();
    context->v7LayerDataList.clear();
    context->openFiles.clear();
    for (const boost::filesystem::path& file : context->tempFiles) {
        boost::system::error_code ignored;
        if (boost::filesystem::exists(file, ignored)) boost::filesystem::remove(file, ignored);
    }
    context->tempFiles.clear();
    // A factory whose release throws is released all the same, as far as
    // the library is concerned.
    if (IQFJSFactory* factory = context->factory) HostDo([factory] { factory->Release(); });

    {
        // Persistent handles must go while the isolate still exists.
        v8::Locker locker(context->isolate);
        context->templateCache.reset();
        context->promiseRejections.Clear();
        context->modules.Clear();
        context->console.objectTemplate.Reset();
    }
    context->isolate->Dispose();
    context->isolate = nullptr;
    context->arrayBufferAllocator.reset();
}

}  // namespace

}  // namespace qfjsbinding

// Nothing may leave an exported function: a C++ exception that reached the
// host through the C interface would end it.

void QFJS_Initialize(QFJS_INFO& info) {
    try {
        qfjsbinding::Initialize(info);
    } catch (...) {
        // The engine stays uninitialised; creating a context then fails.
    }
}

void QFJS_Uninitialize() {
    if (!g_initialized) return;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    gPlatform.reset();
    g_initialized = false;
    qfjsbinding::g_disposed = true;
}

QFJS_HANDLE QFJS_FilterCreateContext(IQFJSFactory* factory) {
    try {
        return qfjsbinding::CreateContext(factory);
    } catch (...) {
        return 0;
    }
}

void QFJS_FilterDestroyContext(QFJS_HANDLE handle) {
    if (handle == 0) return;
    std::unique_ptr<TJSFilterContext> context(qfjsbinding::FromHandle(handle));
    try {
        qfjsbinding::DestroyContext(context.get());
    } catch (...) {
        // Only the removal of temporary files can fail (out of memory); the
        // rest of the context goes with the record.
    }
}

void QFJS_Terminate(QFJS_HANDLE handle) {
    if (handle == 0) return;
    TJSFilterContext* context = qfjsbinding::FromHandle(handle);
    try {
        context->runControl.RequestTermination(context);
    } catch (...) {
        // Only taking the lock can fail, and then nothing was requested.
    }
}

void QFJS_MemFree(void* p) {
    std::free(p);
}
