/*
 * Initializes the script engine for the lifetime of one ScriptEngine object and uninitializes it
 * in the destructor. RunningScripts keeps a mutex-guarded set of running script handles so that
 * all of them can be terminated together. The engine's fatal-error and out-of-memory callbacks
 * print to stderr and end the process with kExitEngineFailed.
 */
#include "host/console/script_engine.h"

#include <unistd.h>

#include <cstdio>

#include "host/console/exit_status.h"

namespace qfconsole {

namespace {

void OnFatalError(const char* location, const char* message) {
    std::fprintf(stderr, "QuillFrame: script engine fatal error in %s: %s\n", location ? location : "?",
                 message ? message : "");
    std::fflush(stderr);
    // _exit ends the process without running atexit handlers or destructors and without flushing
    // stdio, hence the explicit flush before it.
    _exit(kExitEngineFailed);
}

void OnOutOfMemory(const char* location) {
    std::fprintf(stderr, "QuillFrame: the script engine ran out of memory in %s\n", location ? location : "?");
    std::fflush(stderr);
    _exit(kExitEngineFailed);
}

}  // namespace

ScriptEngine::ScriptEngine() {
    QFJS_INFO info{OnFatalError, OnOutOfMemory};
    QFJS_Initialize(info);
}

ScriptEngine::~ScriptEngine() {
    QFJS_Uninitialize();
}

void RunningScripts::Add(QFJS_HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.insert(handle);
}

void RunningScripts::Remove(QFJS_HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(handle);
    // A handle that is not in the set is ignored.
    if (found != running_.end()) running_.erase(found);
}

void RunningScripts::TerminateAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock is held while every handle is terminated, so a concurrent Add or Remove waits until
    // all handles have been signalled.
    for (QFJS_HANDLE handle : running_) QFJS_Terminate(handle);
}

}  // namespace qfconsole
