// QFJS_LoadScript and QFJS_GetScriptDescription: script text as UTF-8 and the
// "//qfjs" description header in the language of the environment.
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "qfjs/qfjs.h"
#include "tests/support/script_harness.h"
#include "tests/tools/test_util.h"

namespace {

using namespace std::string_literals;
using qfjs_test::ScopedEnv;
using qfjs_test::TakeText;
using qfjs_test::TempDir;

// name becomes the test's name through the instantiation below, and lang is the value given to
// LANG for that case.
struct DescriptionCase {
    const char* name;
    std::string script;
    const char* lang;
    std::string description;
};

// Only "//qfjs" lines at the very start count; at most three lines per key are joined with "\n".
// Text after the colon keeps its leading blank, but a trailing one is trimmed. A key matches only
// in lowercase: ja_JP.UTF-8 picks "ja_jp", and "fr" picks "fr". An empty localised text falls back
// to the default. An empty or blank line ends the header, while malformed lines are skipped
// without ending it. "//qfjs()" counts as the default key.
const DescriptionCase kDescriptions[] = {
    {"CodeFirstGivesEmpty", "var x = 1;\n//qfjs:Blur\n", "en_US.UTF-8", ""},
    {"EmptyFile", "", "en_US.UTF-8", ""},
    {"DefaultLine", "//qfjs:Blur\nvar x;\n", "en_US.UTF-8", "Blur"},
    {"TextKeptAfterColon", "//qfjs: Soft blur \n", "en_US.UTF-8", " Soft blur"},
    {"AtMostThreeLines", "//qfjs:one\n//qfjs:two\n//qfjs:three\n//qfjs:four\n", "en_US.UTF-8", "one\ntwo\nthree"},
    {"LocalisedForJapanese", "//qfjs:Blur\n//qfjs(ja_jp):\xE3\x81\xBC\xE3\x81\x8B\xE3\x81\x97\n", "ja_JP.UTF-8",
     "\xE3\x81\xBC\xE3\x81\x8B\xE3\x81\x97"},
    {"DefaultForEnglish", "//qfjs:Blur\n//qfjs(ja_jp):\xE3\x81\xBC\xE3\x81\x8B\xE3\x81\x97\n", "en_US.UTF-8", "Blur"},
    {"LanguageOnlyLocale", "//qfjs:Blur\n//qfjs(fr):Flou\n", "fr", "Flou"},
    {"UpperCaseKeyNeverMatches", "//qfjs:Blur\n//qfjs(ja_JP):X\n", "ja_JP.UTF-8", "Blur"},
    {"ThreeLinesPerKey", "//qfjs(ja_jp):1\n//qfjs:a\n//qfjs(ja_jp):2\n//qfjs(ja_jp):3\n//qfjs(ja_jp):4\n//qfjs:b\n",
     "ja_JP.UTF-8", "1\n2\n3"},
    {"EmptyLocalisedFallsBack", "//qfjs(ja_jp):\n//qfjs:Blur\n", "ja_JP.UTF-8", "Blur"},
    {"IndentedLinesCount", "   //qfjs:a\n\t//qfjs:b  \n", "en_US.UTF-8", "a\nb"},
    {"EmptyLineEndsHeader", "//qfjs:a\n\n//qfjs:b\n", "en_US.UTF-8", "a"},
    {"BlankLineEndsHeader", "//qfjs:a\n   \n//qfjs:b\n", "en_US.UTF-8", "a"},
    {"MalformedLinesSkipped", "//qfjs(ja_jp)x:bad\n//qfjs:ok\n//qfjs\n//qfjsjunk\n//qfjs(ja_jp:bad\n// qfjs:ends? no\n",
     "ja_JP.UTF-8", "ok"},
    {"MarkerIsCaseSensitive", "//QFJS:no\n//qfjs:yes\n", "en_US.UTF-8", ""},
    {"CrLfLines", "//qfjs:a\r\n//qfjs:b\r\nvar x;\r\n", "en_US.UTF-8", "a\nb"},
    {"EmptyKeyInParentheses", "//qfjs():a\n//qfjs:b\n", "en_US.UTF-8", "a\nb"},
    {"Utf16File",
     "\xFF\xFE/\x00/\x00q\x00"
     "f\x00j\x00s\x00:\x00\xE9\x00\n\x00"s,
     "en_US.UTF-8", "\xC3\xA9"},
};

// gtest calls this to print a parameter, so a failing case is reported by its name instead of its
// raw script bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(ScriptDescription, FromTheHeader) {
    const DescriptionCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.Write("script.js", c.script);
    // LC_ALL and LC_MESSAGES would take precedence over LANG, so both are cleared and LANG alone
    // chooses the language.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), c.description);
}

