// require: CommonJS modules beside the script and in node_modules folders,
// resolved and cached as Node.js does, and clear errors for what is not
// supported. Each test lays out its files in a temporary folder and runs a
// main script whose "ScriptFile" is there.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"
#include "tests/tools/test_util.h"

namespace {

using namespace std::string_literals;
using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;
using qfjs_test::TempDir;

using Texts = std::vector<std::string>;

// Each test gets a fresh temporary folder, a recorder, and one context shared by all its runs.
// Members are destroyed in reverse order, so the context goes before the folder is removed.
class Modules : public testing::Test {
protected:
    // Parent folders are created first, so a nested name such as "lib/pkg/src/entry.js" can be
    // written in one call.
    void Write(const std::string& name, const std::string& text) {
        boost::filesystem::create_directories((dir_.path() / name).parent_path());
        dir_.Write(name, text);
    }

    // Runs `script` as the file main.js of the folder; what it printed.
    Texts Run(const std::string& script, Outcome* outcome = nullptr) {
        // The script is written to main.js and also passed as text. ScriptFile only tells the
        // engine where the main script lives, and that location is the base for relative requires.
        Write("main.js", script);
        // Clearing the messages makes each call return only what this run printed.
        recorder_.messages.clear();
        Request request(&recorder_);
        request.Set("ScriptFile", picojson::value(dir_.File("main.js")));
        Outcome result = context_.Run(script, request);
        // When the caller asks for the outcome it checks the result itself, so an expected
        // failure, such as an uncaught module error, is not reported here.
        if (outcome) {
            *outcome = result;
        } else {
            EXPECT_EQ(result.scriptResult(), 0) << result.errorMessage();
        }
        return recorder_.messages;
    }

    std::string Path(const std::string& name) const { return dir_.File(name); }

