// Many executions of one context: nothing an execution builds may stay
// behind in the process once it has ended.
#include <malloc.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <v8.h>

#include "tests/engine_stress/stress_host.h"
#include "tests/support/script_harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define QFJS_STRESS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QFJS_STRESS_UNDER_ASAN 1
#endif
#endif

namespace {

using qfjs_stress::ResidentBytes;
using qfjs_stress::StressHost;
using qfjs_test::Outcome;
using qfjs_test::ScriptContext;

// One ordinary execution: a fresh global environment with both generations'
// classes, wrappers of host objects, host callbacks, strings, a caught
// exception, an array buffer and a result. It uses no member that by design
// keeps something in the context until it is destroyed (version 7 layers).
const char kOrdinary[] = R"(
SetVersion(8);
var bitmap = SourcePicture.GetLayer(0).Bitmap;
var sum = 0;
for (var y = 0; y < bitmap.Height; y++) {
    for (var x = 0; x < bitmap.Width; x++) sum += bitmap.GetPixel(x, y).R;
}
var bytes = new Uint8Array(64 * 1024);
bytes[sum % bytes.length] = 1;
try { null.member; } catch (e) { UserParam[3] = e.message; }
var text = JSON.stringify({ sum: sum, path: Document.FilePath, name: Image.FileName,
                            layers: SourcePicture.LayerCount, color: Document.CurrentColor.R });
SetStatus(text);
Print(UserParam[0], ' ', sum);
)";

constexpr int kRuns = 5000;
constexpr int kWarmUpRuns = 100;
// How far the resident size may move between the 100th and the last run.
constexpr std::size_t kAllowedGrowth = std::size_t{4} << 20;

// The resident size with the garbage of earlier runs gone: the script
// engine's heap breathes by several MiB between collections, and the C heap
// keeps freed pages, so both are tidied first. The measuring script's message
// callback runs on the executing thread inside the context's isolate.
struct Measurement {
    static inline std::size_t resident = 0;
    static void OnMessage(const void*, const char*) {
        v8::Isolate::GetCurrent()->LowMemoryNotification();
        malloc_trim(0);
        resident = ResidentBytes();
    }
};

std::size_t MeasureResident(ScriptContext& context, const StressHost& host) {
    std::string request = host.RequestText();
    const std::string key = "\"ShowMessage\":\"";
    const std::size_t at = request.find(key) + key.size();
    request.replace(at, request.find('"', at) - at,
                    qfjs_test::PointerString(reinterpret_cast<const void*>(&Measurement::OnMessage)));
    Measurement::resident = 0;
    const Outcome outcome = context.Run("Print('measure')", request);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.text;
    return Measurement::resident;
}

TEST(RepeatedRuns, FiveThousandExecutionsOfOneContextKeepMemoryFlat) {
    StressHost host;
    ScriptContext context(host.factory());
    const std::string request = host.RequestText("run");
    std::size_t afterWarmUp = 0;
    for (int run = 1; run <= kRuns; ++run) {
        const Outcome outcome = context.Run(kOrdinary, request);
        ASSERT_EQ(outcome.status, 0);
        ASSERT_EQ(outcome.scriptResult(), 0) << "run " << run << ": " << outcome.text;
        if (run == kWarmUpRuns) afterWarmUp = MeasureResident(context, host);
    }
    const std::size_t atEnd = MeasureResident(context, host);
    ASSERT_EQ(host.message_count(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(host.last_message(), "run 6720");

    const double mib = 1024.0 * 1024.0;
    std::printf("resident after %d runs: %.2f MiB, after %d runs: %.2f MiB, growth %.2f MiB\n", kWarmUpRuns,
                static_cast<double>(afterWarmUp) / mib, kRuns, static_cast<double>(atEnd) / mib,
                (static_cast<double>(atEnd) - static_cast<double>(afterWarmUp)) / mib);
    RecordProperty("resident_kib_after_warm_up", std::to_string(afterWarmUp / 1024));
    RecordProperty("resident_kib_at_end", std::to_string(atEnd / 1024));
    ASSERT_GT(afterWarmUp, 0u) << "/proc/self/status gave no resident size";
#if defined(QFJS_STRESS_UNDER_ASAN)
    // AddressSanitizer keeps freed memory in quarantine and grows with it;
    // there LeakSanitizer checks that nothing is lost instead.
    GTEST_SKIP() << "resident size not comparable under AddressSanitizer";
#else
    EXPECT_LE(atEnd, afterWarmUp + kAllowedGrowth);
#endif
}

}  // namespace
