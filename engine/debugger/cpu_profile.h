// A CPU profile of one execution, written as a .cpuprofile file: the JSON
// that Chrome DevTools and `node --cpu-prof` use (the protocol's
// Profiler.Profile).
#ifndef QFJS_ENGINE_DEBUGGER_CPU_PROFILE_H
#define QFJS_ENGINE_DEBUGGER_CPU_PROFILE_H

#include <cstdio>
#include <memory>
#include <string>

#include <v8-profiler.h>
#include <v8.h>

namespace qfjsbinding::inspector {

class CpuProfileRecorder {
public:
    // Creates (or empties) the profile file now, so that a path that cannot
    // be written is refused before the script runs. Null with `error` set.
    static std::unique_ptr<CpuProfileRecorder> Create(const std::string& path, std::string* error);
    ~CpuProfileRecorder();
    CpuProfileRecorder(const CpuProfileRecorder&) = delete;
    CpuProfileRecorder& operator=(const CpuProfileRecorder&) = delete;

    // Starts sampling the isolate's thread (isolate locked and entered).
    void Start(v8::Isolate* isolate);
    // Stops sampling and writes the file. False with `error` set when the
    // file could not be written (it is then removed).
    bool Finish(std::string* error);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };
    CpuProfileRecorder(std::string path, std::FILE* file);

    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    v8::Isolate* isolate_ = nullptr;
    v8::CpuProfiler* profiler_ = nullptr;
};

}  // namespace qfjsbinding::inspector

#endif