    TempDir dir_;
    Recorder recorder_;
    ScriptContext context_;
};

TEST_F(Modules, RelativeFilesFoldersAndJson) {
    Write("lib/a.js", "exports.name = 'a'; exports.b = require('./b').name;");
    Write("lib/b.js", "module.exports = { name: 'b' };");
    Write("lib/data.json", "{\"size\": 3}");
    Write("lib/folder/index.js", "module.exports = 'index';");
    Write("lib/pkg/package.json", "{\"main\": \"src/entry\"}");
    Write("lib/pkg/src/entry.js", "module.exports = 'entry';");
    Write("lib/plain.txt", "module.exports = 'any name is a script';");
    // './lib/a' finds a.js and './lib/data' finds data.json. A folder resolves to its index.js or
    // to the main named in package.json, with .js added. A file named with any other extension
    // still runs as a script. The absolute path is serialized as a JSON string literal so it
    // arrives quoted and escaped.
    EXPECT_EQ(Run("var a = require('./lib/a'); Print(a.name, a.b);"
                  "Print(require('./lib/data.json').size, require('./lib/data').size);"
                  "Print(require('./lib/folder'), require('./lib/pkg'), require('./lib/plain.txt'));"
                  "Print(require(" +
                  picojson::value(Path("lib/b.js")).serialize() + ").name);"),
              (Texts{"ab", "33", "indexentryany name is a script", "b"}));
}

TEST_F(Modules, TheWrapperGivesNodesModuleVariables) {
    Write("m/vars.js",
          "module.exports = [typeof exports, this === exports, __filename, __dirname, module.id,"
          " module.filename === __filename, typeof require, typeof module.require, require.resolve('./vars')];");
    // canonical resolves links in the temporary path, because __filename, __dirname, module.id and
    // require.resolve all report the real path.
    const std::string file = boost::filesystem::canonical(Path("m/vars.js")).string();
    const std::string folder = boost::filesystem::canonical(Path("m")).string();
    EXPECT_EQ(Run("Print(require('./m/vars').join('|'))"),
              (Texts{"object|true|" + file + "|" + folder + "|" + file + "|true|function|function|" + file}));
}

TEST_F(Modules, OneLoadPerExecutionAndCyclesSeePartialExports) {
    Write("count.js", "Print('loading'); module.exports = {};");
    Write("cycle_a.js", "exports.early = 1; var b = require('./cycle_b'); exports.late = 2; exports.seen = b.seen;");
    Write("cycle_b.js", "var a = require('./cycle_a'); exports.seen = JSON.stringify(a);");
    const std::string script =
        "Print(require('./count') === require('./count.js'));"
        "Print(require('./cycle_a').seen);";
    // Within one run, './count' and './count.js' are the same cached module, so "loading" prints
    // once. cycle_b receives cycle_a's exports as they stood when cycle_a called require: only
    // early, not late.
    EXPECT_EQ(Run(script), (Texts{"loading", "true", "{\"early\":1}"}));
    // A new execution loads its modules afresh.
    EXPECT_EQ(Run(script), (Texts{"loading", "true", "{\"early\":1}"}));
}

// Bare names are looked up in node_modules folders from the requiring file's folder upward, so
// sub/deeper/use.js reaches the root node_modules. A scoped name takes two segments before any
// subpath.
TEST_F(Modules, BareNamesComeFromNodeModulesUpTheTree) {
    Write("node_modules/plain/index.js", "module.exports = 'plain ' + require('helper');");
    Write("node_modules/helper/package.json", "{\"main\": \"./lib/helper.js\"}");
    Write("node_modules/helper/lib/helper.js", "module.exports = 'helper';");
    Write("node_modules/@scope/tool/package.json", "{\"main\": \"main.js\"}");
    Write("node_modules/@scope/tool/main.js", "module.exports = 'scoped';");
    Write("node_modules/@scope/tool/extra.js", "module.exports = 'deep file';");
    // A package's own node_modules comes first.
    Write("node_modules/outer/index.js", "module.exports = require('helper');");
    // outer gets this helper, not the root one, because its own node_modules is searched first.
    Write("node_modules/outer/node_modules/helper/index.js", "module.exports = 'nested helper';");
    Write("sub/deeper/use.js", "module.exports = require('plain');");
    EXPECT_EQ(Run("Print(require('./sub/deeper/use'), ' / ', require('@scope/tool'), ' / ',"
                  " require('@scope/tool/extra'), ' / ', require('outer'))"),
              (Texts{"plain helper / scoped / deep file / nested helper"}));
}

TEST_F(Modules, PackageExportsForRequire) {
    // When a package has exports, main is ignored.
    Write("node_modules/str/package.json", R"({"main": "wrong.js", "exports": "./right.js"})");
    Write("node_modules/str/right.js", "module.exports = 'string form';");
    Write("node_modules/cond/package.json",
          R"({"exports": {"import": "./esm.mjs", "require": {"types": "./x.d.ts", "default": "./cjs.js"}}})");
    Write("node_modules/cond/cjs.js", "module.exports = 'require condition';");
    Write("node_modules/dflt/package.json", R"({"exports": {"default": "./d.js"}})");
    Write("node_modules/dflt/d.js", "module.exports = 'default condition';");
    // "require" wins over "import" and nested condition objects are followed; "types" is not taken
    // and "default" is the fallback. Subpath keys and "*" patterns map to files, and a file the
    // exports leave out cannot be required even though it exists.
    Write("node_modules/sub/package.json",
          R"({"exports": {".": "./main.js", "./feature": {"require": "./f.js"}, "./parts/*": "./lib/*.js"}})");
    Write("node_modules/sub/main.js", "module.exports = 'dot';");
    Write("node_modules/sub/f.js", "module.exports = 'feature';");
    Write("node_modules/sub/lib/wheel.js", "module.exports = 'pattern';");
    Write("node_modules/sub/hidden.js", "module.exports = 'hidden';");
    EXPECT_EQ(Run("Print([require('str'), require('cond'), require('dflt'), require('sub'), require('sub/feature'),"
                  " require('sub/parts/wheel')].join(', '));"
                  "try { require('sub/hidden.js'); } catch (e) { Print(e.message.indexOf('not defined') >= 0); }"),
              (Texts{"string form, require condition, default condition, dot, feature, pattern", "true"}));
}

struct RefusedCase {
    const char* name;
    const char* file;  // written first when not empty
    const char* text;
    const char* request;
    const char* messagePart;
    // Printed through String, so an error with no code shows "undefined". Only the not-found cases
    // carry MODULE_NOT_FOUND.
    const char* code;  // the error's code property
};

// messagePart only needs to appear somewhere in the error's message.
const RefusedCase kRefused[] = {
    {"Missing", "", "", "./nothing", "Cannot find module './nothing'", "MODULE_NOT_FOUND"},
    {"MissingPackage", "", "", "no-such-package", "Cannot find module 'no-such-package'", "MODULE_NOT_FOUND"},
    // Cut at the NUL the name would be the existing main.js.
    {"NulInTheName", "", "", "./main.js\\0.txt", "Cannot find module './main.js", "MODULE_NOT_FOUND"},
    {"NodeBuiltin", "", "", "fs", "Node.js built-in module 'fs'", "undefined"},
    {"NodePrefix", "", "", "node:path", "Node.js built-in module 'node:path'", "undefined"},
    {"MjsFile", "esm.mjs", "export default 1;", "./esm.mjs", "is an ES module", "undefined"},
    {"ImportSyntax", "esm.js", "import x from './y';\nexport default x;", "./esm.js", "is an ES module", "undefined"},
    {"ExportSyntax", "esm.js", "export const x = 1;", "./esm.js", "is an ES module", "undefined"},
    {"TypeModulePackage", "node_modules/esmpkg/package.json", R"({"type": "module", "main": "index.js"})", "esmpkg",
     "is an ES module", "undefined"},
    {"BrokenPackageJson", "node_modules/broken/package.json", "{ not json", "broken", "Invalid package configuration",
     "undefined"},
    {"ExportsWithoutRequire", "node_modules/onlyimport/package.json", R"({"exports": {"import": "./a.mjs"}})",
     "onlyimport", "is not defined for require", "undefined"},
    {"JsonSyntax", "bad.json", "{\"a\": }", "./bad.json", "bad.json: ", "undefined"},
};

class RefusedModules : public Modules, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedModules, ThrowACatchableErrorThatSaysWhy) {
    const RefusedCase& c = GetParam();
    if (*c.file) Write(c.file, c.text);
    // Written for every case so that the type-module package's main exists; the other cases never
    // reach it.
    Write("node_modules/esmpkg/index.js", "export default 1;");
    // The catch prints three lines: whether it is an Error, its message and its code. A require
    // that loaded would print "loaded" instead and fail the size check.
    const Texts printed = Run(std::string("try { require('") + c.request +
                              "'); Print('loaded'); }"
                              "catch (e) { Print(e instanceof Error); Print(e.message); Print(String(e.code)); }");
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "true");
    EXPECT_NE(printed[1].find(c.messagePart), std::string::npos) << printed[1];
    EXPECT_EQ(printed[2], c.code);
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedModules, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& c) { return c.param.name; });

// A refusal of a built-in name applies only when no installed package has that name; an installed
// package is loaded.
TEST_F(Modules, AnInstalledPackageTakesTheNameOfABuiltin) {
    Write("node_modules/events/index.js", "module.exports = 'userland events';");
    EXPECT_EQ(Run("Print(require('events'))"), (Texts{"userland events"}));
}

TEST_F(Modules, FilesAreReadAsTheTextReaderReadsThem) {
    Write("bom.js", "\xEF\xBB\xBFmodule.exports = 'utf-8 with mark';");
    // The s suffix builds a std::string that keeps the embedded zero bytes; a plain literal would
    // stop at the first one.
    Write("utf16.js", "\xFF\xFEm\0o\0d\0u\0l\0e\0.\0e\0x\0p\0o\0r\0t\0s\0=\0'\0\xE9\0'\0"s);
    Write("hashbang.js", "#!/usr/bin/env node\nmodule.exports = 'after the hashbang';");
    // The mark and the hashbang line are dropped, and the second file is decoded to the same kind
    // of text, so the three exports print back to back.
    EXPECT_EQ(Run("Print(require('./bom'), require('./utf16'), require('./hashbang'))"),
              (Texts{"utf-8 with mark\xC3\xA9"
                     "after the hashbang"}));
}

TEST_F(Modules, AModuleThatFailedIsLoadedAgainNextTime) {
    // A module whose body throws is not left in the cache, so the second require runs it again and
    // "running" prints twice.
    Write("flaky.js", "Print('running'); if (!globalThis.ready) throw new Error('not yet'); module.exports = 'ok';");
    EXPECT_EQ(Run("try { require('./flaky'); } catch (e) { Print(e.message); }"
                  "globalThis.ready = true; Print(require('./flaky'));"),
              (Texts{"running", "not yet", "running", "ok"}));
}

TEST_F(Modules, RequireNeedsAString) {
    // A non-string argument throws a TypeError, and so does calling require with new.
    EXPECT_EQ(Run("try { require(5); } catch (e) { Print(e.name); } try { new require('./x'); } catch (e) {"
                  " Print(e.name); }"),
              (Texts{"TypeError", "TypeError"}));
}

TEST_F(Modules, WithoutScriptFileTheCurrentFolderIsTheBase) {
    // Without "ScriptFile" the script's base folder is the process's
    // current folder, and modules resolve from there.
    Write("here.js", "module.exports = 'from the current folder';");
    const boost::filesystem::path previous = boost::filesystem::current_path();
    // The current folder is changed for this run only.
    boost::filesystem::current_path(dir_.path());
    Recorder recorder;
    ScriptContext context;
    Outcome outcome = context.Run("Print(require('./here'))", Request(&recorder));
    // The folder is restored right after the run, before any check, so later tests and the removal
    // of the temporary folder do not depend on it.
    boost::filesystem::current_path(previous);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(recorder.messages, (Texts{"from the current folder"}));
}

TEST_F(Modules, AnUncaughtModuleErrorIsTheRunsException) {
    Write("thrower.js", "\n\nthrow new TypeError('bad module');\n");
    Outcome outcome;
    Run("require('./thrower');", &outcome);
    EXPECT_EQ(outcome.scriptResult(), 1103);
    EXPECT_EQ(outcome.errorMessage(),
              "Exception in script\nUncaught TypeError: bad module\nPosition: line 3, column 0 ");
}

}  // namespace
