// The script engine's lifetime, a filter context and a text the library
// returned, each released by its destructor, for the programs built on the
// exported functions (the runner and the studio).
#ifndef QFJS_HOST_RUNNER_ENGINE_HANDLES_H
#define QFJS_HOST_RUNNER_ENGINE_HANDLES_H

#include <memory>

#include "host/lib/qfhost.h"
#include "qfjs/qfjs.h"

namespace qfjs_runner {

struct LibraryTextFree {
    void operator()(char* text) const { QFJS_MemFree(text); }
};
// A text the library allocated (a result JSON, a script's text).
using LibraryText = std::unique_ptr<char, LibraryTextFree>;

// The engine, started by the constructor and stopped by the destructor. Its
// fatal conditions (a fatal error, memory exhausted outside a script's heap)
// end the process with status 1 after a line on standard error: there is
// nothing to save, and the engine cannot go on.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
};

// A filter context on `factory`; destroying it releases the factory's
// objects, so everything a result names is read before. handle() is 0 when
// the engine could not make the context.
class FilterContext {
public:
    explicit FilterContext(qfhost::Factory& factory) : handle_(QFJS_FilterCreateContext(&factory)) {}
    ~FilterContext() {
        if (handle_ != 0) QFJS_FilterDestroyContext(handle_);
    }
    FilterContext(const FilterContext&) = delete;
    FilterContext& operator=(const FilterContext&) = delete;
    QFJS_HANDLE handle() const { return handle_; }

private:
    QFJS_HANDLE handle_;
};

}  // namespace qfjs_runner

#endif
