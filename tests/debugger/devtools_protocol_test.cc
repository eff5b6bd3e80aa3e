// The DevTools protocol for one execution, through the exported functions:
// discovery over HTTP, a session over WebSocket (breakpoints by URL, scopes,
// evaluation, console events, pausing a running script), the wait for a
// debugger, the host's termination while waiting or paused, the request
// keys' statuses, and executions without the keys.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "tests/debugger/protocol_client.h"
#include "tests/support/script_harness.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using inspector_test::HttpGet;
using inspector_test::kPatience;
using inspector_test::ParseWebSocketUrl;
using inspector_test::ProtocolClient;
using picojson::object;
using picojson::value;
using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;

// The acceptance bound for a terminated run to return.
constexpr std::chrono::seconds kTerminateBound{1};

// A host that also learns where the debugger listens.
struct DebugHost : Recorder {
    static void Ready(const void* hostData, const char* url) {
        auto* self = static_cast<DebugHost*>(static_cast<Recorder*>(const_cast<void*>(hostData)));
        std::lock_guard<std::mutex> lock(self->mutex);
        self->url = url;
        ++self->readyCalls;
        self->changed.notify_all();
    }

    std::string WaitForUrl() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kPatience, [this] { return !url.empty(); });
        return url;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string url;
    int readyCalls = 0;
};

// The file URL the debugger names a script by (the temporary folders hold
// no characters that need encoding).
std::string FileUrl(const fs::path& path) {
    return "file://" + path.string();
}

bool PortIsFree(const std::string& port) {
    namespace net = boost::asio;
    net::io_context io;
    net::ip::tcp::acceptor acceptor(io);
    boost::system::error_code error;
    acceptor.open(net::ip::tcp::v4(), error);
    // As any server binds, the debugger's next run included.
    acceptor.set_option(net::socket_base::reuse_address(true), error);
    acceptor.bind({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))}, error);
    return !error;
}

int IntOf(const value& v) {
    return v.is<double>() ? static_cast<int>(v.get<double>()) : -1;
}

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.made()); }
    void TearDown() override {
        if (running_.valid()) {
            // A failed test must not leave a run waiting for a debugger.
            QFJS_Terminate(context_.handle());
            running_.wait_for(kPatience);
        }
    }

    // Starts `script` (written to `name` in the test's folder) on another
    // thread with the request's "Inspector" set to `inspector`; returns the
    // WebSocket address the host was told.
    std::string Start(const std::string& name, const std::string& script, object inspector) {
        scriptPath_ = dir_ / name;
        std::ofstream(scriptPath_) << script;
        Request request(&host_);
        request.Set("ScriptFile", value(scriptPath_.string()));
        request.Set("Inspector", value(std::move(inspector)));
        request.SetPointer("InspectorReady", reinterpret_cast<const void*>(&DebugHost::Ready));
        if (hostConsole_) request.SetPointer("ConsoleProc", reinterpret_cast<const void*>(&Recorder::Console));
        const std::string text = request.Text();
        running_ = std::async(std::launch::async, [this, script, text] { return context_.Run(script, text); });
        return host_.WaitForUrl();
    }

    Outcome Finish() {
        EXPECT_EQ(running_.wait_for(kPatience), std::future_status::ready) << "the run did not end";
        return running_.get();
    }

    // Terminates the run and returns its outcome; fails when the call took
    // longer than the acceptance bound to return.
    Outcome TerminateWithinBound() {
        const auto start = std::chrono::steady_clock::now();
        QFJS_Terminate(context_.handle());
        const bool returned = running_.wait_for(kTerminateBound) == std::future_status::ready;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(returned) << "QFJS_FilterExecute did not return within 1 s of QFJS_Terminate";
        std::printf("[ measured ] QFJS_FilterExecute returned %lld ms after QFJS_Terminate\n",
                    static_cast<long long>(took.count()));
        return Finish();
    }

    static object Inspector(bool pause) {
        object inspector;
        inspector["Port"] = value(0.0);
        inspector["Break"] = value(pause);
        return inspector;
    }

    qfjs_test::TempFolder folder_{"qfjs-inspector"};
    const fs::path& dir_ = folder_.path();
    // Connects `client` to the run's address and turns on the runtime and
    // debugger domains, as every debugger does first.
    static void Attach(ProtocolClient& client, const std::string& url) {
        std::string error;
        ASSERT_TRUE(client.Connect(url, &error)) << error;
        ASSERT_TRUE(client.Call("Runtime.enable").contains("result"));
        ASSERT_TRUE(client.Call("Debugger.enable").contains("result"));
    }
    // Sets a breakpoint by `file`'s URL at 0-based `line`, as a debugger
    // restores the breakpoints of an earlier session; the breakpoint's id,
    // empty when the debugger refused it.
    static std::string SetBreakpoint(ProtocolClient& client, const fs::path& file, int line) {
        object breakpoint;
        breakpoint["url"] = value(FileUrl(file));
        breakpoint["lineNumber"] = value(static_cast<double>(line));
        const value set = client.Call("Debugger.setBreakpointByUrl", breakpoint);
        if (!set.contains("result")) return {};
        return set.get("result").get("breakpointId").to_str();
    }
    // Lets a run that waits for a debugger start, and passes the pause
    // before its first statement.
    static void RunPastTheStart(ProtocolClient& client) {
        ASSERT_TRUE(client.Call("Runtime.runIfWaitingForDebugger").contains("result"));
        ASSERT_EQ(client.WaitFor("Debugger.paused").get("reason").to_str(), "Break on start");
        ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));
    }

    fs::path scriptPath_;
    bool hostConsole_ = false;  // the host also takes the console's texts
    DebugHost host_;
    ScriptContext context_;
    std::future<Outcome> running_;
};

