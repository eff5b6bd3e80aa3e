// LoadTextFile, LoadBinaryFile, SaveTextFile and SaveBinaryFile as scripts
// see them: bytes written for every encoding, the append rules, binary views,
// and failures that give null or false without an exception.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/services/service_script.h"
#include "tests/tools/test_util.h"

namespace {

using namespace std::string_literals;
using qfjs_test::Js;
using qfjs_test::ReadBytes;
using qfjs_test::ShownRun;
using qfjs_test::TempDir;

// One SaveTextFile call and the exact bytes it must leave behind; name is both the test name and
// what PrintTo shows. Byte strings that hold a NUL use the s suffix, because a plain literal would
// end at the NUL.
struct SaveCase {
    const char* name;
    std::string text;     // script expression
    std::string options;  // further arguments after the text, script source
    std::string bytes;    // expected file content
};

// "é" is U+00E9, "😀" U+1F600, 日本 in Shift-JIS 93 FA 96 7B.
const SaveCase kSaveCases[] = {
    {"DefaultIsUtf8WithMark", "'x'", "", "\xEF\xBB\xBF\x78"},
    {"Utf8", "'\\u00e9'", ", false, 'utf8'", "\xEF\xBB\xBF\xC3\xA9"},
    {"Utf8NoMark", "'x'", ", false, 'utf8n'", "x"},
    {"Utf16IsLittleEndian", "'\\u00e9'", ", false, 'utf16'", "\xFF\xFE\xE9\x00"s},
    {"Utf16Le", "'\\u00e9'", ", false, 'utf16le'", "\xFF\xFE\xE9\x00"s},
    {"Utf16BeInCapitals", "'\\u00e9'", ", false, 'UTF16BE'", "\xFE\xFF\x00\xE9"s},
    {"Utf16BeSurrogatePair", "'\\u{1F600}'", ", false, 'utf16be'", "\xFE\xFF\xD8\x3D\xDE\x00"s},
    {"Utf32IsLittleEndian", "'\\u00e9'", ", false, 'utf32'", "\xFF\xFE\x00\x00\xE9\x00\x00\x00"s},
    {"Utf32Le", "'\\u{1F600}'", ", false, 'utf32le'", "\xFF\xFE\x00\x00\x00\xF6\x01\x00"s},
    {"Utf32Be", "'\\u00e9'", ", false, 'utf32be'", "\x00\x00\xFE\xFF\x00\x00\x00\xE9"s},
    {"IcuShiftJisHasNoMark", "'\\u65e5\\u672c'", ", false, 'shift_jis'", "\x93\xFA\x96\x7B"},
    {"IcuWindows1252", "'caf\\u00e9'", ", false, 'Windows-1252'", "caf\xE9"},
    {"LineEndsUnchanged", "'a\\r\\nb\\n'", ", false, 'utf8n'", "a\r\nb\n"},
    {"EmbeddedNulKept", "'a\\0b'", ", false, 'utf8n'", "a\0b"s},
    {"NullIsEmptyText", "null", "", ""},
    {"EmptyTextHasNoMark", "''", "", ""},
    {"EmptyUtf16TextHasNoMark", "''", ", false, 'utf16be'", ""},
    {"UndefinedEncodingIsTheDefault", "'x'", ", undefined, undefined", "\xEF\xBB\xBF\x78"},
    {"NumberIsConverted", "12", ", false, 'utf8n'", "12"},
};

// Lets gtest show a failing parameter by its name instead of by its bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveTextFileBytes : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveTextFileBytes, WritesExactly) {
    const SaveCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.File("out.txt");
    // The file already exists with other content, so each case also shows that a call without
    // append replaces it entirely.
    dir.Write("out.txt", "previous content that must go");
    ShownRun run;
    // Js quotes the path as a script string, and c.options follows the text as further arguments.
    EXPECT_EQ(run.One("show(SaveTextFile(" + Js(file) + ", " + c.text + c.options + "))"), "true");
    EXPECT_EQ(ReadBytes(file), c.bytes);
}

// The case name becomes the test name, so each name must be a valid identifier, as all of these
// are.
INSTANTIATE_TEST_SUITE_P(Encodings, SaveTextFileBytes, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& test) { return test.param.name; });

