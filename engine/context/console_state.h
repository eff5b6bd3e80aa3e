// What the console calls of one execution share (the script's `console` is
// an extension, engine/console.h): the host's callback from "ConsoleProc",
// the open groups, the timers and the counters.
#ifndef QFJS_ENGINE_CONTEXT_CONSOLE_STATE_H
#define QFJS_ENGINE_CONTEXT_CONSOLE_STATE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <v8.h>

#include "qfjs/qfjs.h"

namespace qfjsbinding {

struct ConsoleState {
    QFJS_ConsoleProc proc = nullptr;  // from the request; null: console is silent
    int groupIndent = 0;
    std::map<std::string, std::chrono::steady_clock::time_point> timers;
    std::map<std::string, std::uint64_t> counters;
    // The console object's template, made by the first execution.
    v8::Global<v8::ObjectTemplate> objectTemplate;

    // A new execution: the request's callback, no groups, timers or counts.
    void Start(QFJS_ConsoleProc callback) {
        proc = callback;
        groupIndent = 0;
        timers.clear();
        counters.clear();
    }
};

}  // namespace qfjsbinding

#endif