const char kShadeScript[] =
    "function shade(value) {\n"                          // 1
    "  const doubled = value * 2;\n"                     // 2
    "  console.log('shade', doubled, 'gr\xC3\xBCn');\n"  // 3 (a breakpoint here)
    "  return doubled + 1;\n"                            // 4
    "}\n"                                                // 5
    "let total = 0;\n"                                   // 6
    "for (let i = 1; i <= 3; ++i) total += shade(i);\n"  // 7
    "Print('total ', total);\n";                         // 8

TEST_F(InspectorTest, BreakpointScopeEvaluationAndConsoleOverTheProtocol) {
    const std::string url = Start("shade.js", kShadeScript, Inspector(true));
    ASSERT_FALSE(url.empty());
    ProtocolClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(url, &error)) << error;

    ASSERT_TRUE(client.Call("Runtime.enable").contains("result"));
    const value created = client.WaitFor("Runtime.executionContextCreated");
    EXPECT_EQ(created.get("context").get("name").to_str(), scriptPath_.string());
    ASSERT_TRUE(client.Call("Debugger.enable").contains("result"));
    const std::string breakpointId = SetBreakpoint(client, scriptPath_, 2);  // 0-based: line 3
    ASSERT_FALSE(breakpointId.empty());
    ASSERT_TRUE(client.Call("Runtime.runIfWaitingForDebugger").contains("result"));

    // The run waits before its first statement (line 6) for the debugger.
    const value parsed = client.WaitFor("Debugger.scriptParsed",
                                        [&](const value& p) { return p.get("url").to_str() == FileUrl(scriptPath_); });
    ASSERT_TRUE(parsed.is<object>()) << "the main script was not reported under its file's URL";
    const std::string scriptId = parsed.get("scriptId").to_str();
    value paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    EXPECT_EQ(paused.get("reason").to_str(), "Break on start");
    EXPECT_EQ(IntOf(paused.get("callFrames").get(0).get("location").get("lineNumber")), 5);
    EXPECT_TRUE(host_.messages.empty());

    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));
    paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    const value& frame = paused.get("callFrames").get(0);
    EXPECT_EQ(paused.get("hitBreakpoints").get(0).to_str(), breakpointId);
    EXPECT_EQ(frame.get("functionName").to_str(), "shade");
    EXPECT_EQ(frame.get("location").get("scriptId").to_str(), scriptId);
    EXPECT_EQ(IntOf(frame.get("location").get("lineNumber")), 2);

    // The function's scope holds its argument and its constant.
    const value& scope = frame.get("scopeChain").get(0);
    ASSERT_EQ(scope.get("type").to_str(), "local");
    object properties;
    properties["objectId"] = scope.get("object").get("objectId");
    properties["ownProperties"] = value(true);
    const value locals = client.Call("Runtime.getProperties", properties).get("result").get("result");
    ASSERT_TRUE(locals.is<picojson::array>()) << locals.serialize();
    std::map<std::string, int> variables;
    for (const value& local : locals.get<picojson::array>()) {
        variables[local.get("name").to_str()] = IntOf(local.get("value").get("value"));
    }
    EXPECT_EQ(variables["value"], 1);
    EXPECT_EQ(variables["doubled"], 2);

    // An expression evaluated on the paused frame sees the same variables.
    object evaluate;
    evaluate["callFrameId"] = frame.get("callFrameId");
    evaluate["expression"] = value("doubled * 10 + value");
    const value evaluated = client.Call("Debugger.evaluateOnCallFrame", evaluate);
    EXPECT_EQ(IntOf(evaluated.get("result").get("result").get("value")), 21) << evaluated.serialize();

    // Without the breakpoint the run goes to its end; each console call is
    // an event with its values and where it was made.
    object remove;
    remove["breakpointId"] = value(breakpointId);
    ASSERT_TRUE(client.Call("Debugger.removeBreakpoint", remove).contains("result"));
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));
    for (int expected : {2, 4, 6}) {
        const value console = client.WaitFor("Runtime.consoleAPICalled");
        ASSERT_TRUE(console.is<object>()) << "no console event for doubled = " << expected;
        EXPECT_EQ(console.get("type").to_str(), "log");
        const value& args = console.get("args");
        EXPECT_EQ(args.get(0).get("value").to_str(), "shade");
        EXPECT_EQ(IntOf(args.get(1).get("value")), expected);
        EXPECT_EQ(args.get(2).get("value").to_str(), "gr\xC3\xBCn");
        EXPECT_EQ(IntOf(console.get("stackTrace").get("callFrames").get(0).get("lineNumber")), 2);
        EXPECT_EQ(console.get("stackTrace").get("callFrames").get(0).get("url").to_str(), FileUrl(scriptPath_));
    }

    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(host_.messages, std::vector<std::string>{"total 15"});
    // The debugger hears that the execution ended, then the server closes.
    EXPECT_TRUE(client.WaitFor("Runtime.executionContextDestroyed").is<object>());
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(PortIsFree(ParseWebSocketUrl(url).port));
}