TEST(SaveTextFile, AppendKeepsTheFilesEncodingAndMark) {
    struct AppendCase {
        std::string existing;
        std::string options;
        std::string bytes;
    };
    // Example: an existing UTF-16BE file "\xFE\xFF\x00x" with 'utf8' requested gets "y" as the two
    // bytes 00 79, written "\x00y", because the file's own mark decides the encoding.
    const AppendCase cases[] = {
        // Existing UTF-8 with mark: no second mark.
        {"\xEF\xBB\xBFx", "", "\xEF\xBB\xBFxy"},
        // The file's own mark beats the requested encoding.
        {"\xEF\xBB\xBFx", ", 'utf16be'", "\xEF\xBB\xBFxy"},
        {"\xFF\xFEx\x00"s, "", "\xFF\xFEx\x00y\x00"s},
        {"\xFE\xFF\x00x"s, ", 'utf8'", "\xFE\xFF\x00x\x00y"s},
        {"\xFF\xFE\x00\x00x\x00\x00\x00"s, "", "\xFF\xFE\x00\x00x\x00\x00\x00y\x00\x00\x00"s},
        {"\x00\x00\xFE\xFF\x00\x00\x00x"s, "", "\x00\x00\xFE\xFF\x00\x00\x00x\x00\x00\x00y"s},
        // Without a mark the requested encoding is used, and no mark is added.
        {"x", "", "xy"},
        {"x", ", 'utf16be'", "x\x00y"s},
        // An empty file is written as new, with its mark.
        {"", "", "\xEF\xBB\xBFy"},
        {"", ", 'utf16le'", "\xFF\xFEy\x00"s},
    };
    for (const AppendCase& c : cases) {
        TempDir dir;
        const std::string file = dir.Write("a.txt", c.existing);
        ShownRun run;
        // true is the append flag, and c.options supplies the encoding after it.
        EXPECT_EQ(run.One("show(SaveTextFile(" + Js(file) + ", 'y', true" + c.options + "))"), "true");
        EXPECT_EQ(ReadBytes(file), c.bytes) << testing::PrintToString(c.existing) << c.options;
    }
}

TEST(SaveTextFile, AppendingToAMissingFileWritesItNew) {
    TempDir dir;
    const std::string file = dir.File("new.txt");
    ShownRun run;
    // The first call writes with a mark and the second appends without one. The third appends to a
    // file that does not exist yet, so it is written new with a mark.
    EXPECT_EQ(run("show(SaveTextFile(" + Js(file) + ", 'x')); show(SaveTextFile(" + Js(file) +
                  ", 'y', true)); show(SaveTextFile(" + Js(dir.File("other.txt")) + ", 'y', true))"),
              std::vector<std::string>(3, "true"));
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFxy");
    EXPECT_EQ(ReadBytes(dir.File("other.txt")), "\xEF\xBB\xBFy");
}

TEST(SaveTextFile, FailuresReturnFalseAndLeaveFilesAlone) {
    TempDir dir;
    const std::string existing = dir.Write("keep.txt", "keep");
    // The cases, in order: no text, no arguments, an unknown encoding, an encoding name holding a
    // NUL, a 100000-character encoding name, a path holding a NUL, a folder, a path under missing
    // folders, and an empty path.
    const std::string cases[] = {
        "SaveTextFile(" + Js(existing) + ")",
        "SaveTextFile()",
        "SaveTextFile(" + Js(existing) + ", 'x', false, 'no-such-encoding')",
        "SaveTextFile(" + Js(existing) + ", 'x', false, 'utf8\\0n')",
        "SaveTextFile(" + Js(existing) + ", 'x', false, 'x'.repeat(100000))",
        "SaveTextFile(" + Js(existing + "\0.txt"s) + ", 'x')",
        "SaveTextFile(" + Js(dir.path().string()) + ", 'x')",
        "SaveTextFile(" + Js(dir.File("no/such/dir.txt")) + ", 'x')",
        "SaveTextFile('', 'x')",
    };
    for (const std::string& call : cases) {
        ShownRun run;
        EXPECT_EQ(run.One("show(" + call + ")"), "false") << call;
        // A refused call must not have emptied or truncated the existing file first.
        EXPECT_EQ(ReadBytes(existing), "keep") << call;
    }
}

