// The script's console: texts formatted as Node.js prints them, levels as the
// host's ConsoleProc receives them, and silence without that request key.
// The expected texts were taken from Node.js's console for the same calls.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;

using Lines = std::vector<std::pair<int, std::string>>;

// Runs `script` with a ConsoleProc; the run must succeed.
Lines ConsoleOf(const std::string& script, Recorder* recorder) {
    // Each call runs in a fresh ScriptContext, with Recorder::Console passed as the ConsoleProc
    // pointer. It returns the recorder's pairs of level and text. The EXPECTs record a failed run
    // without stopping the calling test.
    ScriptContext context;
    Request request(recorder);
    request.SetPointer("ConsoleProc", reinterpret_cast<const void*>(&Recorder::Console));
    Outcome outcome = context.Run(script, request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    return recorder->console;
}

// An overload with its own Recorder, for tests that need only the console lines.
Lines ConsoleOf(const std::string& script) {
    Recorder recorder;
    return ConsoleOf(script, &recorder);
}

// One console.log call: its arguments are spliced into the script as source text, and a single
// line at level 1 is expected.
struct FormatCase {
    const char* arguments;  // of console.log
    const char* text;
};

// Case 2 shows that nesting deeper than two levels prints [Object]. In the format case, %i parses
// '42.9px' to 42, %f parses '3.5e1x' to 35, %% gives %, and %c consumes 'color:red' while printing
// nothing.
const FormatCase kFormats[] = {
    {"'plain', 1, true, null, undefined", "plain 1 true null undefined"},
    {"{a: 1, b: 'x', c: [1, 2, 3], d: {e: {f: {g: 1}}}}",
     "{ a: 1, b: 'x', c: [ 1, 2, 3 ], d: { e: { f: [Object] } } }"},
    {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "[\n  1, 2, 3, 4,  5,\n  6, 7, 8, 9, 10\n]"},
    {"new Map([[1, 2]]), new Set(['a']), -0, 5n, Symbol('s')", "Map(1) { 1 => 2 } Set(1) { 'a' } -0 5n Symbol(s)"},
    {"function foo() {}, class Bar {}, /ab+c/gi, new Date(0)",
     "[Function: foo] [class Bar] /ab+c/gi 1970-01-01T00:00:00.000Z"},
    {"(function () { var o = {x: 1}; o.self = o; return o; })()", "<ref *1> { x: 1, self: [Circular *1] }"},
    {"[, , 1], {'a-b': 1, [Symbol('k')]: 2, get g() { return 1; }}",
     "[ <2 empty items>, 1 ] { 'a-b': 1, g: [Getter], [Symbol(k)]: 2 }"},
    {"new Uint8Array([1, 2]), Object.create(null), {}, [], [[[[1]]]]",
     "Uint8Array(2) [ 1, 2 ] [Object: null prototype] {} {} [] [ [ [ [Array] ] ] ]"},
    {"'%s|%i|%f|%j|%%|%c.', {a: 1}, '42.9px', '3.5e1x', {a: [1]}, 'color:red'", "{ a: 1 }|42|35|{\"a\":[1]}|%|."},
    {"'%d items', 3, 'more'", "3 items more"},
    {"{s: \"it's\", t: 'a\\nb', u: 'x\"y\\'z'}, new Number(3)", "{ s: \"it's\", t: 'a\\nb', u: `x\"y'z` } [Number: 3]"},
    {"['aaaaaaaaaaaaaaaaaaaaaaa', 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 'cccccccccccccccccccccccccccc']",
     "[\n  'aaaaaaaaaaaaaaaaaaaaaaa',\n  'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb',\n  'cccccccccccccccccccccccccccc'\n]"},
    {"Promise.resolve(4), new ArrayBuffer(3)",
     "Promise { 4 } ArrayBuffer { [Uint8Contents]: <00 00 00>, byteLength: 3 }"},
    // A proxy shows its target; its traps do not run.
    {"new Proxy({p: 1}, {get: function () { throw new Error('trap'); }})", "{ p: 1 }"},
};

TEST(ConsoleFormat, AsNodePrintsPlainValues) {
    for (const FormatCase& c : kFormats) {
        // All cases run inside one test, so the trace names the case that failed.
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(ConsoleOf(std::string("console.log(") + c.arguments + ")"), (Lines{{1, c.text}}));
    }
}

TEST(ConsoleFormat, LongArraysAreCutAfterAHundredItems) {
    // At most 100 items are printed. The 120 elements show 0 to 99 and then "... 20 more items".
    // The numbers are right-aligned to the widest, hence two spaces before a single digit.
    const Lines lines = ConsoleOf("console.log(Array.from({length: 120}, function (_, i) { return i; }))");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second.rfind("[\n   0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11,\n  12, 13,", 0), 0u)
        << lines[0].second;
    EXPECT_NE(lines[0].second.find("  96, 97, 98, 99,\n  ... 20 more items\n]"), std::string::npos) << lines[0].second;
}

TEST(ConsoleLevels, EachMethodReachesTheHostWithItsLevel) {
    // Levels are debug 0; log, info and dir 1; warn and a failing assert 2; error 3. A passing
    // assert prints nothing, and assert(0) with no message prints only "Assertion failed".
    EXPECT_EQ(ConsoleOf("console.debug('d'); console.log('l'); console.info('i'); console.warn('w');"
                        "console.error('e'); console.dir({a: 1}); console.assert(true, 'no');"
                        "console.assert(false, 'bad %s', 'thing'); console.assert(0);"),
              (Lines{{0, "d"},
                     {1, "l"},
                     {1, "i"},
                     {2, "w"},
                     {3, "e"},
                     {1, "{ a: 1 }"},
                     {2, "Assertion failed: bad thing"},
                     {2, "Assertion failed"}}));
}