TEST_F(InspectorTest, ModulesAreDebuggedUnderTheirFilesAndTheConsoleReachesHostAndDebugger) {
    // A module in a folder of its own, loaded with require.
    fs::create_directories(dir_ / "lib");
    const fs::path module = dir_ / "lib" / "levels.js";
    std::ofstream(module) << "function lift(level) {\n"             // 1
                             "  const lifted = level + 40;\n"       // 2
                             "  console.warn('lifted', lifted);\n"  // 3 (a breakpoint here)
                             "  return lifted;\n"                   // 4
                             "}\n"                                  // 5
                             "module.exports = { lift: lift };\n";  // 6
    hostConsole_ = true;
    const std::string url = Start("main.js",
                                  "const levels = require('./lib/levels.js');\n"
                                  "console.log('start', 1);\n"
                                  "Print('lifted ', levels.lift(10));\n",
                                  Inspector(true));
    ProtocolClient client;
    ASSERT_NO_FATAL_FAILURE(Attach(client, url));
    // Set by the module's URL before the module is loaded, as a debugger
    // restores the breakpoints of an earlier session.
    const std::string breakpointId = SetBreakpoint(client, module, 2);
    ASSERT_FALSE(breakpointId.empty());
    ASSERT_NO_FATAL_FAILURE(RunPastTheStart(client));

    const value parsed = client.WaitFor("Debugger.scriptParsed",
                                        [&](const value& p) { return p.get("url").to_str() == FileUrl(module); });
    ASSERT_TRUE(parsed.is<object>()) << "the module was not reported under its file's URL";
    const value paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    EXPECT_EQ(paused.get("hitBreakpoints").get(0).to_str(), breakpointId);
    const value& frame = paused.get("callFrames").get(0);
    EXPECT_EQ(frame.get("functionName").to_str(), "lift");
    // The frame names its script by id: the module's.
    EXPECT_EQ(frame.get("location").get("scriptId").to_str(), parsed.get("scriptId").to_str());
    EXPECT_EQ(IntOf(frame.get("location").get("lineNumber")), 2);
    object evaluate;
    evaluate["callFrameId"] = frame.get("callFrameId");
    evaluate["expression"] = value("lifted");
    EXPECT_EQ(IntOf(client.Call("Debugger.evaluateOnCallFrame", evaluate).get("result").get("result").get("value")),
              50);
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));

    // Each console call is one event for the debugger, with its values and
    // the file and line of the call, and one text for the host.
    const struct {
        const char* type;
        const char* text;
        int number;
        fs::path file;
        int line;
    } calls[] = {{"log", "start", 1, scriptPath_, 1}, {"warning", "lifted", 50, module, 2}};
    for (const auto& call : calls) {
        const value console = client.WaitFor("Runtime.consoleAPICalled");
        ASSERT_TRUE(console.is<object>()) << "no console event for " << call.text;
        EXPECT_EQ(console.get("type").to_str(), call.type);
        EXPECT_EQ(console.get("args").get(0).get("value").to_str(), call.text);
        EXPECT_EQ(IntOf(console.get("args").get(1).get("value")), call.number);
        const value& top = console.get("stackTrace").get("callFrames").get(0);
        EXPECT_EQ(top.get("url").to_str(), FileUrl(call.file));
        EXPECT_EQ(IntOf(top.get("lineNumber")), call.line);
    }

    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(host_.messages, std::vector<std::string>{"lifted 50"});
    EXPECT_EQ(host_.console, (std::vector<std::pair<int, std::string>>{{1, "start 1"}, {2, "lifted 50"}}));
}

