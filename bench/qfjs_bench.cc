// make bench: each case of the library beside its floor on the bare engine,
// measured in one process and run, then a summary table of ratios.
#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <v8.h>

#include "bench/bare_engine.h"
#include "bench/bench_support.h"
#include "bench/stop_and_layers.h"
#include "engine/binding/fast_call.h"

namespace qfjs_bench {
namespace {

// Seconds per iteration of every finished benchmark, by name: one entry per
// repetition (bench.sh asks for three; the table takes their median, so one
// repetition disturbed by the machine does not decide a row).
std::map<std::string, std::vector<double>> g_seconds;

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                g_seconds[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                                static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

BareEngine& Bare() {
    static BareEngine engine;
    return engine;
}

void Fail(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
}

void ExecOurs(benchmark::State& state) {
    qfhost::Factory factory;
    QFJS_HANDLE handle = QFJS_FilterCreateContext(&factory);
    const std::string request = MakeRequest();
    RunIn(handle, "SetVersion(8)", request);
    for (auto _ : state) {
        if (!RunIn(handle, "", request)) return Fail(state, "script failed");
    }
    QFJS_FilterDestroyContext(handle);
}

void ExecBare(benchmark::State& state) {
    for (auto _ : state) Bare().EmptyExecution();
}

// Times `script` over the context's picture.
void TimePicture(benchmark::State& state, PictureContext& context, const char* script) {
    for (auto _ : state) {
        if (!context.Run(script)) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

void PictureOurs(benchmark::State& state, const char* script) {
    PictureContext context;
    TimePicture(state, context, script);
}

// Our bulk cases with the host offering its bitmap memory.
void PictureOursHostMemory(benchmark::State& state, const char* script) {
    PictureContext context(true);
    TimePicture(state, context, script);
}

// Our case with the fast calls of the pixel methods switched off: the
// context builds its classes at its first execution, in the constructor.
void PictureOursSlowPath(benchmark::State& state, const char* script) {
    qfjsbinding::SetFastCallsEnabled(false);
    PictureContext context;
    qfjsbinding::SetFastCallsEnabled(true);
    TimePicture(state, context, script);
}

void PictureBare(benchmark::State& state, const char* script) {
    PictureContext context;  // the same host bitmap class and picture
    for (auto _ : state) {
        if (!Bare().Run(script, context.bitmap())) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

void V7Ours(benchmark::State& state, const char* script) {
    const std::string request = MakeRequest();
    for (auto _ : state) {
        // A fresh context each time: result layers accumulate in a context.
        state.PauseTiming();
        QFJS_HANDLE handle = QFJS_FilterCreateContext(nullptr);
        state.ResumeTiming();
        const bool ok = RunIn(handle, script, request);
        state.PauseTiming();
        QFJS_FilterDestroyContext(handle);
        state.ResumeTiming();
        if (!ok) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

void V7Bare(benchmark::State& state) {
    for (auto _ : state) {
        if (!Bare().Run(kV7InvertScript, nullptr)) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

// A host's worker thread: made once, then given one job at a time, as a host
// with a pool of workers runs filters. (A thread made per execution would
// also measure the thread's start and the engine's first use on it.)
class Worker {
public:
    Worker() : thread_([this] { Loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Start(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
        }
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !job_; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

// Each worker makes, uses and destroys its own context, as a host's pool of
// filter threads would.
void ParallelTwo(benchmark::State& state) {
    PictureContext a;
    Worker worker;
    std::unique_ptr<PictureContext> bp;
    worker.Start([&] { bp = std::make_unique<PictureContext>(); });
    worker.Wait();
    PictureContext& b = *bp;
    for (auto _ : state) {
        bool okB = false;
        worker.Start([&] { okB = b.Run(kV8InvertScript); });
        const bool okA = a.Run(kV8InvertScript);
        worker.Wait();
        if (!okA || !okB) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * 2 * kPixels));
    worker.Start([&] { bp.reset(); });
    worker.Wait();
}

// The floor of the parallel case: the same invert on the bare engine, two
// isolates on two threads at once.
void ParallelTwoBare(benchmark::State& state) {
    PictureContext a;  // the same host bitmap class, one bitmap per thread
    PictureContext b;
    BareEngine engineA;
    Worker worker;
    std::unique_ptr<BareEngine> engineB;
    worker.Start([&] { engineB = std::make_unique<BareEngine>(); });
    worker.Wait();
    for (auto _ : state) {
        bool okB = false;
        worker.Start([&] { okB = engineB->Run(kV8InvertScript, b.bitmap()); });
        const bool okA = engineA.Run(kV8InvertScript, a.bitmap());
        worker.Wait();
        if (!okA || !okB) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * 2 * kPixels));
    worker.Start([&] { engineB.reset(); });
    worker.Wait();
}

// The machine's own floor for two threads: the same processor-bound C++ loop
// on one thread, and on the calling thread and a worker at once. On a virtual
// machine whose second processor is shared with other guests this is well
// below 2, and no two-thread case can do better than it.
std::uint64_t Spin() {
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20'000'000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

void MachineOne(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Spin());
}

void MachineTwo(benchmark::State& state) {
    Worker worker;
    for (auto _ : state) {
        std::uint64_t other = 0;
        worker.Start([&] { other = Spin(); });
        benchmark::DoNotOptimize(Spin());
        worker.Wait();
        benchmark::DoNotOptimize(other);
    }
}

void TypedArrayLimit(benchmark::State& state) {
    for (auto _ : state) {
        if (!Bare().Run(kTypedArrayInvertScript, nullptr)) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

void TypedArrayLimitInFunction(benchmark::State& state) {
    for (auto _ : state) {
        if (!Bare().Run(kTypedArrayInvertInFunctionScript, nullptr)) return Fail(state, "script failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

void CppLimit(benchmark::State& state) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(kPixels) * 3, 7);
    for (auto _ : state) {
        for (auto& v : data) v = static_cast<std::uint8_t>(255 - v);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kPixels));
}

// The resident size with the garbage of earlier executions gone: the engine's
// heap breathes by several MiB between collections and the C heap keeps freed
// pages, so both are tidied first. Called through the message callback of a
// Print, on the executing thread inside the context's isolate.
std::size_t g_measured = 0;
void MeasureOnMessage(const void*, const char*) {
    v8::Isolate::GetCurrent()->LowMemoryNotification();
    malloc_trim(0);
    g_measured = ResidentBytes();
}

std::size_t MeasureResident(QFJS_HANDLE handle) {
    g_measured = 0;
    RunIn(handle, "Print('measure')", MakeRequest(nullptr, nullptr, reinterpret_cast<const void*>(&MeasureOnMessage)));
    return g_measured;
}

// Resident memory after 100 and after 10,000 empty executions of one context.
void MemoryGrowth(std::size_t* after100, std::size_t* after10000) {
    qfhost::Factory factory;
    QFJS_HANDLE handle = QFJS_FilterCreateContext(&factory);
    const std::string request = MakeRequest();
    RunIn(handle, "SetVersion(8)", request);
    for (int i = 1; i <= 10000; ++i) {
        RunIn(handle, "", request);
        if (i == 100) *after100 = MeasureResident(handle);
    }
    *after10000 = MeasureResident(handle);
    QFJS_FilterDestroyContext(handle);
}

double Seconds(const std::string& name) {
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || it->second.empty()) return 0.0;
    std::vector<double> times = it->second;
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// A throughput row: our case in Mpix/s beside a reference case of the same
// run, and ours / reference as the ratio (higher is better).
void PrintSpeedRow(const char* label, const std::string& ours, const std::string& reference, const char* target,
                   double limit) {
    const double o = Seconds(ours);
    const double r = Seconds(reference);
    if (o <= 0 || r <= 0) {
        std::printf("| %-26s | %-16s | %-16s | %-7s | %-8s | missing |\n", label, "-", "-", "-", target);
        return;
    }
    const double speedup = r / o;
    std::printf("| %-26s | %9.1f Mpix/s | %9.1f Mpix/s | %7.2f | %-8s | %-7s |\n", label, kPixels / o / 1e6,
                kPixels / r / 1e6, speedup, target, speedup >= limit ? "met" : "MISSED");
}

// A throughput row against a fixed target in Mpix/s.
void PrintThroughputRow(const char* label, const std::string& ours, const char* target, double minimum) {
    const double o = Seconds(ours);
    if (o <= 0) {
        std::printf("| %-26s | %-16s | %-16s | %-7s | %-8s | missing |\n", label, "-", "-", "-", target);
        return;
    }
    const double mpix = kPixels / o / 1e6;
    std::printf("| %-26s | %9.1f Mpix/s | %-16s | %-7s | %-8s | %-7s |\n", label, mpix, "-", "-", target,
                mpix >= minimum ? "met" : "MISSED");
}

void PrintRow(const char* label, const std::string& ours, const std::string& floor, bool perPixel, double pixelsPerRun,
              const char* target, bool lowerIsBetter, double limit) {
    const double o = Seconds(ours);
    const double f = Seconds(floor);
    if (o <= 0 || f <= 0) {
        std::printf("| %-26s | %-16s | %-16s | %-7s | %-8s | missing |\n", label, "-", "-", "-", target);
        return;
    }
    char oursText[32];
    char floorText[32];
    if (perPixel) {
        std::snprintf(oursText, sizeof oursText, "%.1f Mpix/s", pixelsPerRun / o / 1e6);
        std::snprintf(floorText, sizeof floorText, "%.1f Mpix/s", pixelsPerRun / f / 1e6);
    } else {
        std::snprintf(oursText, sizeof oursText, "%.0f us", o * 1e6);
        std::snprintf(floorText, sizeof floorText, "%.0f us", f * 1e6);
    }
    const double ratio = o / f;
    const bool met = lowerIsBetter ? ratio <= limit : ratio >= limit;
    std::printf("| %-26s | %-16s | %-16s | %7.2f | %-8s | %-7s |\n", label, oursText, floorText, ratio, target,
                met ? "met" : "MISSED");
}

}  // namespace
}  // namespace qfjs_bench

int main(int argc, char** argv) {
    using namespace qfjs_bench;
    QFJS_INFO info{nullptr, nullptr};
    QFJS_Initialize(info);

    benchmark::RegisterBenchmark("exec/ours", ExecOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("exec/floor", ExecBare)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("v8_pixels/ours", PictureOurs, kV8InvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_pixels/floor", PictureBare, kV8InvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_pixels/slow_path", PictureOursSlowPath, kV8InvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_pixels/in_function", PictureOurs, kV8InvertInFunctionScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_pixels/slow_path_in_function", PictureOursSlowPath, kV8InvertInFunctionScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_colorobject/ours", PictureOurs, kColorObjectInvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_colorobject/floor", PictureBare, kColorObjectInvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v7_pixels/ours", V7Ours, kV7InvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v7_pixels/floor", V7Bare)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("v8_bulk/ours", PictureOurs, kV8BulkInvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_bulk/in_function", PictureOurs, kV8BulkInvertInFunctionScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_bulk/host_memory", PictureOursHostMemory, kV8BulkInvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v8_bulk/host_memory_in_function", PictureOursHostMemory,
                                 kV8BulkInvertInFunctionScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("v7_bulk/ours", V7Ours, kV7BulkInvertScript)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("parallel/two_threads", ParallelTwo)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("parallel/two_threads_floor", ParallelTwoBare)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("machine/one_thread", MachineOne)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("machine/two_threads", MachineTwo)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("limits/js_typed_array", TypedArrayLimit)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("limits/js_in_function", TypedArrayLimitInFunction)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("limits/cpp", CppLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

    // --no-memory skips the 10,000-execution memory check and the result
    // layer report, --no-stop the stop times (for profiling one case with
    // --benchmark_filter).
    bool memory = true;
    bool stop = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-memory") memory = false;
        if (std::string(argv[i]) == "--no-stop") stop = false;
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::size_t after100 = 0;
    std::size_t after10000 = 0;
    if (memory) MemoryGrowth(&after100, &after10000);

    std::printf("\n| %-26s | %-16s | %-16s | %-7s | %-8s | %-7s |\n", "case", "ours", "floor", "ratio", "target",
                "result");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(18, '-').c_str(),
                std::string(18, '-').c_str(), std::string(9, '-').c_str(), std::string(10, '-').c_str(),
                std::string(9, '-').c_str());
    PrintRow("execution overhead", "exec/ours", "exec/floor", false, 0, "<= 1.60", true, 1.60);
    PrintRow("v8 pixels", "v8_pixels/ours", "v8_pixels/floor", true, kPixels, "<= 1.25", true, 1.25);
    PrintRow("v8 colour objects", "v8_colorobject/ours", "v8_colorobject/floor", true, kPixels, "<= 1.25", true, 1.25);
    PrintRow("v7 pixels", "v7_pixels/ours", "v7_pixels/floor", true, kPixels, "<= 1.25", true, 1.25);
    {
        // Throughput ratio: two contexts on two threads against one.
        const double two = Seconds("parallel/two_threads");
        const double one = Seconds("v8_pixels/ours");
        if (two > 0 && one > 0) {
            const double speedup = (2 * kPixels / two) / (kPixels / one);
            std::printf("| %-26s | %9.1f Mpix/s | %9.1f Mpix/s | %7.2f | %-8s | %-7s |\n", "parallel (2 vs 1 thread)",
                        2 * kPixels / two / 1e6, kPixels / one / 1e6, speedup, ">= 1.70",
                        speedup >= 1.7 ? "met" : "MISSED");
        }
        // The same ratio for the bare engine's invert, measured beside it.
        const double floorTwo = Seconds("parallel/two_threads_floor");
        const double floorOne = Seconds("v8_pixels/floor");
        if (floorTwo > 0 && floorOne > 0) {
            std::printf("| %-26s | %9.1f Mpix/s | %9.1f Mpix/s | %7.2f | %-8s | %-7s |\n", "parallel floor, 2 vs 1",
                        2 * kPixels / floorTwo / 1e6, kPixels / floorOne / 1e6, 2 * floorOne / floorTwo, "-", "-");
        }
        // The same ratio for a C++ loop: what this machine gives two threads.
        const double machineTwo = Seconds("machine/two_threads");
        const double machineOne = Seconds("machine/one_thread");
        if (machineTwo > 0 && machineOne > 0) {
            std::printf("| %-26s | %-16s | %-16s | %7.2f | %-8s | %-7s |\n", "machine: C++ loop, 2 vs 1", "-", "-",
                        2 * machineOne / machineTwo, "-", "-");
        }
    }
    // Bulk pixels through GetImageData / PutImageData, beside the per-pixel
    // path (version 8) and plain JavaScript over a typed array (version 7).
    // The bulk copies go through the host's bitmap memory, as in the runner
    // and the studio; the limit table below also shows them through the
    // per-pixel calls.
    PrintSpeedRow("v8 bulk vs v8 pixels", "v8_bulk/host_memory", "v8_pixels/ours", ">= 3.00", 3.0);
    PrintSpeedRow("v7 bulk vs JS, top level", "v7_bulk/ours", "limits/js_typed_array", ">= 0.35", 0.35);
    // The fast calls of the pixel methods against the guarded callbacks, in
    // this run; the bulk invert written inside a function.
    PrintSpeedRow("v8 pixels: fast vs slow", "v8_pixels/ours", "v8_pixels/slow_path", ">= 3.00", 3.0);
    PrintSpeedRow("  the same in a function", "v8_pixels/in_function", "v8_pixels/slow_path_in_function", ">= 3.00",
                  3.0);
    PrintThroughputRow("v8 bulk via host memory", "v8_bulk/host_memory_in_function", ">= 100", 100.0);

    // Every pixel row beside the fair JavaScript limit: an invert of RGBA
    // bytes in a Uint8ClampedArray inside a function, as the engine runs it
    // best. The ratio is the row's throughput as a share of the limit's.
    const double limit = Seconds("limits/js_in_function");
    std::printf("\n| %-34s | %-16s | %-9s |\n", "pixel path (1000 x 1000 invert)", "throughput", "vs limit");
    std::printf("|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(18, '-').c_str(),
                std::string(11, '-').c_str());
    const std::pair<const char*, const char*> paths[] = {
        {"limit: JS in a function", "limits/js_in_function"},
        {"JS Uint8Array, top level (RGB)", "limits/js_typed_array"},
        {"v8 pixel methods, top level", "v8_pixels/ours"},
        {"v8 pixel methods, in a function", "v8_pixels/in_function"},
        {"v8 pixel methods, slow path", "v8_pixels/slow_path"},
        {"  slow path, in a function", "v8_pixels/slow_path_in_function"},
        {"v8 colour objects", "v8_colorobject/ours"},
        {"v7 pixels", "v7_pixels/ours"},
        {"v8 bulk, top level", "v8_bulk/ours"},
        {"v8 bulk, in a function", "v8_bulk/in_function"},
        {"v8 bulk, host memory, top level", "v8_bulk/host_memory"},
        {"v8 bulk, host memory, in a func.", "v8_bulk/host_memory_in_function"},
        {"v7 bulk, top level", "v7_bulk/ours"},
        {"limit: C++ (RGB bytes)", "limits/cpp"},
    };
    for (const auto& [label, name] : paths) {
        const double t = Seconds(name);
        if (t <= 0 || limit <= 0) {
            std::printf("| %-34s | %-16s | %-9s |\n", label, "-", "missing");
            continue;
        }
        std::printf("| %-34s | %9.1f Mpix/s | %8.3f  |\n", label, kPixels / t / 1e6, limit / t);
    }
    if (stop) ReportStopTimes();
    if (!memory) return 0;
    const double growth = (static_cast<double>(after10000) - static_cast<double>(after100)) / (1024.0 * 1024.0);
    std::printf(
        "\nResident memory (garbage collected first) after 100 empty executions: %.2f MiB; after 10,000: "
        "%.2f MiB (growth %.2f MiB)\n",
        static_cast<double>(after100) / 1048576.0, static_cast<double>(after10000) / 1048576.0, growth);
    ReportResultLayerMemory();
    return 0;
}
