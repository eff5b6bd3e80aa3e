// The "Path" object: path arithmetic, special directories and temporary files
// that disappear with the filter context.
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <gtest/gtest.h>
#include <picojson.h>

#include "tests/services/service_script.h"
#include "tests/tools/test_util.h"

namespace {

using namespace std::string_literals;
using qfjs_test::Js;
using qfjs_test::ScopedEnv;
using qfjs_test::ShownRun;
using qfjs_test::TempDir;

// One script expression and the exact text show() must print for it; since show prints JSON,
// strings keep their quotes and an absent result is the word null.
struct PathCase {
    std::string call;
    std::string shown;
};

// Each case gets its own fresh ShownRun, so state kept by a context (such as a remembered script
// file) cannot leak from one case into the next; the call text is streamed on failure to name the
// case.
void ExpectShown(const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) {
        ShownRun run;
        EXPECT_EQ(run.One("show(" + c.call + ")"), c.shown) << c.call;
    }
}

// The expectations show that ".." never climbs above the root ('/a/b' with '../../../x' gives
// "/x"), that an absolute second part replaces the first, that "." parts and trailing slashes are
// dropped, and that a backslash counts as a separator. They also show that a single argument gives
// null.
TEST(PathObject, Combine) {
    // Relative inputs are resolved against the process's current directory, so those expected
    // texts are built from it at run time: 'rel' with 'x' gives cwd + "/rel/x", and '' with 'x'
    // gives cwd + "/x".
    const std::string cwd = boost::filesystem::current_path().string();
    ExpectShown({
        {"Path.Combine('/a/b', '../c')", "\"/a/c\""},
        {"Path.Combine('/a/b', '.')", "\"/a/b\""},
        {"Path.Combine('/', '.')", "\"/\""},
        {"Path.Combine('/a/b', '/x/y')", "\"/x/y\""},
        {"Path.Combine('/a/b/', 'c')", "\"/a/b/c\""},
        {"Path.Combine('/a/b', './x/./y/')", "\"/a/b/x/y\""},
        {"Path.Combine('/a', '..')", "\"/\""},
        {"Path.Combine('/', '..')", "\"/\""},
        {"Path.Combine('/a/b', '../../../x')", "\"/x\""},
        {"Path.Combine('/a', 'b\\\\c.png')", "\"/a/b/c.png\""},
        {"Path.Combine('rel', 'x')", "\"" + cwd + "/rel/x\""},
        {"Path.Combine('', 'x')", "\"" + cwd + "/x\""},
        {"Path.Combine('/a')", "null"},
    });
}

// Only the last dot starts an extension, so "b.tar.gz" loses just ".gz", and a leading dot as in
// ".bashrc" makes the whole name the extension. RemoveFileName treats a backslash as a separator,
// while FileNameOf keeps it inside the name. ReplaceExtension takes the new extension with or
// without its dot, and '' removes it. A number such as 12.5 is read as its text "12.5".
TEST(PathObject, FileNamesAndExtensions) {
    ExpectShown({
        {"Path.RemoveFileName('/a/b/c.txt')", "\"/a/b\""},
        {"Path.RemoveFileName('c.txt')", "\"\""},
        {"Path.RemoveFileName('a\\\\b/c')", "\"a/b\""},
        {"Path.RemoveExtension('/a/b.tar.gz')", "\"/a/b.tar\""},
        {"Path.RemoveExtension('/a/.bashrc')", "\"/a/\""},
        {"Path.RemoveExtension('/a/b')", "\"/a/b\""},
        {"Path.ReplaceExtension('x/y.txt', 'png')", "\"x/y.png\""},
        {"Path.ReplaceExtension('x/y.txt', '.png')", "\"x/y.png\""},
        {"Path.ReplaceExtension('x/y.txt', '')", "\"x/y\""},
        {"Path.ReplaceExtension('x/y', 'png')", "\"x/y.png\""},
        {"Path.FileNameOf('/a/b.tar.gz')", "\"b.tar.gz\""},
        {"Path.FileNameOf('/a/b.tar.gz', false)", "\"b.tar.gz\""},
        {"Path.FileNameOf('/a/b.tar.gz', true)", "\"b.tar\""},
        {"Path.FileNameOf('/a/.bashrc')", "\".bashrc\""},
        {"Path.FileNameOf('/a/.bashrc', true)", "\"\""},
        {"Path.FileNameOf('a\\\\b.txt')", "\"a\\\\b.txt\""},
        {"Path.ExtensionOf('/a/b.tar.gz')", "\".gz\""},
        {"Path.ExtensionOf('/a/.bashrc')", "\".bashrc\""},
        {"Path.ExtensionOf('/a/b')", "\"\""},
        {"Path.ExtensionOf('/a/..')", "\"\""},
        {"Path.ExtensionOf('/a/.')", "\"\""},
        {"Path.ExtensionOf(12.5)", "\".5\""},
    });
}

TEST(PathObject, EveryMethodWithoutArgumentsGivesNull) {
    // Every method is called with no arguments, each in a separate run; ReplaceExtension is also
    // checked below with only its first argument, since it needs two.
    for (const char* method : {"GetSpecialPath", "Combine", "RemoveFileName", "RemoveExtension", "ReplaceExtension",
                               "FileNameOf", "ExtensionOf"}) {
        ShownRun run;
        EXPECT_EQ(run.One("show(Path."s + method + "())"), "null") << method;
    }
    ShownRun run;
    EXPECT_EQ(run.One("show(Path.ReplaceExtension('a.txt'))"), "null");
}