TEST(SaveBinaryFile, WritesTheBytesOfTheView) {
    TempDir dir;
    const std::string file = dir.File("bin");
    struct BinaryCase {
        std::string data;
        std::string bytes;
    };
    // Subarrays and views with an offset write only their own bytes, not the whole underlying
    // buffer.
    const BinaryCase cases[] = {
        {"new Uint8Array([0, 1, 255, 13, 10])", "\x00\x01\xFF\x0D\x0A"s},
        {"new Uint8Array([1, 2, 3, 4, 5]).subarray(2)", "\x03\x04\x05"},
        {"new Uint8Array(new Uint8Array([1, 2, 3, 4, 5]).buffer, 2, 2)", "\x03\x04"},
        {"new Uint8Array(0)", ""},
    };
    for (const BinaryCase& c : cases) {
        ShownRun run;
        EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file) + ", " + c.data + "))"), "true") << c.data;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.data;
    }
    ShownRun run;
    // The last case left the file empty, so appending gives 09 08. Any truthy third argument, such
    // as 1, also appends, giving 09 08 07.
    EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file) + ", new Uint8Array([9, 8]), true))"), "true");
    EXPECT_EQ(ReadBytes(file), "\x09\x08");
    EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file) + ", new Uint8Array([7]), 1))"), "true");
    EXPECT_EQ(ReadBytes(file), "\x09\x08\x07");
}

TEST(SaveBinaryFile, AnythingButAUint8ArrayIsRefused) {
    TempDir dir;
    const std::string file = dir.File("bin");
    // Typed arrays of other kinds, a bare ArrayBuffer, a string, null and array-like objects are
    // all refused, and the file is never created.
    for (const char* data : {"[1, 2, 3]", "new Uint8ClampedArray([1])", "new Int8Array([1])",
                             "new Uint8Array([1]).buffer", "'abc'", "null", "{length: 1, 0: 1}"}) {
        ShownRun run;
        EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file) + ", " + data + "))"), "false") << data;
        EXPECT_FALSE(boost::filesystem::exists(file)) << data;
    }
    ShownRun run;
    // Missing data, or a NUL in the path, also gives false.
    EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file) + "))"), "false");
    EXPECT_EQ(run.One("show(SaveBinaryFile(" + Js(file + "\0x"s) + ", new Uint8Array([1])))"), "false");
}

TEST(LoadBinaryFile, GivesAUint8ArrayOfTheWholeFile) {
    TempDir dir;
    const std::string empty = dir.Write("empty", "");
    const std::string bytes = dir.Write("bytes", "\x00\xFF\r\n"s);
    ShownRun run;
    // An empty file gives an empty Uint8Array, not null.
    EXPECT_EQ(run.One("var a = LoadBinaryFile(" + Js(empty) + "); show([a instanceof Uint8Array, a.length])"),
              "[true,0]");
    // byteOffset 0 and a 4-byte buffer show that the array holds exactly the file's bytes and
    // nothing more.
    EXPECT_EQ(run.One("var b = LoadBinaryFile(" + Js(bytes) +
                      "); show([b instanceof Uint8Array, b.byteOffset, b.buffer.byteLength, Array.from(b)])"),
              "[true,0,4,[0,255,13,10]]");
}

TEST(LoadBinaryFile, UnreadablePathsGiveNull) {
    TempDir dir;
    const std::string existing = dir.Write("a", "x");
    // A missing file, a folder, a path with a trailing NUL and no argument at all each give null.
    for (const std::string& args : {Js(dir.File("missing")), Js(dir.path().string()), Js(existing + "\0"s), ""s}) {
        ShownRun run;
        EXPECT_EQ(run.One("show(LoadBinaryFile(" + args + "))"), "null") << args;
    }
}

TEST(LoadBinaryFile, FilesBeyondTheContextsBufferBudgetGiveNull) {
    TempDir dir;
    // Sparse files: large by their size, yet they take no disk space, and the
    // refusal comes before anything is read.
    for (const std::uintmax_t size : {std::uintmax_t{3} << 29, std::uintmax_t{5} << 30}) {
        const std::string file = dir.Write("huge", "");
        boost::filesystem::resize_file(file, size);
        ShownRun run;
        EXPECT_EQ(run.One("show(LoadBinaryFile(" + Js(file) + "))"), "null") << size;
        // The context can still make array buffers afterwards.
        EXPECT_EQ(run.One("show(new Uint8Array(1024).length)"), "1024");
    }
}

