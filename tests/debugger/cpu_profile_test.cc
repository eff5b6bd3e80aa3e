// qfjs --cpu-prof (the request key "CpuProfile"): a valid .cpuprofile in
// which the filter's obvious hot function has the most self time.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <picojson.h>

#include "tests/debugger/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using inspector_test::ChildProcess;

// The bound for the runner to exit before Wait kills it.
constexpr std::chrono::seconds kPatience{60};

// JSON numbers arrive as doubles and are truncated here; any non-number becomes -1.
std::int64_t IntOf(const picojson::value& v) {
    return v.is<double>() ? static_cast<std::int64_t>(v.get<double>()) : -1;
}

TEST(CpuProfileTest, TheHotFunctionHasTheMostSelfTime) {
    const qfjs_test::TempFolder folder("qfjs-cpu-profile");
    ASSERT_TRUE(folder.made());
    const fs::path& dir = folder.path();

    // Busy for a fixed time, whatever the machine's speed, nearly all of it
    // in hotMix.
    std::ofstream(dir / "hot.js") << "function hotMix(n) {\n"
                                     "  let x = 0;\n"
                                     "  for (let i = 0; i < n; ++i) x = (x * 31 + i) % 1000003;\n"
                                     "  return x;\n"
                                     "}\n"
                                     "function coldSetup() {\n"
                                     "  let s = '';\n"
                                     "  for (let i = 0; i < 1000; ++i) s += i;\n"
                                     "  return s.length;\n"
                                     "}\n"
                                     "let r = coldSetup();\n"
                                     "const start = Date.now();\n"
                                     "while (Date.now() - start < 400) r += hotMix(20000);\n"
                                     "Print('done ', r > 0);\n";
    ChildProcess qfjs;
    // The runner runs in the temporary folder, so the relative paths run.cpuprofile and hot.js
    // resolve there.
    ASSERT_TRUE(qfjs.Start({QFJS_RUNNER_PATH, "--cpu-prof", "run.cpuprofile", "hot.js"}, dir));
    ASSERT_EQ(qfjs.Wait(kPatience), 0) << qfjs.Text(ChildProcess::kErr);
    EXPECT_EQ(qfjs.Text(ChildProcess::kOut), "done true\n");

    std::ifstream in(dir / "run.cpuprofile");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value profile;
    // picojson::parse returns an empty error string on success.
    ASSERT_TRUE(picojson::parse(profile, text.str()).empty()) << "not JSON";

    // The Profiler.Profile shape: nodes by id with their children, samples
    // naming nodes, one time delta per sample.
    const picojson::array& nodes = profile.get("nodes").get<picojson::array>();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].get("callFrame").get("functionName").to_str(), "(root)");
    std::map<std::int64_t, const picojson::value*> byId;
    for (const picojson::value& node : nodes) {
        // emplace reports false when an id repeats.
        EXPECT_TRUE(byId.emplace(IntOf(node.get("id")), &node).second) << "duplicate node id";
        for (const char* key : {"functionName", "scriptId", "url", "lineNumber", "columnNumber"}) {
            EXPECT_TRUE(node.get("callFrame").contains(key)) << key;
        }
    }
    std::set<std::int64_t> children;
    for (const picojson::value& node : nodes) {
        if (!node.contains("children")) continue;
        for (const picojson::value& child : node.get("children").get<picojson::array>()) {
            EXPECT_TRUE(byId.count(IntOf(child))) << "a child that is no node";
            EXPECT_TRUE(children.insert(IntOf(child)).second) << "a node with two parents";
        }
    }
    // Ids are distinct, every child is a node, and no child repeats. So n nodes with n-1 children
    // leave exactly one node without a parent. For example, 4 nodes need 3 children.
    EXPECT_EQ(children.size() + 1, nodes.size()) << "every node but the root is somebody's child";

    const picojson::array& samples = profile.get("samples").get<picojson::array>();
    const picojson::array& deltas = profile.get("timeDeltas").get<picojson::array>();
    ASSERT_EQ(samples.size(), deltas.size());
    // The sample count must exceed 100 over the 400 ms busy loop.
    ASSERT_GT(samples.size(), 100u) << "too few samples for 400 ms";
    const std::int64_t startTime = IntOf(profile.get("startTime"));
    const std::int64_t endTime = IntOf(profile.get("endTime"));
    // The times are in microseconds, so 400 ms is 400000.
    EXPECT_GE(endTime - startTime, 400000) << "the profile spans the run (microseconds)";

    // Self time as DevTools counts it: each sample until the next one.
    std::map<std::string, std::int64_t> selfTime;
    std::int64_t elapsed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(byId.count(IntOf(samples[i]))) << "a sample of no node";
        EXPECT_GE(IntOf(deltas[i]), 0);
        elapsed += IntOf(deltas[i]);
        // Delta i+1 is the time from sample i to sample i+1, so it is charged to sample i, and the
        // last sample gets nothing. For example, samples [A,B,A] with deltas [5,10,7] give A 10
        // and B 7.
        if (i + 1 < samples.size()) {
            const picojson::value& frame = byId[IntOf(samples[i])]->get("callFrame");
            selfTime[frame.get("functionName").to_str()] += IntOf(deltas[i + 1]);
        }
    }
    // The deltas sum from startTime, so they cannot run past the span.
    EXPECT_LE(elapsed, endTime - startTime);
    std::string hottest;
    for (const auto& [name, time] : selfTime) {
        // On a tie the name that sorts first stays, because the map is visited in key order.
        if (hottest.empty() || time > selfTime[hottest]) hottest = name;
    }
    EXPECT_EQ(hottest, "hotMix");
    // hotMix must hold more than half of the span, not merely the largest share.
    EXPECT_GT(selfTime["hotMix"], (endTime - startTime) / 2);

    // The function is named by its script's URL and line, as DevTools links it.
    for (const picojson::value& node : nodes) {
        const picojson::value& frame = node.get("callFrame");
        if (frame.get("functionName").to_str() != "hotMix") continue;
        // canonical resolves symlinks in the temporary path, as the runner's URL does. lineNumber
        // is 0-based, and hotMix starts on the script's first line.
        EXPECT_EQ(frame.get("url").to_str(), "file://" + fs::canonical(dir / "hot.js").string());
        EXPECT_EQ(IntOf(frame.get("lineNumber")), 0);
    }
}

}  // namespace