TEST_F(InspectorTest, DebuggerAttachesToARunningScriptAndPausesIt) {
    // Without "Break" the script runs at once; the debugger's messages reach
    // it between its steps.
    const std::string url = Start("spin.js",
                                  "var released = false;\n"
                                  "var rounds = 0;\n"
                                  "Print('started');\n"
                                  "while (!released) { rounds++; }\n"
                                  "Print('released');\n",
                                  Inspector(false));
    ProtocolClient client;
    ASSERT_NO_FATAL_FAILURE(Attach(client, url));
    ASSERT_TRUE(client.Call("Debugger.pause").contains("result"));
    const value paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    EXPECT_EQ(IntOf(paused.get("callFrames").get(0).get("location").get("lineNumber")), 3);

    object evaluate;
    evaluate["callFrameId"] = paused.get("callFrames").get(0).get("callFrameId");
    evaluate["expression"] = value("released = rounds > 0");
    EXPECT_TRUE(client.Call("Debugger.evaluateOnCallFrame", evaluate)
                    .get("result")
                    .get("result")
                    .get("value")
                    .evaluate_as_boolean());
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));

    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(host_.messages, (std::vector<std::string>{"started", "released"}));
}

TEST_F(InspectorTest, AnExpressionTheDebuggerEvaluatesMayHitABreakpoint) {
    // The script runs until the debugger calls probe; the breakpoint in it
    // pauses the script inside the evaluation. The debugger then resumes, or
    // leaves while it is paused there, and either way the run ends.
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "the debugger leaves" : "the debugger resumes");
        host_.url.clear();
        host_.messages.clear();
        const std::string url = Start("probe.js",
                                      "var probed = false;\n"
                                      "function probe(v) {\n"
                                      "  probed = true;\n"  // line 3: the breakpoint
                                      "  return v * 2 + 1;\n"
                                      "}\n"
                                      "Print('started');\n"
                                      "while (!probed) {}\n"
                                      "Print('probed');\n",
                                      Inspector(false));
        auto client = std::make_unique<ProtocolClient>();
        std::string error;
        ASSERT_TRUE(client->Connect(url, &error)) << error;
        ASSERT_TRUE(client->Call("Debugger.enable").contains("result"));
        ASSERT_FALSE(SetBreakpoint(*client, scriptPath_, 2).empty());
        object expression;
        expression["expression"] = value("probe(5)");
        const int evaluation = client->Send("Runtime.evaluate", expression);
        ASSERT_NE(evaluation, 0);

        const value paused = client->WaitFor("Debugger.paused");
        ASSERT_TRUE(paused.is<object>());
        EXPECT_EQ(paused.get("callFrames").get(0).get("functionName").to_str(), "probe");
        if (leave) {
            client.reset();
        } else {
            object evaluate;
            evaluate["callFrameId"] = paused.get("callFrames").get(0).get("callFrameId");
            evaluate["expression"] = value("v");
            EXPECT_EQ(
                IntOf(client->Call("Debugger.evaluateOnCallFrame", evaluate).get("result").get("result").get("value")),
                5);
            ASSERT_TRUE(client->Call("Debugger.resume").contains("result"));
            EXPECT_EQ(IntOf(client->WaitForAnswer(evaluation).get("result").get("result").get("value")), 11);
        }

        const Outcome outcome = Finish();
        EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
        EXPECT_EQ(host_.messages, (std::vector<std::string>{"started", "probed"}));
    }
}