TEST(LoadTextFile, ReadsThroughTheTextReader) {
    TempDir dir;
    const std::string utf8 = dir.Write("utf8.txt", "caf\xC3\xA9\r\nx");
    const std::string sjis = dir.Write("sjis.txt", "\x93\xFA\x96\x7B");
    const std::string cafe = dir.Write("cafe.txt", "caf\xC3\xA9");
    const std::string utf16 = dir.Write("utf16.txt", "\xFF\xFE\x41\x00\x0D\x00\x0A\x00"s);
    const std::string utf32 = dir.Write("utf32.txt", "\xFF\xFE\x00\x00\x41\x00\x00\x00"s);
    struct LoadCase {
        std::string args;
        std::string shown;
    };
    // Traced: CRLF reads as "\n"; undefined and '' both mean the default, read here as UTF-8. The
    // Shift-JIS bytes come back as 日本 in UTF-8, while an unknown code page gives an empty string
    // rather than null. windows-1252 turns the two UTF-8 bytes of é into two characters. The
    // UTF-16 mark beats the requested 'shift_jis'. A UTF-32 file, a missing file, a NUL in the
    // path and no argument all give null.
    const LoadCase cases[] = {
        {Js(utf8), "\"caf\xC3\xA9\\nx\""},
        {Js(utf8) + ", undefined", "\"caf\xC3\xA9\\nx\""},
        {Js(sjis) + ", 'shift_jis'", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},
        {Js(sjis) + ", 'no-such-code-page'", "\"\""},
        {Js(cafe) + ", ''", "\"caf\xC3\xA9\""},
        {Js(cafe) + ", 'windows-1252'", "\"caf\xC3\x83\xC2\xA9\""},
        {Js(utf16) + ", 'shift_jis'", "\"A\\n\""},
        {Js(utf32), "null"},
        {Js(dir.File("missing.txt")), "null"},
        {Js(utf8 + "\0"s), "null"},
        {"", "null"},
    };
    for (const LoadCase& c : cases) {
        ShownRun run;
        EXPECT_EQ(run.One("show(LoadTextFile(" + c.args + "))"), c.shown) << c.args;
    }
}

// A file too large to become a script string is a RangeError, never an
// empty text. A code page is decoded by ICU, which takes fewer than 2^31
// bytes: a file of that size (2 GiB, here a sparse one) would decode to more
// characters than a script string holds, whatever the code page.
TEST(LoadTextFile, TextTooLongForAScriptStringIsARangeError) {
    TempDir dir;
    const std::string file = dir.Write("huge.txt", "");
    boost::filesystem::resize_file(file, std::uintmax_t{1} << 31);
    // The default, 'utf8' and 'latin1' must each throw a RangeError for this size.
    for (const std::string& codePage : {""s, ", 'utf8'"s, ", 'latin1'"s}) {
        ShownRun run;
        EXPECT_EQ(run.One("try { show(LoadTextFile(" + Js(file) + codePage +
                          ")); }"
                          "catch (e) { show(e instanceof RangeError); }"),
                  "true")
            << codePage;
        // The context goes on.
        EXPECT_EQ(run.One("show(LoadTextFile(" + Js(dir.Write("small.txt", "ok")) + "))"), "\"ok\"");
    }
}

// A loop around a long file call: the host's termination takes effect as the
// call in progress returns, not at the script's next interrupt check, which
// the engine makes only after many such calls.
TEST(FileFunctions, TheHostsTerminationEndsALoopOfFileCallsAfterTheCallInProgress) {
    TempDir dir;
    // 8 MiB of text (8 << 20) makes each call long enough for the termination to arrive during
    // one.
    const std::string file = dir.Write("text.txt", std::string(std::size_t{8} << 20, 'x'));
    for (const std::string& call : {"LoadTextFile(" + Js(file) + ")", "LoadBinaryFile(" + Js(file) + ")"}) {
        SCOPED_TRACE(call);
        qfjs_test::ScriptContext context;
        qfjs_test::Recorder recorder;
        const qfjs_test::StoppedRun stopped =
            qfjs_test::RunAndStop(context, "Print('started'); for (;;) { " + call + "; Print('read'); }", recorder,
                                  qfjs_test::Request(&recorder), "started", std::chrono::seconds(30));
        // ScriptResult -1 with an empty message is the outcome expected for a run the host ended.
        EXPECT_EQ(stopped.outcome.text, R"({"ErrorMessage":"","ScriptResult":-1})");
        // The call in progress when the termination came may end (and one
        // more may begin in the moment before QFJS_Terminate takes its
        // lock); no further call begins.
        const std::size_t after = recorder.messages.size() - stopped.printedBeforeStop;
        EXPECT_LE(after, 2u) << "calls went on after the termination";
    }
}

