// "Diagnostics": true adds "ErrorDetails" to a failed run's result JSON:
// where the error arose in the script or a module (1-based), the call chain
// and the kind of failure. Without the key the result JSON is unchanged.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"
#include "tests/tools/test_util.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;
using qfjs_test::TempDir;

// Each test gets its own temporary directory, recorder and script context, so files and script
// state do not carry over between tests. Run writes the script to main.js and names that file as
// ScriptFile, which is why every expected place starts with mainFile_.
class Diagnostics : public testing::Test {
protected:
    void SetUp() override { mainFile_ = dir_.File("main.js"); }

    // The script text is both written to main.js and handed to the context. The module test relies
    // on lib/ sitting beside that file for require('./lib/mod') to find it. Passing false leaves
    // "Diagnostics" out entirely, so the result can be compared with the documented one.
    Outcome Run(const std::string& script, bool diagnostics = true) {
        dir_.Write("main.js", script);
        Request request(&recorder_);
        request.Set("ScriptFile", picojson::value(mainFile_));
        if (diagnostics) request.Set("Diagnostics", picojson::value(true));
        return context_.Run(script, request);
    }

    // The returned reference points into outcome.json, so the Outcome must outlive every use of
    // it.
    static const picojson::value& Details(const Outcome& outcome) { return outcome.json.get("ErrorDetails"); }

    static std::string Where(const picojson::value& place) {
        return place.get("File").to_str() + ":" + place.get("Line").to_str() + ":" + place.get("Column").to_str();
    }

    // Each frame becomes Function@File:Line:Column followed by ';'. A top-level frame has an empty
    // function name, which gives text such as "@main.js:5:1;".
    static std::string Stack(const Outcome& outcome) {
        std::string text;
        for (const picojson::value& frame : Details(outcome).get("Stack").get<picojson::array>()) {
            text += frame.get("Function").to_str() + "@" + Where(frame) + ";";
        }
        return text;
    }

    TempDir dir_;
    std::string mainFile_;
    Recorder recorder_;
    ScriptContext context_;
};

TEST_F(Diagnostics, CompileErrorIsOneBased) {
    const Outcome outcome = Run("var a = 1;\nvar b = 2;\nvar c = ;\n");
    EXPECT_EQ(outcome.scriptResult(), 1102);
    EXPECT_EQ(Details(outcome).get("Kind").to_str(), "compile");
    EXPECT_EQ(Where(Details(outcome)), mainFile_ + ":3:9");
    // The documented message keeps its 0-based column.
    EXPECT_NE(outcome.errorMessage().find("Position: line 3, column 8 "), std::string::npos) << outcome.errorMessage();
}

TEST_F(Diagnostics, AnExceptionNamesWhereItWasThrownAndTheCallChain) {
    const Outcome outcome =
        Run("function inner() {\n  throw new Error('deep');\n}\nfunction outer() { inner(); }\nouter();\n");
    EXPECT_EQ(outcome.scriptResult(), 1103);
    EXPECT_EQ(Details(outcome).get("Kind").to_str(), "exception");
    EXPECT_EQ(Where(Details(outcome)), mainFile_ + ":2:3");
    EXPECT_EQ(Stack(outcome), "inner@" + mainFile_ + ":2:9;outer@" + mainFile_ + ":4:20;@" + mainFile_ + ":5:1;");
}

// Module places use the module's canonical path, so links in the temporary directory's path do not
// break the comparison. Column 8 of "  null.x;" is the x, and the anonymous function is reported
// as exports.run.
TEST_F(Diagnostics, ErrorsInsideModulesNameTheModule) {
    boost::filesystem::create_directories(dir_.path() / "lib");
    const std::string module = dir_.Write("lib/mod.js", "exports.run = function () {\n  null.x;\n};\n");
    const std::string real = boost::filesystem::canonical(module).string();
    const Outcome outcome = Run("var m = require('./lib/mod');\nm.run();\n");
    EXPECT_EQ(outcome.scriptResult(), 1103);
    EXPECT_EQ(Where(Details(outcome)), real + ":2:8");
    EXPECT_EQ(Stack(outcome), "exports.run@" + real + ":2:8;@" + mainFile_ + ":2:3;");

    // A syntax error in a required module is placed in that module: the ';' in "var broken = ;" is
    // at column 14.
    dir_.Write("lib/syntax.js", "var ok = 1;\nvar broken = ;\n");
    const Outcome syntax = Run("require('./lib/syntax');");
    EXPECT_EQ(Where(Details(syntax)), boost::filesystem::canonical(dir_.path() / "lib/syntax.js").string() + ":2:14");
}

