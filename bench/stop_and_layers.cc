// What a host can rely on when it stops a run, and what a long-lived context
// keeps: the time from QFJS_Terminate to the return of QFJS_FilterExecute
// while the script is in several kinds of work, and the resident memory a
// context gains per execution whose script makes a result layer.
#include "bench/stop_and_layers.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <v8.h>

#include "bench/bench_support.h"

namespace qfjs_bench {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the script's Print('started'), watched by the stopping thread.
std::atomic<bool> g_started{false};
void OnStarted(const void*, const char*) {
    g_started = true;
}

struct StopCase {
    const char* label;
    std::string script;  // prints once, then works until stopped
};

// Milliseconds from QFJS_Terminate to the return of QFJS_FilterExecute, for
// `trials` runs each stopped at a random moment 0 to 20 ms after it started
// its work.
std::vector<double> StopTimes(const std::string& script, int trials) {
    qfhost::Factory factory;
    QFJS_HANDLE handle = QFJS_FilterCreateContext(&factory);
    const std::string request = MakeRequest(nullptr, nullptr, reinterpret_cast<const void*>(&OnStarted));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 20000);
    std::vector<double> times;
    for (int i = 0; i < trials; ++i) {
        g_started = false;
        // Each run ends with -1; its result is not looked at.
        std::future<void> run = std::async(std::launch::async, [&] {
            char* result = nullptr;
            QFJS_FilterExecute(handle, script.c_str(), request.c_str(), &result);
            QFJS_MemFree(result);
        });
        while (!g_started.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const Clock::time_point stop = Clock::now();
        QFJS_Terminate(handle);
        run.wait();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
    }
    QFJS_FilterDestroyContext(handle);
    std::sort(times.begin(), times.end());
    return times;
}

// Resident size with the garbage of earlier executions gone.
std::size_t TidyResident() {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    if (isolate) isolate->LowMemoryNotification();
    malloc_trim(0);
    return ResidentBytes();
}

std::size_t g_resident = 0;
void MeasureResident(const void*, const char*) {
    g_resident = TidyResident();
}

}  // namespace

void ReportStopTimes() {
    const std::string folder = "/tmp/qfjs-bench-stop-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    // 64 MiB of text: one LoadTextFile of it takes tens of milliseconds.
    const std::string big = folder + "/big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line(1023, 'x');
        for (int i = 0; i < 65536; ++i) out << line << '\n';
    }
    const std::string fifo = folder + "/fifo";
    mkfifo(fifo.c_str(), 0600);

    const StopCase cases[] = {
        {"loop", "Print('started'); for (;;) {}"},
        {"loop of host calls", "Print('started'); for (var i = 0;; i++) ByteClip(i) + UserParam[0];"},
        {"promise job", "Promise.resolve().then(function () { Print('started'); for (;;) {} });"},
        {"ResultPicture getter",
         "SetVersion(8); Object.defineProperty(globalThis, 'ResultPicture', {"
         " get: function () { Print('started'); for (;;) {} } });"},
        {"System.Execute('sleep', '60')", "Print('started'); System.Execute('sleep', '60');"},
        {"LoadTextFile of 64 MiB, looped", "Print('started'); for (;;) LoadTextFile('" + big + "').length;"},
        {"LoadTextFile of a named pipe", "Print('started'); for (;;) LoadTextFile('" + fifo + "');"},
    };
    constexpr int kTrials = 40;
    std::printf(
        "\nFrom QFJS_Terminate to the return of QFJS_FilterExecute (%d runs each, stopped 0-20 ms into "
        "the work):\n",
        kTrials);
    std::printf("| %-34s | %9s | %9s | %9s |\n", "the script is in", "median", "95%", "max");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    for (const StopCase& c : cases) {
        const std::vector<double> times = StopTimes(c.script, kTrials);
        std::printf("| %-34s | %6.2f ms | %6.2f ms | %6.2f ms |\n", c.label, times[times.size() / 2],
                    times[times.size() * 95 / 100], times.back());
    }
    std::remove(big.c_str());
    std::remove(fifo.c_str());
    rmdir(folder.c_str());
}

void ReportResultLayerMemory() {
    // Each execution makes result layer 0 anew (1000 x 1000, direct colour,
    // with alpha) and paints it; the bitmaps of earlier executions stay with
    // the context until it is destroyed.
    const char script[] = R"(
var layer = Image.CreateOutLayer(0, 1000, 1000, true);
var img = layer.GetImageData();
img.data.fill(200);
layer.PutImageData(img);
)";
    constexpr int kExecutions = 100;
    qfhost::Factory factory;
    QFJS_HANDLE handle = QFJS_FilterCreateContext(&factory);
    const std::string measure = MakeRequest(nullptr, nullptr, reinterpret_cast<const void*>(&MeasureResident));
    const std::string request = MakeRequest();
    RunIn(handle, "SetVersion(7)", request);
    RunIn(handle, script, request);
    RunIn(handle, "Print('measure')", measure);
    const std::size_t before = g_resident;
    for (int i = 0; i < kExecutions; ++i) RunIn(handle, script, request);
    RunIn(handle, "Print('measure')", measure);
    const std::size_t after = g_resident;
    QFJS_FilterDestroyContext(handle);
    const double perExecution = (static_cast<double>(after) - static_cast<double>(before)) / kExecutions / 1048576.0;
    std::printf(
        "\nA context whose script makes a 1000 x 1000 result layer with alpha in every execution grows by "
        "%.2f MiB per execution (%d executions, resident memory after collecting garbage).\n",
        perExecution, kExecutions);
}

}  // namespace qfjs_bench