TEST(PathObject, SpecialPaths) {
    TempDir config;
    // The file names the documents folder relative to $HOME, and XDG_CONFIG_HOME points at this
    // directory so it is the one read. HOME is fixed, so every expected path is known in advance.
    config.Write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    ScopedEnv home("HOME", "/home/scripter");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    // Names match without regard to case. DESKTOP, which the file does not list, still gives HOME
    // + "/Desktop". The plural 'DOCUMENTS', 'SOURCE' without a script file, and '' all give null.
    ExpectShown({
        {"Path.GetSpecialPath('HOME')", "\"/home/scripter\""},
        {"Path.GetSpecialPath('home')", "\"/home/scripter\""},
        {"Path.GetSpecialPath('Document')", "\"/home/scripter/Dokumente\""},
        {"Path.GetSpecialPath('DESKTOP')", "\"/home/scripter/Desktop\""},
        {"Path.GetSpecialPath('SOURCE')", "null"},
        {"Path.GetSpecialPath('DOCUMENTS')", "null"},
        {"Path.GetSpecialPath('')", "null"},
    });
}

TEST(PathObject, SourceIsTheScriptFilesDirectory) {
    ShownRun run;
    // With ScriptFile in the request, 'source' names the directory of that file, here "/a/b" for
    // "/a/b/c.js".
    run.request().Set("ScriptFile", picojson::value("/a/b/c.js"));
    EXPECT_EQ(run.One("show(Path.GetSpecialPath('source'))"), "\"/a/b\"");
    // The script file stays known to later executions of the context.
    run.request().Remove("ScriptFile");
    // The request of this second execution has no ScriptFile, so "/a/b" can only come from what
    // the context kept; the uppercase spelling works like the lowercase one.
    EXPECT_EQ(run.One("show(Path.GetSpecialPath('SOURCE'))"), "\"/a/b\"");
}

bool Exists(const std::string& path) {
    return boost::filesystem::exists(path);
}

TEST(PathObject, TemporaryFilesLiveAsLongAsTheContext) {
    ShownRun run;
    // The four calls give no extension, 'png' without a dot, '.tar.gz' with one, and an explicit
    // undefined, which must behave like no argument.
    const std::vector<std::string> lines =
        run("show(Path.GenerateTemp()); show(Path.GenerateTemp('png')); show(Path.GenerateTemp('.tar.gz'));"
            "show(Path.GenerateTemp(undefined))");
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::string> files;
    // Each name ends in ".tmp" followed by the requested extension with exactly one dot: 'png'
    // gives ".tmp.png", '.tar.gz' gives ".tmp.tar.gz", and no argument or undefined gives plain
    // ".tmp".
    const char* suffixes[] = {".tmp", ".tmp.png", ".tmp.tar.gz", ".tmp"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        picojson::value shown;
        // picojson::parse returns an empty error string on success, so a non-empty result means
        // the printed line was not JSON.
        ASSERT_TRUE(picojson::parse(shown, lines[i]).empty());
        ASSERT_TRUE(shown.is<std::string>()) << lines[i];
        const std::string name = shown.get<std::string>();
        EXPECT_TRUE(boost::starts_with(name, "/tmp/jsf")) << name;
        EXPECT_TRUE(boost::ends_with(name, suffixes[i])) << name;
        // The file itself, the ".tmp" file and the reserving file all exist.
        const std::string tmp = name.substr(0, name.find(".tmp") + 4);
        // The cut above ends at the first ".tmp". For a name N.tmp.png, tmp is N.tmp and reserved
        // is N with those four characters removed again.
        const std::string reserved = tmp.substr(0, tmp.size() - 4);
        // All three files must exist and be empty; every one is collected so that the check after
        // destroying the context can cover it.
        for (const std::string& file : {name, tmp, reserved}) {
            EXPECT_TRUE(Exists(file)) << file;
            EXPECT_EQ(boost::filesystem::file_size(file), 0u) << file;
            files.push_back(file);
        }
    }
    // A file the script removed itself does not disturb the clean-up.
    const std::string name = lines[0].substr(1, lines[0].size() - 2);
    // The names are plain paths, so dropping the surrounding quotes of the JSON line gives the
    // path. The script deletes this first file itself, so the clean-up later meets a file that is
    // already gone.
    EXPECT_EQ(run.One("show(System.DeleteFile(" + Js(name) + "))"), "true");

    // Destroying the context must remove every collected file, all three per call, including the
    // ones left beside the file the script deleted.
    run.context().Destroy();
    for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
}

TEST(PathObject, TemporaryExtensionNamesNoOtherDirectory) {
    ShownRun run;
    // An extension carrying directory parts gives null instead of a file outside the temporary
    // directory.
    EXPECT_EQ(run.One("show(Path.GenerateTemp('/../../x'))"), "null");
    // The C++ text '\\0' reaches the script as the escape \0, so the extension holds a NUL
    // character; that too gives null.
    EXPECT_EQ(run.One("show(Path.GenerateTemp('png\\0x'))"), "null");
}

// Each call either makes argument conversion throw (a toString that throws, or a Symbol that
// cannot become a string) or runs a method on a receiver that is not Path. In every case the
// exception must reach the script's catch rather than the method returning.
TEST(PathObject, ThrowingArgumentsEndTheCall) {
    for (const char* call : {"Path.Combine({toString() { throw 1; }}, 'x')", "Path.GenerateTemp(Symbol())",
                             "Path.FileNameOf(Symbol())", "Path.GetSpecialPath.call({}, 'HOME')"}) {
        ShownRun run;
        EXPECT_EQ(run.One("try { "s + call + "; show('returned'); } catch (e) { show('caught'); }"), "\"caught\"")
            << call;
    }
}

}  // namespace