TEST(LoadTextFile, TextWrittenInEveryEncodingReadsBack) {
    TempDir dir;
    const std::string file = dir.File("round.txt");
    // The UTF-32 encodings are left out because a file with a UTF-32 mark reads back as null, as
    // ReadsThroughTheTextReader shows.
    for (const char* encoding : {"utf8", "utf8n", "utf16", "utf16le", "utf16be"}) {
        ShownRun run;
        // The CRLF is expected back as a lone LF, and both the character from the basic plane and
        // the surrogate pair must survive the round trip.
        EXPECT_EQ(run.One("var t = 'line \\u65e5\\u{1F600}\\r\\nend'; SaveTextFile(" + Js(file) + ", t, false, '" +
                          encoding + "'); show(LoadTextFile(" + Js(file) + ") === 'line \\u65e5\\u{1F600}\\nend')"),
                  "true")
            << encoding;
    }
}

// Only regular files are read or written: a named pipe without a peer (whose
// opening would wait forever, out of reach of the host's termination), a
// device, a directory or a socket is refused at once.
TEST(FileFunctions, SpecialFilesAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = qfjs_test::MakeFifo(dir, "fifo");
    ASSERT_FALSE(fifo.empty());
    // A write into a fifo without a reader raises SIGPIPE, which by default ends the process;
    // ignoring it for this scope keeps the test running.
    const qfjs_test::ScopedIgnoredSignal pipes(SIGPIPE);
    const std::string f = Js(fifo);
    const std::string folder = Js(dir.path().string());
    struct Case {
        std::string call;
        const char* shown;
    } const cases[] = {
        {"LoadTextFile(" + f + ")", "null"},
        {"LoadTextFile(" + f + ", 'shift_jis')", "null"},
        {"LoadBinaryFile(" + f + ")", "null"},
        {"SaveTextFile(" + f + ", 'x')", "false"},
        {"SaveTextFile(" + f + ", 'x', true)", "false"},
        {"SaveBinaryFile(" + f + ", new Uint8Array(2))", "false"},
        {"SaveBinaryFile(" + f + ", new Uint8Array(2), true)", "false"},
        {"LoadTextFile('/dev/zero')", "null"},
        {"LoadBinaryFile('/dev/zero')", "null"},
        {"SaveTextFile('/dev/null', 'x')", "false"},
        {"SaveBinaryFile('/dev/null', new Uint8Array(2))", "false"},
        {"LoadTextFile(" + folder + ")", "null"},
        {"SaveTextFile(" + folder + ", 'x')", "false"},
    };
    // One context serves all the cases, so each refusal must leave it able to run the next one.
    qfjs_test::ScriptContext context;
    for (const Case& c : cases) {
        qfjs_test::Recorder recorder;
        // Every call must finish within 5 seconds; the prelude supplies show, and the recorder
        // collects what it shows.
        const qfjs_test::Outcome outcome = qfjs_test::RunWithin(
            context, std::string(qfjs_test::kShowPrelude) + "show(" + c.call + ")",
            qfjs_test::Request(&recorder).Text(), std::chrono::seconds(5), [&] { qfjs_test::OpenFifoPeers(fifo); });
        // The script itself succeeds, and only the value the call returns shows the refusal.
        EXPECT_EQ(outcome.scriptResult(), 0) << c.call;
        EXPECT_EQ(recorder.messages, std::vector<std::string>{c.shown}) << c.call;
    }
}

TEST(FileFunctions, ThrowingArgumentsEndTheCallWithTheScriptsException) {
    TempDir dir;
    const std::string file = dir.File("never");
    const std::string bad = "{toString() { throw 'boom'; }}";
    // Each of these arguments throws when it is converted to a string: the object through its
    // toString, and a Symbol by the language's own rules.
    const std::string calls[] = {
        "LoadTextFile(" + bad + ")",
        "LoadTextFile(" + Js(file) + ", " + bad + ")",
        "LoadBinaryFile(Symbol())",
        "SaveTextFile(" + Js(file) + ", " + bad + ")",
        "SaveTextFile(" + Js(file) + ", 'x', false, " + bad + ")",
        "SaveBinaryFile(" + bad + ", new Uint8Array(1))",
    };
    for (const std::string& call : calls) {
        ShownRun run;
        EXPECT_EQ(run.One("try { " + call + "; show('returned'); } catch (e) { show(String(e).length > 0); }"), "true")
            << call;
        // The exception must end the call before anything is created on disk.
        EXPECT_FALSE(boost::filesystem::exists(file)) << call;
    }
}

}  // namespace
