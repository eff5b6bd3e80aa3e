// qfjs --inspect-brk: Node.js's own command-line debugger, `node inspect
// HOST:PORT`, attached and driven through its standard input as a user
// types (a breakpoint on a line of the filter, continue, read a variable
// there, step, continue to the end); Ctrl-C while qfjs waits for a debugger;
// a port that is taken.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "tests/debugger/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using inspector_test::ChildProcess;

// Generous: two programs start and talk on a loaded machine.
constexpr std::chrono::seconds kPatience{60};

// Each test gets a fresh temporary folder as the working directory of its child processes, and
// SetUp stops the test when the folder could not be made. dir_ is bound to folder_.path() during
// construction, so folder_ must stay declared before it, because members are initialized in
// declaration order.
class NodeInspectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.made()); }
    qfjs_test::TempFolder folder_{"qfjs-node-inspect"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(NodeInspectTest, BreakpointVariableStepAndContinueToTheEnd) {
    const std::string node = inspector_test::FindOnPath("node");
    // An empty result is taken to mean that node was not found, and the test stops here.
    ASSERT_FALSE(node.empty()) << "node (Node.js) is not on PATH: the test of `node inspect` needs it";

    std::ofstream(dir_ / "brighten.js") << "// raises every level by 40, within 0 to 255\n"  // 1
                                           "function brighten(level) {\n"                    // 2
                                           "  const raised = level + 40;\n"                  // 3
                                           "  const clipped = ByteClip(raised);\n"           // 4
                                           "  return clipped;\n"                             // 5
                                           "}\n"                                             // 6
                                           "let sum = 0;\n"                                  // 7
                                           "for (const level of [10, 100, 240]) sum += brighten(level);\n"
                                           "Print('sum ', sum);\n";

    ChildProcess qfjs;
    // Port 0 lets the system pick a free port. The address actually chosen is read back from
    // stderr below.
    ASSERT_TRUE(qfjs.Start({QFJS_RUNNER_PATH, "--inspect-brk=127.0.0.1:0", "--json", "brighten.js"}, dir_));
    // The two lines may arrive in pieces: the first is whole once the second
    // has begun, the second once it has reached its end (each wait goes on
    // from where the last one stopped).
    ASSERT_TRUE(qfjs.WaitFor(ChildProcess::kErr, "\nDevTools: ", kPatience)) << qfjs.Text(ChildProcess::kErr);
    std::smatch address;
    const std::string err = qfjs.Text(ChildProcess::kErr);
    // Group 1 captures host:port and group 2 captures the 36-character id. Both are reused to
    // check the devtools line and to attach node inspect.
    ASSERT_TRUE(std::regex_search(err, address,
                                  std::regex("Debugger listening on ws://(127\\.0\\.0\\.1:[0-9]+)/([-0-9a-f]{36})\n")))
        << err;
    // The devtools line must repeat exactly the address and id that were announced in the
    // listening line.
    EXPECT_TRUE(qfjs.WaitFor(ChildProcess::kErr,
                             "devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=" +
                                 address[1].str() + "/" + address[2].str() + "\n",
                             kPatience))
        << qfjs.Text(ChildProcess::kErr);

    ChildProcess debugger;
    ASSERT_TRUE(debugger.Start({node, "inspect", address[1].str()}, dir_));
    auto expect = [&](const std::string& text) { return debugger.WaitFor(ChildProcess::kOut, text, kPatience); };
    // The ASSERTs guard steps after which a failure would leave the debugger out of step with
    // qfjs, so later waits would only time out.
    ASSERT_TRUE(expect("Break on start in brighten.js:7"))
        << debugger.Text(ChildProcess::kOut) << debugger.Text(ChildProcess::kErr);

    debugger.WriteLine("setBreakpoint('brighten.js', 4)");
    ASSERT_TRUE(expect("> 4   const clipped = ByteClip(raised);")) << debugger.Text(ChildProcess::kOut);
    debugger.WriteLine("cont");
    ASSERT_TRUE(expect("break in brighten.js:4")) << debugger.Text(ChildProcess::kOut);
    // exec evaluates in the paused frame. On the first call level is 10, so raised is 10 + 40 =
    // 50.
    debugger.WriteLine("exec 'raised=' + raised");
    EXPECT_TRUE(expect("'raised=50'")) << debugger.Text(ChildProcess::kOut);
    debugger.WriteLine("next");
    ASSERT_TRUE(expect("break in brighten.js:5")) << debugger.Text(ChildProcess::kOut);
    debugger.WriteLine("exec 'clipped=' + clipped");
    EXPECT_TRUE(expect("'clipped=50'")) << debugger.Text(ChildProcess::kOut);
    // The breakpoint is cleared before cont so that the calls for 100 and 240 run without
    // stopping. If it were left set, qfjs would pause again and the Wait below would time out.
    debugger.WriteLine("clearBreakpoint('brighten.js', 4)");
    debugger.WriteLine("cont");

    // The filter runs to its end: 50 + 140 + 255.
    EXPECT_EQ(qfjs.Wait(kPatience), 0) << qfjs.Text(ChildProcess::kErr);
    // --json makes stdout carry the result object, where "ScriptResult":0 marks a run that
    // succeeded.
    const std::string out = qfjs.Text(ChildProcess::kOut);
    EXPECT_NE(out.find("sum 445\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"ScriptResult\":0"), std::string::npos) << out;
    // .exit leaves node inspect's prompt after the target has ended, and node inspect is expected
    // to exit with status 0.
    debugger.WriteLine(".exit");
    EXPECT_EQ(debugger.Wait(kPatience), 0) << debugger.Text(ChildProcess::kOut) << debugger.Text(ChildProcess::kErr);
}

// SIGINT sent while qfjs waits for a debugger must end it with status 130 (128 + 2) and print
// nothing on stdout. Because 'ran' is absent, the script never started.
TEST_F(NodeInspectTest, CtrlCEndsTheWaitForADebugger) {
    std::ofstream(dir_ / "wait.js") << "Print('ran');\n";
    ChildProcess qfjs;
    ASSERT_TRUE(qfjs.Start({QFJS_RUNNER_PATH, "--inspect-brk=127.0.0.1:0", "wait.js"}, dir_));
    // Waiting for the listening line makes the signal land during the wait for a debugger, not
    // during startup.
    ASSERT_TRUE(qfjs.WaitFor(ChildProcess::kErr, "Debugger listening on ws://", kPatience));
    qfjs.Signal(SIGINT);
    EXPECT_EQ(qfjs.Wait(kPatience), 130);
    EXPECT_EQ(qfjs.Text(ChildProcess::kOut), "");
    EXPECT_NE(qfjs.Text(ChildProcess::kErr).find("qfjs: interrupted\n"), std::string::npos);
}

// Holding a listener on a port makes it busy. qfjs asked to listen there must exit with status 2
// and exactly one explanatory line on stderr.
TEST_F(NodeInspectTest, APortInUseIsAUsageError) {
    namespace net = boost::asio;
    net::io_context io;
    // The acceptor opens, binds to port 0 and listens, so the system picks the port, and it stays
    // bound until the test's scope ends.
    net::ip::tcp::acceptor taken(io, {net::ip::make_address("127.0.0.1"), 0});
    const std::string port = std::to_string(taken.local_endpoint().port());
    std::ofstream(dir_ / "ok.js") << "Print('ran');\n";
    ChildProcess qfjs;
    ASSERT_TRUE(qfjs.Start({QFJS_RUNNER_PATH, "--inspect=127.0.0.1:" + port, "ok.js"}, dir_));
    EXPECT_EQ(qfjs.Wait(kPatience), 2);
    EXPECT_EQ(qfjs.Text(ChildProcess::kOut), "");
    EXPECT_EQ(qfjs.Text(ChildProcess::kErr),
              "qfjs: cannot listen for a debugger on 127.0.0.1:" + port + " (is the port in use?)\n");
}

}  // namespace