TEST_F(InspectorTest, UncaughtExceptionsPauseAndShowInTheConsole) {
    const std::string url = Start("throws.js",
                                  "function fail(x) {\n"
                                  "  throw new Error('bad pixel ' + x);\n"  // line 2
                                  "}\n"
                                  "try { fail(1); } catch (e) { Print('caught ', e.message); }\n"
                                  "fail(7);\n",
                                  Inspector(true));
    ProtocolClient client;
    ASSERT_NO_FATAL_FAILURE(Attach(client, url));
    object state;
    state["state"] = value("uncaught");
    ASSERT_TRUE(client.Call("Debugger.setPauseOnExceptions", state).contains("result"));
    ASSERT_NO_FATAL_FAILURE(RunPastTheStart(client));

    // The exception the script catches itself goes by; the one nothing
    // catches stops the run where it is thrown.
    const value paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    EXPECT_EQ(paused.get("reason").to_str(), "exception");
    EXPECT_NE(paused.get("data").get("description").to_str().find("bad pixel 7"), std::string::npos);
    EXPECT_EQ(IntOf(paused.get("callFrames").get(0).get("location").get("lineNumber")), 1);
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));

    const value thrown = client.WaitFor("Runtime.exceptionThrown");
    ASSERT_TRUE(thrown.is<object>());
    const value& details = thrown.get("exceptionDetails");
    EXPECT_NE(details.get("exception").get("description").to_str().find("bad pixel 7"), std::string::npos);
    EXPECT_EQ(IntOf(details.get("lineNumber")), 1);

    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.scriptResult(), 1103);
    EXPECT_EQ(outcome.errorMessage().rfind("Exception in script\nUncaught Error: bad pixel 7", 0), 0u)
        << outcome.errorMessage();
    EXPECT_EQ(host_.messages, std::vector<std::string>{"caught bad pixel 1"});
}