// The lambda names each instance after the case's name field, so these names must be unique and
// valid in test names.
INSTANTIATE_TEST_SUITE_P(Headers, ScriptDescription, testing::ValuesIn(kDescriptions),
                         [](const testing::TestParamInfo<DescriptionCase>& test) { return test.param.name; });

// Each call reads the environment afresh. LANG de_DE picks "de_de", an LC_ALL set alongside it
// wins and picks "ja_jp", and the C locale matches no key and gives the default line.
TEST(ScriptDescriptionLocale, FollowsTheEnvironmentOfEachCall) {
    TempDir dir;
    const std::string file = dir.Write("script.js", "//qfjs:Blur\n//qfjs(de_de):Weichzeichnen\n//qfjs(ja_jp):J\n");
    ScopedEnv messages("LC_MESSAGES", nullptr);
    {
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        ScopedEnv all("LC_ALL", nullptr);
        EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), "Weichzeichnen");
    }
    {
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), "J");
    }
    {
        ScopedEnv lang("LANG", "C");
        ScopedEnv all("LC_ALL", nullptr);
        EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), "Blur");
    }
}

// CR LF becomes LF, a UTF-8 mark is dropped, and files marked as UTF-16 in either byte order come
// out as UTF-8. An empty file gives empty text, not null. The last two cases must give null.
TEST(LoadScript, TextAsUtf8WithoutCarriageReturns) {
    TempDir dir;
    struct LoadCase {
        std::string bytes;
        std::optional<std::string> text;
    };
    const LoadCase cases[] = {
        {"var a = 1;\r\nPrint(a);\r\n", "var a = 1;\nPrint(a);\n"},
        {"\xEF\xBB\xBFvar \xC3\xA9;", "var \xC3\xA9;"},
        {"\xFF\xFEv\x00\xE9\x00\r\x00\n\x00"s, "v\xC3\xA9\n"},
        {"\xFE\xFF\x00v\x00\xE9"s, "v\xC3\xA9"},
        // Without a mark the bytes are taken as they are.
        {"\x93\xFA", "\x93\xFA"},
        {"", ""},
        {"\xFF\xFE\x00\x00v\x00\x00\x00"s, std::nullopt},
        {"\x00\x00\xFE\xFF\x00\x00\x00v"s, std::nullopt},
    };
    // Each case rewrites the same file name, so every read sees only that case's bytes.
    for (const LoadCase& c : cases) {
        const std::string file = dir.Write("script.js", c.bytes);
        EXPECT_EQ(TakeText(QFJS_LoadScript(file.c_str())), c.text) << testing::PrintToString(c.bytes);
        // A file that LoadScript refuses must be refused by the description reader as well.
        if (!c.text) {
            EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), std::nullopt);
        }
    }
}

TEST(LoadScript, UnreadableFilesGiveNull) {
    TempDir dir;
    // A null pointer, an empty path and a missing file all give null from both readers; the
    // directory checked below does too.
    for (const char* path : {static_cast<const char*>(nullptr), "", "/nonexistent/script.js"}) {
        EXPECT_EQ(TakeText(QFJS_LoadScript(path)), std::nullopt);
        EXPECT_EQ(TakeText(QFJS_GetScriptDescription(path)), std::nullopt);
    }
    EXPECT_EQ(TakeText(QFJS_LoadScript(dir.path().c_str())), std::nullopt);
    EXPECT_EQ(TakeText(QFJS_GetScriptDescription(dir.path().c_str())), std::nullopt);
}

// A named pipe in the script folder must not make the host's script list
// wait for a writer.
TEST(LoadScript, NamedPipesGiveNullAtOnce) {
    TempDir dir;
    const std::string fifo = qfjs_test::MakeFifo(dir, "pipe.js");
    ASSERT_FALSE(fifo.empty());
    // Each reader runs on its own thread, so a blocking open cannot hang the test itself. After
    // five seconds a failure is recorded, and the loop keeps waiting, calling OpenFifoPeers
    // between waits. The future from std::async would block in its destructor anyway.
    for (auto read : {QFJS_LoadScript, QFJS_GetScriptDescription}) {
        std::future<std::optional<std::string>> text =
            std::async(std::launch::async, [&] { return TakeText(read(fifo.c_str())); });
        if (text.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading a named pipe blocked";
            while (text.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                qfjs_test::OpenFifoPeers(fifo);
            }
        }
        // Once the read has returned, a named pipe must give null, as an unreadable file does.
        EXPECT_EQ(text.get(), std::nullopt);
    }
}

}  // namespace
