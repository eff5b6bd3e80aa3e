// The globals the engine adds (console, require, Params) are ordinary
// properties: scripts that bring their own under the same names keep
// working, and enumerating the global object shows nothing new.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;

using qfjs_test::Printed;

// Print joins its arguments with no separator, so "truetruefalse" is writable, configurable and
// enumerable in that order. The count of 0 covers module and exports too: they must not be globals
// at all, and the last line checks that module, exports and __filename are undefined.
TEST(ExtensionGlobals, AreWritableConfigurableAndNotEnumerable) {
    EXPECT_EQ(Printed("['console', 'require', 'Params'].forEach(function (name) {"
                      "  var d = Object.getOwnPropertyDescriptor(globalThis, name);"
                      "  Print(name, ' ', d.writable, d.configurable, d.enumerable);"
                      "});"
                      "Print(Object.keys(globalThis).filter(function (k) {"
                      "  return k === 'console' || k === 'require' || k === 'Params' ||"
                      "         k === 'module' || k === 'exports'; }).length);"
                      "Print(typeof module, typeof exports, typeof __filename);"),
              (std::vector<std::string>{"console truetruefalse", "require truetruefalse", "Params truetruefalse", "0",
                                        "undefinedundefinedundefined"}));
}

// One case of the parameterized suite. The name generator below makes name the test's suffix, so
// each name must be unique and a valid identifier.
struct OwnDefinition {
    const char* name;
    const char* script;
    const char* printed;
};

// Scripts written before the extensions, each defining the name its own way.
const OwnDefinition kOwnDefinitions[] = {
    {"VarConsolePolyfill", "var console = { log: Print }; console.log('mine');", "mine"},
    {"AssignedConsole", "console = { log: function (t) { Print('[' + t + ']'); } }; console.log('x');", "[x]"},
    {"LetConsole", "let console = { log: Print }; console.log('lexical');", "lexical"},
    {"FunctionRequire", "function require(name) { return 'own ' + name; } Print(require('fs'));", "own fs"},
    {"VarRequire", "var require = function () { return 7; }; Print(require('x'));", "7"},
    {"ClassParams", "class Params { static get radius() { return 3; } } Print(Params.radius);", "3"},
    {"ConstParams", "const Params = [1, 2]; Print(Params.length);", "2"},
    {"DeletedConsole", "delete globalThis.console; Print(typeof console);", "undefined"},
    {"ModuleAndExportsAreFree", "var module = { exports: 1 }; var exports = 2; Print(module.exports + exports);", "3"},
};

class OwnDefinitions : public testing::TestWithParam<OwnDefinition> {};

// Each script must print exactly its one expected line. If the engine's own global won, or if let,
// const or class raised a redeclaration error, the output would change or be empty.
TEST_P(OwnDefinitions, KeepWorking) {
    EXPECT_EQ(Printed(GetParam().script), (std::vector<std::string>{GetParam().printed}));
}

INSTANTIATE_TEST_SUITE_P(Scripts, OwnDefinitions, testing::ValuesIn(kOwnDefinitions),
                         [](const testing::TestParamInfo<OwnDefinition>& c) { return c.param.name; });

// The first run overwrites console.log, nulls require and adds x to Params. The second run, on the
// same context and request, still sees two functions and no x, so these globals are set up again
// before every run.
TEST(ExtensionGlobals, EachExecutionStartsWithItsOwn) {
    // What one execution does to them does not reach the next one.
    Recorder recorder;
    qfjs_test::ScriptContext context;
    qfjs_test::Request request(&recorder);
    context.Run("console.log = 5; require = null; Params.x = 1;", request);
    Outcome outcome = context.Run("Print(typeof console.log, typeof require, 'x' in Params)", request);
    // A zero result shows the second run ended normally; on failure the error message is streamed
    // into the report.
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"functionfunctionfalse"}));
}

}  // namespace