TEST_F(InspectorTest, DiscoveryListsTheExecutionAndAnswersOnlyLocalNames) {
    const std::string url = Start("list.js", "Print('ran');", Inspector(true));
    const auto server = ParseWebSocketUrl(url);
    const std::string id = server.path.substr(1);
    EXPECT_EQ(id.size(), 36u) << "the session id is a random UUID";

    const auto list = HttpGet(server, "/json/list");
    ASSERT_EQ(list.status, 200);
    value targets;
    ASSERT_TRUE(picojson::parse(targets, list.body).empty()) << list.body;
    ASSERT_TRUE(targets.is<picojson::array>());
    ASSERT_EQ(targets.get<picojson::array>().size(), 1u);
    const value& target = targets.get(0);
    EXPECT_EQ(target.get("id").to_str(), id);
    EXPECT_EQ(target.get("webSocketDebuggerUrl").to_str(), url);
    EXPECT_EQ(target.get("url").to_str(), FileUrl(scriptPath_));
    EXPECT_EQ(target.get("title").to_str(), "list.js");
    EXPECT_EQ(target.get("type").to_str(), "node");
    EXPECT_NE(target.get("devtoolsFrontendUrl").to_str().find("ws=" + server.host + ":" + server.port + "/" + id),
              std::string::npos);
    EXPECT_EQ(HttpGet(server, "/json").body, list.body);

    // Addressed as localhost, the list names that address.
    value local;
    ASSERT_TRUE(picojson::parse(local, HttpGet(server, "/json/list", "localhost:" + server.port).body).empty());
    EXPECT_EQ(local.get(0).get("webSocketDebuggerUrl").to_str(), "ws://localhost:" + server.port + "/" + id);

    value version;
    ASSERT_TRUE(picojson::parse(version, HttpGet(server, "/json/version").body).empty());
    EXPECT_TRUE(version.get("Protocol-Version").is<std::string>());
    EXPECT_EQ(HttpGet(server, "/json/protocol-nonsense").status, 404);
    // A page that reached the port through a host name of its own (DNS
    // rebinding) is refused.
    EXPECT_EQ(HttpGet(server, "/json/list", "attacker.example:" + server.port).status, 403);

    // A WebSocket at any other path is no session.
    ProtocolClient stranger;
    std::string error;
    EXPECT_FALSE(stranger.Connect("ws://" + server.host + ":" + server.port + "/not-the-id", &error));

    const Outcome outcome = TerminateWithinBound();
    EXPECT_EQ(outcome.scriptResult(), -1);
    EXPECT_TRUE(host_.messages.empty());
}

TEST_F(InspectorTest, TerminateEndsTheWaitForADebuggerAndFreesThePort) {
    const std::string url = Start("wait.js", "Print('ran');", Inspector(true));
    ASSERT_FALSE(url.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Outcome outcome = TerminateWithinBound();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.scriptResult(), -1);
    EXPECT_TRUE(host_.messages.empty()) << "the script ran";
    EXPECT_TRUE(PortIsFree(ParseWebSocketUrl(url).port));

    // The context runs its next execution as usual.
    const Outcome next = context_.Run("Print('next');", Request(&host_));
    EXPECT_EQ(next.scriptResult(), 0);
    EXPECT_EQ(host_.messages, std::vector<std::string>{"next"});
}

TEST_F(InspectorTest, TerminateEndsAPausedRunAndFreesThePort) {
    const std::string url = Start("paused.js",
                                  "function step(i) {\n"
                                  "  return i + 1;\n"  // line 2: the breakpoint
                                  "}\n"
                                  "for (let i = 0; i < 10; ++i) { step(i); Print('step ', i); }\n",
                                  Inspector(true));
    ProtocolClient client;
    ASSERT_NO_FATAL_FAILURE(Attach(client, url));
    ASSERT_FALSE(SetBreakpoint(client, scriptPath_, 1).empty());
    ASSERT_TRUE(client.Call("Runtime.runIfWaitingForDebugger").contains("result"));
    ASSERT_TRUE(client.WaitFor("Debugger.paused").is<object>());  // on start
    ASSERT_TRUE(client.Call("Debugger.resume").contains("result"));
    const value paused = client.WaitFor("Debugger.paused");
    ASSERT_TRUE(paused.is<object>());
    ASSERT_EQ(IntOf(paused.get("callFrames").get(0).get("location").get("lineNumber")), 1);

    const Outcome outcome = TerminateWithinBound();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.scriptResult(), -1);
    EXPECT_TRUE(host_.messages.empty()) << "the script went on after the breakpoint";
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(PortIsFree(ParseWebSocketUrl(url).port));
}