TEST(ConsoleLevels, CountsGroupsAndTables) {
    // countReset without a label resets "default", so the next count prints 1 again. group indents
    // every line of its messages by two spaces, including after an embedded newline, and the table
    // arrives as a single message.
    EXPECT_EQ(ConsoleOf("console.count(); console.count(); console.count('x'); console.countReset();"
                        "console.count(); console.group('G'); console.log('in\\nside'); console.groupEnd();"
                        "console.log('out'); console.table([{a: 1, b: 'x'}, {a: 2, b: 'y'}]);"),
              (Lines{{1, "default: 1"},
                     {1, "default: 2"},
                     {1, "x: 1"},
                     {1, "default: 1"},
                     {1, "G"},
                     {1, "  in\n  side"},
                     {1, "out"},
                     {1,
                      "┌─────────┬───┬─────┐\n"
                      "│ (index) │ a │ b   │\n"
                      "├─────────┼───┼─────┤\n"
                      "│ 0       │ 1 │ 'x' │\n"
                      "│ 1       │ 2 │ 'y' │\n"
                      "└─────────┴───┴─────┘"}}));
}

TEST(ConsoleLevels, TimersAndTracesNameTheirPlace) {
    // The elapsed time varies, so only the "t: " prefix and the trailing 's' are checked. A second
    // timeEnd for an ended timer warns at level 2. The trace goes out at level 3 with its stack,
    // where the unnamed script shows as <anonymous>.
    const Lines lines = ConsoleOf(
        "console.time('t'); console.timeEnd('t'); console.timeEnd('t');\n"
        "function f() { console.trace('here'); }\nf();");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second.rfind("t: ", 0), 0u) << lines[0].second;
    EXPECT_EQ(lines[0].second.back(), 's');
    EXPECT_EQ(lines[1], (std::pair<int, std::string>{2, "No such label 't' for console.timeEnd()"}));
    EXPECT_EQ(lines[2], (std::pair<int, std::string>{3,
                                                     "Trace: here\n    at f (<anonymous>:2:24)\n"
                                                     "    at <anonymous>:3:1"}));
}

TEST(ConsoleLevels, PromiseJobsPrintToo) {
    // The then-handler runs as a promise job after the script body, and its line is still among
    // those collected for the run.
    EXPECT_EQ(ConsoleOf("Promise.resolve(2).then(function (v) { console.log('later', v); });"),
              (Lines{{1, "later 2"}}));
}

TEST(ConsoleSilence, WithoutConsoleProcNothingIsFormattedOrSent) {
    // A valueOf that the formatting would call reports itself through Print.
    Recorder recorder;
    Outcome outcome = qfjs_test::RunScript(
        "var probe = { valueOf: function () { Print('formatted'); return 1; } };"
        "console.log('%d', probe); console.error('%d', probe); console.table([probe]); console.trace();"
        "console.count(); console.time(); console.timeEnd(); Print(typeof console.log);",
        &recorder);
    EXPECT_EQ(outcome.text, R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"function"}));
}

TEST(ConsoleSilence, AConsoleProcOfOneRequestIsNotKeptForTheNext) {
    Recorder recorder;
    ScriptContext context;
    Request withConsole(&recorder);
    withConsole.SetPointer("ConsoleProc", reinterpret_cast<const void*>(&Recorder::Console));
    context.Run("console.log('first')", withConsole);
    // The second run on the same context has no ConsoleProc and records nothing, so the pointer is
    // not kept between requests.
    context.Run("console.log('second')", Request(&recorder));
    EXPECT_EQ(recorder.console, (Lines{{1, "first"}}));
}

TEST(ConsoleSilence, AConsoleProcThatIsNoPointerIsRefused) {
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    // A string value is refused with status 171, while a number lets the script run as if the key
    // were absent.
    request.Set("ConsoleProc", picojson::value("abc"));
    EXPECT_EQ(context.Run("console.log('x')", request).status, 171);
    // Any other JSON type counts as absent, as for the other optional keys.
    request.Set("ConsoleProc", picojson::value(5.0));
    EXPECT_EQ(context.Run("Print(1)", request).scriptResult(), 0);
}

TEST(ConsoleErrors, AThrowingConversionEndsTheCallAsTheScriptsError) {
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    request.SetPointer("ConsoleProc", reinterpret_cast<const void*>(&Recorder::Console));
    // An exception from valueOf under %d or from toJSON under %j reaches the script's catch, and
    // nothing is sent for those calls. A circular object under %j prints "[Circular]" instead of
    // throwing.
    Outcome outcome = context.Run(
        "try { console.log('%d', { valueOf: function () { throw new Error('no number'); } }); }"
        "catch (e) { Print(e.message); }"
        "try { console.log('%j', { toJSON: function () { throw new Error('no json'); } }); }"
        "catch (e) { Print(e.message); }"
        "var c = {}; c.c = c; console.log('%j', c);",
        request);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"no number", "no json"}));
    EXPECT_EQ(recorder.console, (Lines{{1, "[Circular]"}}));
}

}  // namespace
