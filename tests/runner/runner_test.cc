// qfjs as a user runs it: exit statuses, what reaches standard output and
// standard error, --json, the order of -p parameters, progress, Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "runner_process.h"

namespace runner_test {
namespace {

using Runner = RunnerTest;

TEST_F(Runner, PrintsMessagesAndStatusTexts) {
    Script("a.js",
           "Print('one'); MessageBox('two', 2); SetStatus('busy'); Print(); SetProgress(1, 2); Print('\\u00e9')");
    // Print without arguments writes an empty line. MessageBox's two arguments appear joined as
    // "two2". The escaped é arrives as its UTF-8 bytes C3 A9. The status text and the single
    // progress line go to standard error.
    Finished done = Run({"a.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, "one\ntwo2\n\n\xC3\xA9\n");
    EXPECT_EQ(done.err, "busy\nprogress: 50%\n");
}

TEST_F(Runner, ProgressLinesAtMostEveryTenthAndEverySecond) {
    // Without a terminal: the first report at once, later ones only in
    // another tenth of the way and a second after the line before, so 1000
    // reports in a row make no line. Totals of 0 or less say nothing; done
    // is limited to 0..total.
    Script("p.js",
           "function Wait(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }"
           "SetProgress(5, 0); SetProgress(1, -3); SetProgress(20, 8);"
           "for (var i = 0; i <= 1000; i++) SetProgress(i, 1000);"
           "Wait(1100); SetProgress(-4, 8); SetProgress(7, 8);"
           "Wait(1100); SetProgress(1, 3); SetProgress(2, 3);"
           "Wait(1100); SetProgress(39, 100);"
           "Print(SetProgress(1, 3));");
    // Traced: totals of 0 and -3 print nothing; 20 of 8 is limited to 100% and is the first line;
    // the 1001 loop reports fall within that same second. After the wait, -4 of 8 is limited to
    // 0%, and 7 of 8 comes too soon after it. After the next wait, 1 of 3 gives 33% and 2 of 3 is
    // too soon. 39 of 100 is less than a tenth past 33%. SetProgress returns true.
    Finished done = Run({"p.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, "true\n");
    EXPECT_EQ(done.err, "progress: 100%\nprogress: 0%\nprogress: 33%\n");

    Script("q.js", "SetProgress(1, 2); SetStatus('status texts stay'); SetProgress(2, 2);");
    // --quiet drops the progress lines but keeps the status texts.
    done = Run({"--quiet", "q.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.err, "status texts stay\n");
}

TEST_F(Runner, ProgressBarOnATerminal) {
    // A pseudo-terminal serves as the runner's standard error so that it draws a bar; O_NOCTTY
    // keeps it from becoming this process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    Script("bar.js",
           "SetProgress(1, 4); SetProgress(1, 4); SetStatus('half'); SetProgress(2, 4); Print('out');"
           "SetProgress(4, 4);");
    // The terminal's path is passed as errPath, so done.err reads the unused "err" file, and the
    // bar is read from the master side below.
    Finished done = Wait(Start({"bar.js"}, std::string(), terminal));
    // Everything the runner wrote is waiting in the terminal.
    std::string screen;
    // Non-blocking reads end the loop once nothing more is waiting, instead of blocking on an
    // empty terminal.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, got);
    close(master);

    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, "out\n");
    // The bar is drawn in place, wiped before the status line, drawn again
    // (also for an unchanged value after a wipe), and wiped at the end. The
    // terminal turns each line end into "\r\n".
    const std::string wipe = "\r\033[K";
    // The bar is 30 cells wide: 1 of 4 fills 7 (30 × 0.25 = 7.5, rounded down), 2 of 4 fills 15
    // and 4 of 4 fills all 30. The repeated 1 of 4 adds nothing. Print goes to the output file,
    // not the terminal, so it does not wipe the bar.
    EXPECT_EQ(screen, "\r[#######.......................] 25%" + wipe + "half\r\n" +
                          "\r[###############...............] 50%" + "\r[##############################] 100%" + wipe);
}

TEST_F(Runner, ParametersInCommandLineOrder) {
    Script("p.js", "for (var i = 0; i < 4; i++) Print(i, '=', UserParam[i]);");
    // Options may follow the script, and -p, --param VALUE and --param=VALUE all count in order.
    // Only three parameters are given, so index 3 prints nothing. --json appends its line after
    // the script's own output.
    Finished done = Run({"-p", "first", "p.js", "--param", "two words", "--json", "--param=3"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out,
              "0=first\n1=two words\n2=3\n3=\n"
              R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})"
              "\n");
    EXPECT_EQ(done.err, "");
}

TEST_F(Runner, JsonLineReportsAFailedRunToo) {
    Script("f.js", "SetVersion(8); Print('before'); Result = 5; ErrorMessage = 'bad input';");
    // Result 5 together with an ErrorMessage fails the run; the JSON line and standard error carry
    // the same two-line message.
    Finished done = Run({"f.js", "--json"});
    EXPECT_EQ(done.exitStatus, 1);
    EXPECT_EQ(done.out,
              "before\n"
              R"({"ErrorMessage":"Script result code 5\nbad input","ScriptResult":1104})"
              "\n");
    EXPECT_EQ(done.err, "Script result code 5\nbad input\n");
}

TEST_F(Runner, VersionEightResultJsonNamesTheResultPicture) {
    // ResultPicture is a picture of the run; assigning something else leaves
    // none.
    Script("v8.js", "SetVersion(8)");
    Finished done = Run({"--json", "v8.js"});
    EXPECT_EQ(done.exitStatus, 0);
    // rfind from position 0 checks that the output starts with this text; the second check rules
    // out the "0" that names no picture.
    EXPECT_EQ(done.out.rfind(R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":")", 0), 0u) << done.out;
    EXPECT_EQ(done.out.find(R"("V8ResultPicture":"0")"), std::string::npos) << done.out;

    Script("none.js", "SetVersion(8); ResultPicture = 5;");
    done = Run({"--json", "none.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})"
                        "\n");
}

TEST_F(Runner, FailedScriptsExitWithOne) {
    // Under an error's message qfjs names its place (FILE:LINE:COLUMN, 1-based)
    // and the call chain; "@" stands for the script's absolute path.
    struct Case {
        const char* script;
        const char* err;
        const char* place;
    } const cases[] = {
        {"throw 'bad';", "Exception in script\nUncaught bad\nPosition: line 1, column 0 \n", "@:1:1\n    at @:1:1\n"},
        {"var a = ;", "Script compilation error\nSyntaxError: Unexpected token ';'\nPosition: line 1, column 8 \n",
         "@:1:9\n"},
        {"Result = 7", "Script result code 7\n", ""},
        {"Quit(3); Print('not shown')", "Script result code 3\n", ""},
        {"Result = -2", "qfjs: the script ended with result -1\n", ""},
    };
    // Each Position line counts columns from 0 and each place line from 1, so column 8 becomes
    // :1:9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // canonical resolves symbolic links in the temporary folder's path, so the path matches
        // the absolute path qfjs prints.
        const std::string path = fs::canonical(Script("fail.js", c.script)).string();
        std::string place = c.place;
        for (std::size_t at = place.find('@'); at != std::string::npos; at = place.find('@', at)) {
            place.replace(at, 1, path);
            // Moving past the inserted path keeps any "@" inside that path from being replaced
            // again.
            at += path.size();
        }
        // -o names an output picture that a failed run must not write.
        Finished done = Run({"fail.js", "-o", "never.png"});
        EXPECT_EQ(done.exitStatus, 1);
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err, c.err + place);
        EXPECT_FALSE(fs::exists(dir_ / "never.png"));
    }
}

TEST_F(Runner, QuitWithoutCodeSucceeds) {
    Script("q.js", "Print('a'); Quit(); Print('b');");
    Finished done = Run({"q.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, "a\n");
}

TEST_F(Runner, UsageAndFileErrorsExitWithTwo) {
    Script("ok.js", "Print('ran')");
    Script("not-a-picture.png", "just text");
    fs::create_directory(dir_ / "folder");
    std::vector<std::string> tooMany = {"ok.js"};
    // A command line with 257 parameters is one of the usage errors below.
    for (int i = 0; i < 257; ++i) {
        tooMany.push_back("-p");
        tooMany.push_back("x");
    }
    // Each line is a usage or file error. They cover a missing or repeated script, a missing
    // option value and an unknown option. Others give a bad input picture or output path, or
    // selections and colors with the wrong count, sign, range or kind of number. The rest are bad
    // inspector addresses and a missing or unwritable CPU profile path.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"ok.js", "-p"},
        {"ok.js", "--frobnicate"},
        {"ok.js", "ok.js"},
        {"missing.js"},
        {"."},
        tooMany,
        {"ok.js", "-i"},
        {"ok.js", "--in="},
        {"ok.js", "-i", "missing.png"},
        {"ok.js", "-i", "not-a-picture.png"},
        {"ok.js", "-i", "folder"},
        {"ok.js", "-o", "a.png", "--out", "b.png"},
        {"ok.js", "-o", "no-such-folder/a.png"},
        {"ok.js", "-o", "folder"},
        {"ok.js", "--selection", "1,2,3"},
        {"ok.js", "--selection", "1,2,-3,4"},
        {"ok.js", "--selection", "1,2,3,4.5"},
        {"ok.js", "--selection=a,b,c,d"},
        {"ok.js", "--selection", "2147483647,0,1,1"},
        {"ok.js", "--color", "1,2"},
        {"ok.js", "--color", "300,0,0"},
        {"ok.js", "--color", "1,2,3,4,256"},
        {"ok.js", "--color", "1,2,3,4,5.5"},
        {"ok.js", "--color", "1,2,3,4,5,6"},
        {"ok.js", "--color", "nan,0,0"},
        {"ok.js", "--inspect=70000"},
        {"ok.js", "--inspect=localhost:x"},
        {"ok.js", "--inspect-brk=:9229"},
        {"ok.js", "--inspect-brk=[::1]"},
        {"ok.js", "--cpu-prof"},
        {"ok.js", "--cpu-prof", "no-such-folder/run.cpuprofile"},
    };
    for (const auto& args : commandLines) {
        std::string trace;
        for (const std::string& a : args) trace += a + " ";
        // The 257-parameter line would make an unreadable trace, so traces are cut at 80
        // characters.
        SCOPED_TRACE(trace.size() > 80 ? trace.substr(0, 80) + "..." : trace);
        Finished done = Run(args);
        EXPECT_EQ(done.exitStatus, 2);
        EXPECT_EQ(done.out, "");
        // Each such message must start with "qfjs: ".
        EXPECT_EQ(done.err.rfind("qfjs: ", 0), 0u) << done.err;
    }
    // An empty command line also shows the usage on standard error.
    EXPECT_NE(Run({}).err.find("usage: qfjs [options] SCRIPT.js"), std::string::npos);
    EXPECT_EQ(Run({"ok.js", "-i", "missing.png"}).err, "qfjs: cannot read the picture missing.png: no such file\n");
}

TEST_F(Runner, HelpGoesToStandardOutput) {
    // Unlike a usage error, --help exits with 0 and writes to standard output.
    Finished done = Run({"--help"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out.rfind("usage: qfjs [options] SCRIPT.js", 0), 0u);
    for (const char* option :
         {"--in", "--out", "--param", "--selection", "--color", "--json", "--quiet", "--version"}) {
        EXPECT_NE(done.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(done.err, "");
}

TEST_F(Runner, VersionNeedsNoScript) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--version", "ignored.js", "-p", "x"}}) {
        // Anything after --version is ignored, even a script that does not exist and its
        // parameters.
        Finished done = Run(args);
        EXPECT_EQ(done.exitStatus, 0);
        // qfjs and the library it runs share the build's version; V8's and
        // the image libraries' follow, one a line.
        EXPECT_EQ(
            done.out.rfind(
                "qfjs " QFJS_PROJECT_VERSION "\nscript engine: libqfjsbinding " QFJS_PROJECT_VERSION "\nV8: 10.2.", 0),
            0u)
            << done.out;
        for (const char* library :
             {"\nimage libraries: libvips 8.", ", libpng 1.", ", giflib 5.", ", libzip 1.", ", pugixml 1."}) {
            EXPECT_NE(done.out.find(library), std::string::npos) << library << " in " << done.out;
        }
        EXPECT_EQ(done.err, "");
    }
}

TEST_F(Runner, ScriptPathsMayBeAbsoluteOrStartWithADash) {
    const fs::path script = Script("-dash.js", "Print('dash')");
    // "--" ends the options, so -dash.js is taken as the script.
    EXPECT_EQ(Run({"--", "-dash.js"}).out, "dash\n");
    EXPECT_EQ(Run({script.string()}).out, "dash\n");
}

TEST_F(Runner, ScriptFileIsTheAbsolutePath) {
    const fs::path script = Script("where.js", "Print(System.ExecutingScript)");
    // The relative ./where.js is resolved against the test folder, which is the child's working
    // directory.
    Finished done = Run({"./where.js"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, fs::canonical(script).string() + "\n");
}

TEST_F(Runner, CtrlCTerminatesTheScript) {
    // Both versions: the endless loop swallows ordinary exceptions, and the
    // version 7 run has already fetched its source.
    const char* scripts[] = {
        "Print('started'); while (true) { try { for (;;) {} } catch (e) { Print('caught'); } }",
        "SetVersion(7); var l = Image.CreateCopyLayer(0); Print('started'); for (;;) { l.PixelAt(0, 0).r = 1; }",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        Script("loop.js", text);
        // -o never.png lets the test check below that an interrupted run writes no picture.
        const pid_t pid = Start({"loop.js", "-o", "never.png"});
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls the output file for at most 30 seconds until the script has printed, so SIGINT
        // arrives while the loop runs.
        while (Output() != "started\n" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (Output() != "started\n") {
            // SIGKILL and a Wait reap the child before the test fails, so it does not outlive the
            // test.
            kill(pid, SIGKILL);
            Wait(pid);
            FAIL() << "the script did not start: " << Output();
        }
        kill(pid, SIGINT);
        Finished done = Wait(pid);
        // 130 is the usual 128 plus SIGINT's number, 2.
        EXPECT_EQ(done.exitStatus, 130);
        EXPECT_EQ(done.out, "started\n");
        EXPECT_EQ(done.err, "qfjs: interrupted\n");
        EXPECT_FALSE(fs::exists(dir_ / "never.png"));
    }
}

}  // namespace
}  // namespace runner_test
