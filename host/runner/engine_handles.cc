/*
 * Starts the script engine on construction and stops it on destruction, handing it two handlers
 * that report a fatal error or exhausted memory on standard error and end the process.
 */
#include "host/runner/engine_handles.h"

#include <unistd.h>

#include <cstdio>

#include "host/runner/script_run.h"

namespace qfjs_runner {

namespace {

void OnFatalError(const char* location, const char* message) {
    std::fprintf(stderr, "qfjs: script engine fatal error in %s: %s\n", location ? location : "?",
                 message ? message : "");
    // _exit ends the process at once, with no atexit handlers and no static destructors run.
    _exit(kExitScriptFailed);
}

void OnOutOfMemory(const char* location) {
    std::fprintf(stderr, "qfjs: script engine out of memory in %s\n", location ? location : "?");
    _exit(kExitScriptFailed);
}

}  // namespace

Engine::Engine() {
    QFJS_INFO info{OnFatalError, OnOutOfMemory};
    QFJS_Initialize(info);
}

Engine::~Engine() {
    QFJS_Uninitialize();
}

}  // namespace qfjs_runner