// Every expected place lies in main.js, at the call that received the text, never at a line inside
// that text. The doubled backslashes keep the newlines inside JavaScript string literals, so the
// script's own lines stay as written. In the last case, column 37 is the "(" that calls the new
// function.
TEST_F(Diagnostics, TextsGivenToJsonParseOrEvalAreNotTheScript) {
    struct Case {
        const char* script;
        const char* where;
    } const cases[] = {
        {"var x = 1;\n  JSON.parse('{\\n\\n bad');\n", ":2:8"},
        {"var x = 1;\nvar y = eval('1 +\\n\\n+');\n", ":2:9"},
        {"\n\nfunction f() { return eval('\\n\\nnull.x'); }\nf();\n", ":3:23"},
        {"\nnew Function('a', '\\n\\nreturn a.b;')(null);\n", ":2:37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome outcome = Run(c.script);
        EXPECT_EQ(outcome.scriptResult(), 1103);
        EXPECT_EQ(Where(Details(outcome)), mainFile_ + c.where);
    }
}

// A thrown string is placed at the throw keyword. The rejection inside then() is placed at column
// 9, where "new RangeError" starts, not at the throw in column 3.
TEST_F(Diagnostics, ThrownValuesAndRejectedPromises) {
    Outcome outcome = Run("\n  throw 'plain string';\n");
    EXPECT_EQ(Where(Details(outcome)), mainFile_ + ":2:3");
    outcome = Run("\nPromise.resolve().then(function () {\n  throw new RangeError('later');\n});\n");
    EXPECT_EQ(outcome.scriptResult(), 1103);
    EXPECT_EQ(Where(Details(outcome)), mainFile_ + ":3:9");
}

// ErrorDetails appears, so each of these runs ends as a failed run, yet without a script error.
// The details therefore keep an empty File, zero Line and Column, and an empty Stack.
TEST_F(Diagnostics, ResultsWithoutAnErrorHaveAKindAndNoPlace) {
    for (const char* script : {"Result = 5;", "Result = -7;", "Quit(3);"}) {
        SCOPED_TRACE(script);
        const Outcome outcome = Run(script);
        EXPECT_EQ(Details(outcome).serialize(), R"({"Column":0,"File":"","Kind":"result","Line":0,"Stack":[]})");
    }
}

// The stopper calls QFJS_Terminate from another thread while Run is blocked in the endless loop.
// join comes before the checks, so the thread never outlives the context it holds by reference. A
// terminated run reports -1.
TEST_F(Diagnostics, TheHostsStopIsTerminated) {
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QFJS_Terminate(context_.handle());
    });
    const Outcome outcome = Run("for (;;) {}");
    stopper.join();
    EXPECT_EQ(outcome.scriptResult(), -1);
    EXPECT_EQ(Details(outcome).get("Kind").to_str(), "terminated");
}

// rfind with position 0 is a starts-with check. Keys sort by bytes, so ErrorDetails precedes
// ErrorMessage, and inside it the order is Column, File, Kind, Line, Stack. Column 1 is the throw,
// and the frame's Column 7 is "new".
TEST_F(Diagnostics, KeysAreInByteOrderBesideTheOthers) {
    const Outcome outcome = Run("throw new Error('x');");
    EXPECT_EQ(outcome.text.rfind(R"({"ErrorDetails":{"Column":1,"File":)", 0), 0u) << outcome.text;
    EXPECT_NE(outcome.text.find(R"(,"Kind":"exception","Line":1,"Stack":[{"Column":7,"File":)"), std::string::npos)
        << outcome.text;
    EXPECT_NE(outcome.text.find(R"(}]},"ErrorMessage":"Exception in script\nUncaught Error: x)"), std::string::npos)
        << outcome.text;
}

// A successful run gets no ErrorDetails even with the key set. The run without the key reports its
// place only in the message, 0-based.
TEST_F(Diagnostics, SuccessAndRequestsWithoutTheKeyGetTheDocumentedResult) {
    EXPECT_EQ(Run("SetVersion(7);").text, R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
    EXPECT_EQ(
        Run("throw new Error('x');", false).text,
        R"({"ErrorMessage":"Exception in script\nUncaught Error: x\nPosition: line 1, column 0 ","ScriptResult":1103})");
    // A key of another type than boolean counts as absent.
    Request request(&recorder_);
    request.Set("Diagnostics", picojson::value("yes"));
    // This request has no ScriptFile either. Result = 2 still fails with 1105, and the text
    // carries only the two usual keys.
    EXPECT_EQ(context_.Run("Result = 2;", request).text,
              R"({"ErrorMessage":"Script result code 2","ScriptResult":1105})");
}

}  // namespace
