// The "System" object: properties, environment, running programs without
// leaving zombies, and file management.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <picojson.h>

#include "host/lib/factory.h"
#include "tests/services/service_script.h"
#include "tests/tools/test_util.h"

namespace {

using namespace std::string_literals;
using qfjs_test::Js;
using qfjs_test::ReadBytes;
using qfjs_test::ScopedEnv;
using qfjs_test::ShownRun;
using qfjs_test::TempDir;

// True when this process has no child at all, finished or running: every
// child it ever had has been reaped.
bool NoChildProcesses() {
    // With WNOHANG, waitpid returns 0 while children exist but none has changed state, a pid when
    // one has ended (and reaps it), and -1 with ECHILD only when none exist at all; only that last
    // outcome counts as true.
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(SystemObject, Properties) {
    ShownRun run;
    // Without a ScriptFile in the request, ExecutingScript is null.
    EXPECT_EQ(run.One("show([System.OSType, System.ExecutingScript])"), "[\"Linux\",null]");
    run.request().Set("ScriptFile", picojson::value("C:\\scripts\\blur.js"));
    // Backslashes in the script path come back as slashes; the drive prefix is kept.
    EXPECT_EQ(run.One("show(System.ExecutingScript)"), "\"C:/scripts/blur.js\"");
    // Assigning to OSType leaves it unchanged, and the assignment does not make the script fail.
    EXPECT_EQ(run.One("System.OSType = 'macOS'; show(System.OSType)"), "\"Linux\"");
}

TEST(SystemObject, GetEnv) {
    ScopedEnv set("QFJS_TEST_VARIABLE", "value \xC3\xA9");
    ScopedEnv unset("QFJS_TEST_UNSET", nullptr);
    ScopedEnv home("HOME", "/home/scripter");
    ShownRun run;
    // A value with non-ASCII bytes comes back as the same UTF-8 text. An unset variable, an empty
    // name, a name with an embedded NUL, and no argument all give null.
    EXPECT_EQ(run.One("show([System.GetEnv('QFJS_TEST_VARIABLE'), System.GetEnv('QFJS_TEST_UNSET'),"
                      "System.GetEnv('HOME'), System.GetEnv(''), System.GetEnv('HOME\\0X'), System.GetEnv()])"),
              "[\"value \xC3\xA9\",null,\"/home/scripter\",null,null,null]");
}

// Runs with the process's standard output sent to a file, as a host's output
// would be; returns what was written there.
class CapturedStdout {
public:
    // Pending stdio output is flushed before the descriptor is swapped, so it still goes to the
    // old target.
    explicit CapturedStdout(const std::string& file) {
        std::fflush(stdout);
        // saved_ keeps a duplicate of the real standard output so the destructor can restore it.
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Child processes inherit descriptor 1, so whatever programs started meanwhile write lands
        // in the file.
        dup2(fd, STDOUT_FILENO);
        // After dup2, descriptor 1 refers to the file on its own, so the extra descriptor can be
        // closed.
        close(fd);
    }
    ~CapturedStdout() {
        // Output written during the capture is flushed into the file before standard output is
        // restored.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

TEST(SystemExecute, ExitStatusesAndInheritedOutput) {
    TempDir dir;
    const std::string out = dir.File("stdout");
    std::string shown;
    {
        CapturedStdout capture(out);
        ShownRun run;
        // The expected statuses are 1 for false, 0 for true, 0 for echo, and 7 for the sh exit.
        // The single-string command is split into words, with double quotes grouping one argument;
        // its kill by signal 9 is reported as 137 = 128 + 9.
        shown = run.One(
            "show([System.Execute('false'), System.Execute('true'), System.Execute('echo', 'a', 'b'),"
            "System.Execute('sh', '-c', '\"exit 7\"'), System.Execute('sh -c \"kill -9 $$\"')])");
    }
    EXPECT_EQ(shown, "[1,0,0,7,137]");
    // The separate echo arguments arrive joined by a space in the captured file, which shows the
    // child inherited this process's standard output.
    EXPECT_EQ(ReadBytes(out), "a b\n");
    EXPECT_TRUE(NoChildProcesses());
}

TEST(SystemExecute, ProgramsThatCannotStartGiveNull) {
    TempDir dir;
    // Executable by its mode, but neither a binary nor a script with "#!".
    const std::string junk = dir.Write("junk", "\x01\x02\x03 not a program");
    // junk is executable by its mode, yet it is neither a binary nor a "#!" script.
    chmod(junk.c_str(), 0755);
    const std::string plain = dir.Write("plain", "#!/bin/sh\n");
    // plain has a "#!" line but no execute bits.
    chmod(plain.c_str(), 0644);
    const std::string calls[] = {
        "System.Execute('qfjs-no-such-program-anywhere')",
        "System.Execute('')",
        "System.Execute('   ')",
        "System.Execute('', 'echo')",
        "System.Execute('echo\\0', 'x')",
        "System.Execute(" + Js(dir.File("missing")) + ")",
        "System.Execute(" + Js(junk) + ")",
        "System.Execute(" + Js(plain) + ")",
        "System.Execute(" + Js(dir.path().string()) + ")",
        "System.Execute()",
    };
    // Every call must give null and leave no child behind, not even a finished one waiting to be
    // reaped.
    for (const std::string& call : calls) {
        ShownRun run;
        EXPECT_EQ(run.One("show(" + call + ")"), "null") << call;
        EXPECT_TRUE(NoChildProcesses()) << call;
    }
}

TEST(SystemExecute, ProgramIsLookedUpInPath) {
    TempDir bin;
    const std::string tool = bin.Write("qfjs-test-tool", "#!/bin/sh\nexit 42\n");
    chmod(tool.c_str(), 0755);
    // The test directory is put in front of the existing PATH, so the tool is found by name alone.
    const std::string path = bin.path().string() + ":" + std::getenv("PATH");
    ScopedEnv env("PATH", path.c_str());
    ShownRun run;
    // The tool script exits with 42, and that status is what Execute returns.
    EXPECT_EQ(run.One("show(System.Execute('qfjs-test-tool'))"), "42");
}

// Ends every child of this process (for a run that would otherwise wait for
// one forever).
void KillChildren() {
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    // On Linux, each /proc/self/task/<tid>/children file lists the pids of the children started by
    // that thread; the loop stops on the first iteration error.
    for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end; task.increment(error)) {
        std::ifstream children((task->path() / "children").string());
        // Pids are read whitespace-separated until extraction fails, and each one gets SIGKILL.
        for (pid_t pid = 0; children >> pid;) kill(pid, SIGKILL);
    }
}

// The host's termination reaches a script that waits for a child: the child
// is ended (SIGTERM, then SIGKILL when it ignores that) and reaped, and the
// run ends with -1 at once.
TEST(SystemExecute, TheHostsTerminationEndsTheChildAndTheRun) {
    // The second case traps SIGTERM with an empty action and busy-loops, so only SIGKILL can end
    // it.
    struct Case {
        const char* name;
        const char* call;
    } const cases[] = {
        {"sleep", "System.Execute('sleep', '60')"},
        {"ignores SIGTERM", "System.Execute('sh', '-c', '\"trap \\'\\' TERM; while :; do :; done\"')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qfjs_test::ScriptContext context;
        qfjs_test::Recorder recorder;
        // 'started' is printed before the call and is the text handed to RunAndStop; 'after' must
        // never appear.
        const std::string script = std::string("Print('started'); ") + c.call + "; Print('after');";
        const qfjs_test::StoppedRun stopped =
            qfjs_test::RunAndStop(context, script, recorder, qfjs_test::Request(&recorder), "started",
                                  std::chrono::seconds(10), KillChildren);
        // The run reports result -1 with an empty error message.
        EXPECT_EQ(stopped.outcome.text, R"({"ErrorMessage":"","ScriptResult":-1})");
        // stopTime.count() must stay below 2000.0, so ending the child may not wait out the sleep.
        EXPECT_LT(stopped.stopTime.count(), 2000.0);
        EXPECT_EQ(recorder.messages, std::vector<std::string>{"started"});
        // The child must be reaped, not just signalled.
        EXPECT_TRUE(NoChildProcesses());
        // The context goes on normally.
        ShownRun run;
        // The same context then runs a new script, and Execute works in it again.
        EXPECT_EQ(run.Run(context, "show(System.Execute('true'))"), std::vector<std::string>{"0"});
    }
}

TEST(SystemSpawn, StartsDetachedAndLeavesNoZombie) {
    TempDir dir;
    const std::string marker = dir.File("spawned");
    ShownRun run;
    // Spawn gives true for both programs; the second one writes the marker file through sh.
    EXPECT_EQ(run.One("show([System.Spawn('true'), System.Spawn('sh', '-c', " +
                      Js("\"echo started > " + marker + "\"") + ")])"),
              "[true,true]");
    // The programs belong to the system now; this process has no child left.
    EXPECT_TRUE(NoChildProcesses());
    // The spawned program runs independently, so the marker is polled every 10 ms for up to 20
    // seconds before the final check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadBytes(marker) != "started\n" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadBytes(marker), "started\n");
}

TEST(SystemSpawn, WorksInAHostThatIgnoresChildSignals) {
    // The system then reaps every child itself and no wait finds one.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    // With SIGCHLD set to SIG_IGN, ended children are reaped by the system, and a later wait finds
    // no child; Spawn must still report true.
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    ShownRun run;
    const std::string shown = run.One("show([System.Spawn('true'), System.Spawn('qfjs-no-such-program-anywhere')])");
    // The previous action is restored before any check, so the rest of the test binary keeps
    // normal child handling.
    sigaction(SIGCHLD, &previous, nullptr);
    // An unknown program still gives false under these conditions.
    EXPECT_EQ(shown, "[true,false]");
    EXPECT_TRUE(NoChildProcesses());
}

TEST(SystemSpawn, ProgramsThatCannotStartGiveFalse) {
    TempDir dir;
    const std::string junk = dir.Write("junk", "\x01\x02\x03 not a program");
    chmod(junk.c_str(), 0755);
    // An unknown program, an empty or blank name, and a file that cannot run all give false.
    // Execute gives null in these cases, while Spawn gives false.
    for (const std::string& args : {"'qfjs-no-such-program-anywhere'"s, "''"s, "' '"s, Js(junk)}) {
        ShownRun run;
        EXPECT_EQ(run.One("show(System.Spawn(" + args + "))"), "false") << args;
        EXPECT_TRUE(NoChildProcesses()) << args;
    }
    ShownRun run;
    // Only a missing argument gives null from Spawn.
    EXPECT_EQ(run.One("show(System.Spawn())"), "null");
}

TEST(SystemFiles, CopyFile) {
    TempDir dir;
    const std::string source = dir.Write("source", "new");
    const std::string target = dir.Write("target", "old");
    const std::string fresh = dir.File("fresh");
    ShownRun run;
    const std::string s = Js(source);
    const std::string t = Js(target);
    // Leaving out the third argument, passing true, and passing undefined all refuse to overwrite,
    // so each gives false and the target keeps "old".
    EXPECT_EQ(run.One("show([System.CopyFile(" + s + ", " + t + "), System.CopyFile(" + s + ", " + t +
                      ", true), System.CopyFile(" + s + ", " + t + ", undefined)])"),
              "[false,false,false]");
    EXPECT_EQ(ReadBytes(target), "old");
    // Only an explicit false allows overwriting.
    EXPECT_EQ(run.One("show(System.CopyFile(" + s + ", " + t + ", false))"), "true");
    EXPECT_EQ(ReadBytes(target), "new");
    // A target that does not exist yet is written without the flag.
    EXPECT_EQ(run.One("show(System.CopyFile(" + s + ", " + Js(fresh) + "))"), "true");
    EXPECT_EQ(ReadBytes(fresh), "new");
    EXPECT_EQ(ReadBytes(source), "new");
}

TEST(SystemFiles, CopyFileFailures) {
    TempDir dir;
    const std::string source = dir.Write("source", "data");
    const std::string s = Js(source);
    // A copy onto itself, a missing source, a missing target directory, and a NUL in either path
    // all give false.
    const std::string calls[] = {
        // Onto itself, even when overwriting is allowed: the data must survive.
        "System.CopyFile(" + s + ", " + s + ", false)",
        "System.CopyFile(" + Js(dir.File("missing")) + ", " + Js(dir.File("x")) + ")",
        "System.CopyFile(" + s + ", " + Js(dir.File("no/such/dir/x")) + ")",
        "System.CopyFile(" + Js(source + "\0"s) + ", " + Js(dir.File("y")) + ")",
        "System.CopyFile(" + s + ", " + Js(dir.File("z") + "\0"s) + ")",
    };
    for (const std::string& call : calls) {
        ShownRun run;
        EXPECT_EQ(run.One("show(" + call + ")"), "false") << call;
    }
    // The source survives every failed call, including the copy onto itself.
    EXPECT_EQ(ReadBytes(source), "data");
    // A target name cut short at the NUL must not be created.
    EXPECT_FALSE(boost::filesystem::exists(dir.File("z")));
    ShownRun run;
    // With only a source given, the result is null.
    EXPECT_EQ(run.One("show(System.CopyFile(" + s + "))"), "null");
}

// Copies read and write regular files only: a named pipe without a peer
// (whose opening would wait forever) or a device is refused at once.
TEST(SystemFiles, CopyFileRefusesSpecialFilesAtOnce) {
    TempDir dir;
    const std::string fifo = qfjs_test::MakeFifo(dir, "fifo");
    ASSERT_FALSE(fifo.empty());
    // Writing to a pipe that has no reader raises SIGPIPE, whose default action would end the test
    // process, so the signal is ignored here.
    const qfjs_test::ScopedIgnoredSignal pipes(SIGPIPE);
    const std::string source = dir.Write("source", "data");
    const std::string calls[] = {
        "System.CopyFile(" + Js(fifo) + ", " + Js(dir.File("copy")) + ")",
        "System.CopyFile(" + Js(source) + ", " + Js(fifo) + ", false)",
        "System.CopyFile('/dev/zero', " + Js(dir.File("zeros")) + ")",
        "System.CopyFile(" + Js(source) + ", '/dev/null', false)",
    };
    // One context serves every call, so each refusal must also leave the context usable for the
    // next one.
    qfjs_test::ScriptContext context;
    for (const std::string& call : calls) {
        qfjs_test::Recorder recorder;
        // Each call runs under a five-second limit, with a callback that calls OpenFifoPeers for
        // the pipe.
        const qfjs_test::Outcome outcome = qfjs_test::RunWithin(
            context, std::string(qfjs_test::kShowPrelude) + "show(" + call + ")", qfjs_test::Request(&recorder).Text(),
            std::chrono::seconds(5), [&] { qfjs_test::OpenFifoPeers(fifo); });
        EXPECT_EQ(outcome.scriptResult(), 0) << call;
        // Every special source or target gives false, and the script completes normally.
        EXPECT_EQ(recorder.messages, std::vector<std::string>{"false"}) << call;
    }
    // Nothing is created from the pipe or from /dev/zero, and the source is untouched.
    EXPECT_FALSE(boost::filesystem::exists(dir.File("copy")));
    EXPECT_FALSE(boost::filesystem::exists(dir.File("zeros")));
    EXPECT_EQ(ReadBytes(source), "data");
}

TEST(SystemFiles, CopyingADirectoryMakesAnEmptyOne) {
    TempDir dir;
    boost::filesystem::create_directory(dir.path() / "folder");
    dir.Write("folder/inside", "x");
    ShownRun run;
    // Copying a directory gives true and creates a directory of the same kind, without its
    // contents.
    EXPECT_EQ(run.One("show(System.CopyFile(" + Js(dir.File("folder")) + ", " + Js(dir.File("copy")) + "))"), "true");
    EXPECT_TRUE(boost::filesystem::is_directory(dir.path() / "copy"));
    EXPECT_TRUE(boost::filesystem::is_empty(dir.path() / "copy"));
}

TEST(SystemFiles, MoveFile) {
    TempDir dir;
    const std::string source = dir.Write("source", "moved");
    const std::string target = dir.File("target");
    ShownRun run;
    // The second move gives false because the source is already gone, and a single argument gives
    // null.
    EXPECT_EQ(run.One("show([System.MoveFile(" + Js(source) + ", " + Js(target) + "), System.MoveFile(" + Js(source) +
                      ", " + Js(target) + "), System.MoveFile(" + Js(target) + ")])"),
              "[true,false,null]");
    EXPECT_FALSE(boost::filesystem::exists(source));
    EXPECT_EQ(ReadBytes(target), "moved");
}

TEST(SystemFiles, DeleteFile) {
    TempDir dir;
    const std::string file = dir.Write("file", "x");
    boost::filesystem::create_directory(dir.path() / "empty");
    boost::filesystem::create_directory(dir.path() / "full");
    dir.Write("full/inside", "x");
    ShownRun run;
    // The order matters. The NUL path gives false and deletes nothing. The real path then gives
    // true, and again false once it is gone. An empty directory gives true, a non-empty one false,
    // and no argument null.
    EXPECT_EQ(run.One("show([System.DeleteFile(" + Js(file + "\0"s) + "), System.DeleteFile(" + Js(file) +
                      "), System.DeleteFile(" + Js(file) + "), System.DeleteFile(" + Js(dir.File("empty")) +
                      "), System.DeleteFile(" + Js(dir.File("full")) + "), System.DeleteFile()])"),
              "[false,true,false,true,false,null]");
    EXPECT_FALSE(boost::filesystem::exists(file));
    // A refused directory keeps its contents.
    EXPECT_TRUE(boost::filesystem::exists(dir.path() / "full" / "inside"));
}

TEST(SystemFiles, ExistsAndIsDirectory) {
    TempDir dir;
    const std::string file = dir.Write("file", "x");
    const std::string d = Js(dir.path().string());
    const std::string f = Js(file);
    const std::string m = Js(dir.File("missing"));
    ShownRun run;
    // A path with an embedded NUL gives null from Exists, whereas DeleteFile gives false for it.
    EXPECT_EQ(run.One("show([System.Exists(" + d + "), System.Exists(" + f + "), System.Exists(" + m +
                      "), System.Exists(" + Js(file + "\0"s) + "), System.Exists()])"),
              "[true,true,false,null,null]");
    // A path that continues below a regular file gives false, not null.
    EXPECT_EQ(run.One("show([System.IsDirectory(" + d + "), System.IsDirectory(" + f + "), System.IsDirectory(" + m +
                      "), System.IsDirectory(" + Js(file + "/x") + "), System.IsDirectory()])"),
              "[true,false,false,false,null]");
}

TEST(SystemFiles, AFailedTestGivesNull) {
    TempDir dir;
    // A loop of symbolic links and a name too long for the file system cannot
    // be tested, for any user.
    boost::filesystem::create_symlink(dir.path() / "loop-b", dir.path() / "loop-a");
    // The two links point at each other, so resolving either one fails.
    boost::filesystem::create_symlink(dir.path() / "loop-a", dir.path() / "loop-b");
    // 300 characters exceed the 255-byte name limit of common Linux file systems.
    std::vector<std::string> paths = {dir.File("loop-a"), dir.File(std::string(300, 'n'))};
    // The locked directory is added only for other users, since permissions do not stop the
    // superuser.
    if (geteuid() != 0) {
        // Permissions do not stop the superuser.
        boost::filesystem::create_directory(dir.path() / "locked");
        // Mode 0 denies searching the directory, so a name inside it cannot be tested.
        chmod((dir.path() / "locked").c_str(), 0);
        paths.push_back(dir.File("locked/x"));
    }
    for (const std::string& path : paths) {
        ShownRun run;
        // Each of these paths gives null from both calls, unlike the false that a plain missing
        // path gives.
        EXPECT_EQ(run.One("show([System.Exists(" + Js(path) + "), System.IsDirectory(" + Js(path) + ")])"),
                  "[null,null]")
            << path;
    }
}

// Whether a pixel read outside a 2 x 2 bitmap is moved to the edge (clip on)
// or refused with null (clip off), after running `setup` in the same
// execution.
std::string ClipAfter(ShownRun& run, const std::string& setup) {
    // Point (5, -1) lies outside a 2 x 2 bitmap on both axes, so the result shows only whether
    // clipping applied.
    return run.One(setup + "; show(CreateBitmap(2, 2, 24).GetPixel(5, -1) !== null)");
}

TEST(SystemObject, ClipOptionSurvivesIntoTheNextExecution) {
    qfhost::Factory factory;
    // Every ClipAfter call below uses this same run, and so the same context, with its own
    // factory.
    ShownRun run(&factory);
    // A new context clips by default.
    EXPECT_EQ(ClipAfter(run, ""), "true");
    // SetOption returns undefined; any other value throws and fails the run.
    EXPECT_EQ(ClipAfter(run, "if (System.SetOption('Bitmap.GetPixel.Clip', false) !== undefined) throw 'result'"),
              "false");
    // A new execution of the same context keeps the option.
    EXPECT_EQ(ClipAfter(run, ""), "false");
    // Other keys, other spellings and a missing value change nothing.
    EXPECT_EQ(ClipAfter(run,
                        "System.SetOption('bitmap.getpixel.clip', true); System.SetOption('Other', true);"
                        "System.SetOption('Bitmap.GetPixel.Clip')"),
              "false");
    // The value is taken for its truthiness.
    EXPECT_EQ(ClipAfter(run, "System.SetOption('Bitmap.GetPixel.Clip', 'yes')"), "true");
    // 0 is falsy and turns clipping off; the object below is truthy and turns it on.
    EXPECT_EQ(ClipAfter(run, "System.SetOption('Bitmap.GetPixel.Clip', 0)"), "false");
    EXPECT_EQ(ClipAfter(run, "System.SetOption('Bitmap.GetPixel.Clip', {})"), "true");
    // A fresh context starts with the default.
    qfhost::Factory other;
    // A separate factory and context start again from the default, so the option does not carry
    // over between contexts.
    ShownRun fresh(&other);
    EXPECT_EQ(ClipAfter(fresh, ""), "true");
}

TEST(SystemObject, ThrowingArgumentsAndForeignReceiversEndTheCall) {
    // Each call throws while its arguments are converted, or is made on a receiver that is not
    // System. The exception must reach the script's catch.
    for (const char* call : {"System.GetEnv(Symbol())", "System.Execute('echo', {toString() { throw 1; }})",
                             "System.CopyFile('a', Symbol())", "System.SetOption(Symbol(), true)",
                             "System.Exists.call({}, '/')", "System.GetEnv.call(Path, 'HOME')"}) {
        ShownRun run;
        EXPECT_EQ(run.One("try { "s + call + "; show('returned'); } catch (e) { show('caught'); }"), "\"caught\"")
            << call;
        // A failing argument conversion for Execute leaves no child behind.
        EXPECT_TRUE(NoChildProcesses());
    }
}

}  // namespace
