// Command lines of System.Execute and System.Spawn: word splitting and the
// search for the program in PATH.
#include "tools/command_line.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/test_util.h"

namespace {

using qfjs_test::ScopedEnv;
using qfjs_test::TempDir;
using qfjsbinding::FindProgramInPath;
using qfjsbinding::SplitCommandLine;
using Words = std::vector<std::string>;

// The cases show that only spaces split words (a tab stays inside a word), that leading, trailing
// and repeated spaces give no empty words, and that empty or all-space lines give none at all. A
// quote pair around a whole word is removed and keeps its spaces. Quotes inside a word stay, yet
// still protect spaces. A backslash before a quote gives a literal quote, and a quote left open is
// kept as text.
TEST(CommandLine, SplitsAtSpacesOutsideQuotes) {
    const std::pair<const char*, Words> cases[] = {
        {"", {}},
        {"   ", {}},
        {"echo a b", {"echo", "a", "b"}},
        {"  echo   a  ", {"echo", "a"}},
        {"sh -c \"exit 7\"", {"sh", "-c", "exit 7"}},
        {"say \"\"", {"say", ""}},
        {"a\"b c\"d", {"a\"b c\"d"}},
        {"echo \\\"x\\\"", {"echo", "\"x\""}},
        {"tab\tkept", {"tab\tkept"}},
        {"\"", {"\""}},
        {"open \"unterminated quote", {"open", "\"unterminated quote"}},
    };
    // Streaming the line into the failure message names the case that failed.
    for (const auto& [line, words] : cases) {
        EXPECT_EQ(SplitCommandLine(line), words) << line;
    }
}

// Writes a tiny shell script and sets its permission bits, so a test can make a file of the wanted
// name that is or is not executable.
void MakeFile(const TempDir& dir, const std::string& name, mode_t mode) {
    dir.Write(name, "#!/bin/sh\n");
    chmod(dir.File(name).c_str(), mode);
}

// The three PATH entries are searched in order. The first holds a file without execute permission
// and the second a directory of the same name, so both must be passed over for the third's full
// path. Unknown names and the empty name give "".
TEST(CommandLine, FindsTheFirstExecutableFileInPath) {
    TempDir first;
    TempDir second;
    TempDir third;
    MakeFile(first, "tool", 0644);                                // not executable
    boost::filesystem::create_directory(second.path() / "tool");  // a directory
    MakeFile(third, "tool", 0755);
    const std::string path = first.path().string() + ":" + second.path().string() + ":" + third.path().string();
    ScopedEnv env("PATH", path.c_str());
    EXPECT_EQ(FindProgramInPath("tool"), third.File("tool"));
    EXPECT_EQ(FindProgramInPath("no-such-tool"), "");
    EXPECT_EQ(FindProgramInPath(""), "");
}

// A word holding a slash comes back exactly as given, whatever PATH holds; here PATH names a
// directory that does not exist.
TEST(CommandLine, ThePathItselfIsNotSearchedForWordsWithSlash) {
    ScopedEnv env("PATH", "/nonexistent");
    EXPECT_EQ(FindProgramInPath("./tool"), "./tool");
    EXPECT_EQ(FindProgramInPath("/bin/sh"), "/bin/sh");
}

// The working directory is changed for the whole process and set back at the end, so later tests
// see the old one.
TEST(CommandLine, ProgramsInTheCurrentDirectoryAreNotFoundUnlessPathSaysSo) {
    TempDir dir;
    MakeFile(dir, "local-tool", 0755);
    const boost::filesystem::path previous = boost::filesystem::current_path();
    boost::filesystem::current_path(dir.path());
    {
        ScopedEnv env("PATH", "/nonexistent");
        EXPECT_EQ(FindProgramInPath("local-tool"), "");
    }
    {
        // An empty PATH entry (here between the two trailing colons) stands for the current
        // directory, and a match there is returned as a relative "./" path.
        ScopedEnv env("PATH", "/nonexistent::");
        EXPECT_EQ(FindProgramInPath("local-tool"), "./local-tool");
    }
    boost::filesystem::current_path(previous);
}

// With PATH removed, the lookup still finds sh in a default search list. Only the file name is
// checked, as its directory differs between systems.
TEST(CommandLine, UnsetPathMeansTheSystemDefault) {
    ScopedEnv env("PATH", nullptr);
    const std::string sh = FindProgramInPath("sh");
    EXPECT_FALSE(sh.empty());
    EXPECT_EQ(boost::filesystem::path(sh).filename(), "sh");
}

}  // namespace