TEST_F(InspectorTest, AnExecutionWithoutTheKeysIsNotDebugged) {
    // A debugged execution compiles the script under its file's name ...
    const char kStack[] = "Print(new Error('x').stack.split('\\n')[1]);";
    const std::string url = Start("named.js", kStack, Inspector(false));
    EXPECT_EQ(Finish().scriptResult(), 0);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].find(scriptPath_.string()), std::string::npos) << host_.messages[0];

    // ... the next request without the keys gets no debugger (the port is
    // free, the host is not told of one) and the script as always.
    Request plain(&host_);
    plain.Set("ScriptFile", value(scriptPath_.string()));
    const Outcome outcome = context_.Run(kStack, plain);
    EXPECT_EQ(outcome.scriptResult(), 0);
    EXPECT_EQ(host_.readyCalls, 1);
    EXPECT_TRUE(PortIsFree(ParseWebSocketUrl(url).port));
    ASSERT_EQ(host_.messages.size(), 2u);
    Recorder fresh;
    qfjs_test::RunScript(kStack, &fresh);
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_EQ(host_.messages[1], fresh.messages[0]);
    EXPECT_EQ(host_.messages[1].find(scriptPath_.string()), std::string::npos);
}

TEST(InspectorRequestTest, MalformedKeysAreRefusedBeforeTheScriptRuns) {
    // A port another socket listens on.
    namespace net = boost::asio;
    net::io_context io;
    net::ip::tcp::acceptor taken(io, {net::ip::make_address("127.0.0.1"), 0});
    const double takenPort = taken.local_endpoint().port();

    struct Case {
        const char* what;
        const char* key;
        value setting;
        int status;
    };
    auto inspector = [](const char* member, value setting) {
        object options;
        options["Port"] = value(0.0);
        options[member] = std::move(setting);
        return value(options);
    };
    const Case cases[] = {
        {"a port beyond 65535", "Inspector", inspector("Port", value(70000.0)), 181},
        {"a negative port", "Inspector", inspector("Port", value(-1.0)), 181},
        {"a fractional port", "Inspector", inspector("Port", value(9229.5)), 181},
        {"a port given as text", "Inspector", inspector("Port", value("9229")), 181},
        {"an empty host", "Inspector", inspector("Host", value("")), 181},
        {"a host that is no text", "Inspector", inspector("Host", value(127.0)), 181},
        {"Break that is no boolean", "Inspector", inspector("Break", value("yes")), 181},
        {"a port in use", "Inspector", inspector("Port", value(takenPort)), 182},
        {"a host that does not resolve", "Inspector", inspector("Host", value("no-such-host.invalid")), 182},
        {"InspectorReady that is no pointer", "InspectorReady", value("abc"), 183},
        {"an empty profile path", "CpuProfile", value(""), 184},
        {"a profile in a missing folder", "CpuProfile", value("/no-such-folder/run.cpuprofile"), 184},
        {"a profile onto a device", "CpuProfile", value("/dev/null"), 184},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Request request(&recorder);
        request.Set(c.key, c.setting);
        ScriptContext context;
        const Outcome outcome = context.Run("Print('ran');", request);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_TRUE(outcome.text.empty()) << c.what;
        EXPECT_TRUE(recorder.messages.empty()) << c.what << ": the script ran";
    }

    // Keys of another type are absent, as every optional key is.
    Recorder recorder;
    Request request(&recorder);
    request.Set("Inspector", value(9229.0)).Set("InspectorReady", value(5.0)).Set("CpuProfile", value(true));
    EXPECT_EQ(qfjs_test::ScriptContext().Run("Print('ran');", request).scriptResult(), 0);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"ran"});
}

}  // namespace
