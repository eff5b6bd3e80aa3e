// The version 8 "System" object: environment variables, running programs,
// simple file management and the engine options. Failures are answered with
// null or false; nothing here raises a script exception of its own.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/extend.hpp>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"
#include "model/model_v8/classes_v8.h"
#include "tools/command_line.h"
#include "tools/regular_file.h"
#include "tools/text_convert.h"

namespace qfjsbinding {

namespace bp = boost::process;
namespace fs = boost::filesystem;

namespace {

enum SystemMember : int { kOSType, kExecutingScript };

#if defined(__APPLE__)
constexpr char kOSTypeName[] = "macOS";
#else
constexpr char kOSTypeName[] = "Linux";
#endif

constexpr char kClipOption[] = "Bitmap.GetPixel.Clip";

bool ReturnText(Isolate* isolate, const std::string& text, v8::ReturnValue<Value> result) {
    Local<String> value;
    if (!js::NewString(isolate, text, &value)) return false;
    result.Set(value);
    return true;
}

// The program argument of Execute and Spawn names nothing when it is blank.
bool BlankText(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// A program ready to start: its resolved path and its arguments.
struct Command {
    std::string program;
    std::vector<std::string> args;
};

// The arguments joined by single spaces and split again into words; the first
// word is looked up in PATH. False when a conversion threw or the line names
// nothing that can be started (an empty line, an unknown program).
bool ParseCommand(const FunctionCallbackInfo<Value>& info, Command* command) {
    std::string line;
    Args args(info);
    for (int i = 0; i < info.Length(); ++i) {
        std::string part;
        if (!args.Text(&part).ok()) return false;
        if (i == 0 && BlankText(part)) return false;
        if (i > 0) line += ' ';
        line += part;
    }
    if (ContainsNul(line)) return false;
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty() || words.front().empty()) return false;
    command->program = FindProgramInPath(words.front());
    if (command->program.empty()) return false;
    command->args.assign(words.begin() + 1, words.end());
    return true;
}

// When the program cannot be started, the process library reports the error
// but drops the child it forked; reap that child so it does not linger.
auto ReapFailedChild() {
    return bp::extend::on_error([](auto& exec, const std::error_code&) {
        if (exec.pid <= 0) return;
        int status = 0;
        while (::waitpid(exec.pid, &status, 0) < 0 && errno == EINTR) {}
    });
}

pid_t ForkInChild() {
    // In the freshly forked child only async-signal-safe calls are allowed;
    // _Fork skips the fork handlers that other libraries of the host process
    // may have registered.
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    return _Fork();
#else
    return fork();
#endif
}

// Runs in the child between fork and exec: forks once more and lets the
// intermediate process exit at once. The grandchild goes on to exec the
// program; it belongs to no one in the host process, so the system adopts and
// reaps it, and the host, which only waits for the short-lived intermediate,
// never keeps a zombie whatever its handling of SIGCHLD. Errors of the
// grandchild's exec still travel back through the process library's pipe.
auto DetachInChild() {
    return bp::extend::on_exec_setup([](auto& exec) {
        const pid_t grandchild = ForkInChild();
        if (grandchild < 0) {
            exec.set_error(std::error_code(errno, std::system_category()), "fork failed");
            _exit(EXIT_FAILURE);
        }
        if (grandchild > 0) _exit(0);
    });
}

// How long a child ended by the host's termination has after SIGTERM to
// exit before SIGKILL ends it.
constexpr std::chrono::milliseconds kTerminationGrace{100};

// waitpid without blocking, retried when a signal interrupts it: the pid
// when the child has ended (its status in *status), 0 while it runs, -1 on
// failure (ECHILD when a host that ignores SIGCHLD had it reaped).
pid_t PollChild(pid_t pid, int* status) {
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done >= 0 || errno != EINTR) return done;
    }
}

// Ends a child the script no longer waits for: SIGTERM, a short grace to
// exit, then SIGKILL, and reaps it so it leaves no zombie.
void EndChild(pid_t pid) {
    int status = 0;
    if (::kill(pid, SIGTERM) == 0) {
        const auto giveUp = std::chrono::steady_clock::now() + kTerminationGrace;
        while (PollChild(pid, &status) == 0) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
    PollChild(pid, &status);
}

// Waits for the child like waitpid, and also for the host's termination of
// the run, which ends the child: a host's stop request must not wait for a
// program that may never end. Checks often at first, so a short program is
// noticed soon after it exits, and at most every 10 ms later on. False when
// the run was terminated or waiting failed.
bool WaitForChild(TJSFilterContext* context, pid_t pid, int* status) {
    std::chrono::microseconds interval{50};
    for (;;) {
        const pid_t done = PollChild(pid, status);
        if (done != 0) return done == pid;
        if (context->runControl.WaitForTermination(context, interval)) {
            EndChild(pid);
            return false;
        }
        interval = std::min(interval * 2, std::chrono::microseconds{10000});
    }
}

// The status of `path`; false when it cannot be found out (for lack of
// permission, say). A path that does not exist is an answer, not a failure.
bool StatusOf(const fs::path& path, fs::file_status* status) {
    boost::system::error_code error;
    *status = fs::status(path, error);
    return status->type() != fs::status_error;
}

// True unless `path` names something, a dangling symbolic link included.
bool MissingPath(const fs::path& path) {
    boost::system::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() == fs::status_error || !fs::exists(status);
}

void System_GetMember(Local<v8::Name>, const PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    switch (MemberOf(info.Data())) {
        case kOSType: ReturnText(isolate, kOSTypeName, info.GetReturnValue()); return;
        case kExecutingScript: {
            const std::string& script = ContextOf(isolate)->scriptFile;
            info.GetReturnValue().SetNull();
            if (!script.empty()) ReturnText(isolate, SlashedString(script), info.GetReturnValue());
            return;
        }
    }
}

void System_GetEnv(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    std::string name;
    if (!Args(info, 1).Text(&name).ok()) return;
    if (name.empty() || ContainsNul(name)) return;
    const char* value = std::getenv(name.c_str());
    if (value) ReturnText(info.GetIsolate(), value, info.GetReturnValue());
}

void System_Execute(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    if (info.Length() < 1) return;
    Command command;
    if (!ParseCommand(info, &command)) return;

    std::error_code error;
    bp::child child(bp::exe = command.program, bp::args = command.args, ReapFailedChild(), error);
    if (error || !child.valid()) return;
    // Reaped here, not by the process library, which is told to forget it.
    child.detach();
    // Terminated, the run ends as the call returns (GuardedLong).
    int status = 0;
    if (!WaitForChild(ContextOf(info.GetIsolate()), child.id(), &status)) return;
    if (WIFEXITED(status)) {
        info.GetReturnValue().Set(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        // As shells report it, so that a signal is not mistaken for an exit code.
        info.GetReturnValue().Set(128 + WTERMSIG(status));
    }
}

void System_Spawn(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().Set(false);
    if (info.Length() < 1) {
        info.GetReturnValue().SetNull();
        return;
    }
    Command command;
    if (!ParseCommand(info, &command)) return;

    std::error_code error;
    bp::child child(bp::exe = command.program, bp::args = command.args, ReapFailedChild(), DetachInChild(), error);
    if (error || !child.valid()) return;
    // The intermediate process has already exited or is about to.
    child.wait(error);
    const int status = child.native_exit_code();
    child.detach();
    // A host that ignores SIGCHLD has its children reaped by the system, so
    // the wait finds none; the program was started all the same.
    if (error) {
        info.GetReturnValue().Set(error.value() == ECHILD);
        return;
    }
    info.GetReturnValue().Set(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void System_DeleteFile(const FunctionCallbackInfo<Value>& info) {
    std::string text;
    if (!Args(info, 1).Text(&text).OrNull()) return;
    info.GetReturnValue().Set(false);
    if (text.empty() || ContainsNul(text)) return;
    const fs::path path = PathFromU8String(text);
    if (MissingPath(path)) return;
    boost::system::error_code error;
    const bool removed = fs::remove(path, error);
    info.GetReturnValue().Set(removed && !error);
}

void System_CopyFile(const FunctionCallbackInfo<Value>& info) {
    std::string args[2];
    if (!Args(info, 2).Text(&args[0]).Text(&args[1]).OrNull()) return;
    const bool failIfExists =
        info.Length() > 2 && !info[2]->IsUndefined() ? js::ToBool(info.GetIsolate(), info[2]) : true;
    info.GetReturnValue().Set(false);
    for (const std::string& text : args) {
        if (text.empty() || ContainsNul(text)) return;
    }
    const fs::path source = PathFromU8String(args[0]);
    const fs::path target = PathFromU8String(args[1]);

    fs::file_status sourceStatus;
    fs::file_status targetStatus;
    if (!StatusOf(source, &sourceStatus) || !fs::exists(sourceStatus)) return;
    if (!StatusOf(target, &targetStatus)) return;
    const bool targetExists = fs::exists(targetStatus);
    if (targetExists && failIfExists) return;

    if (fs::is_directory(sourceStatus)) {
        // A directory is copied as an empty directory with the source's attributes.
        if (targetExists) {
            info.GetReturnValue().Set(fs::is_directory(targetStatus));
            return;
        }
        boost::system::error_code error;
        fs::create_directory(target, source, error);
        info.GetReturnValue().Set(!error);
        return;
    }
    // Only regular files are copied (a named pipe would block the host), and
    // never onto themselves, which overwriting would empty first.
    info.GetReturnValue().Set(CopyRegularFile(args[0], args[1], targetExists));
}

void System_MoveFile(const FunctionCallbackInfo<Value>& info) {
    std::string args[2];
    if (!Args(info, 2).Text(&args[0]).Text(&args[1]).OrNull()) return;
    info.GetReturnValue().Set(false);
    for (const std::string& text : args) {
        if (text.empty() || ContainsNul(text)) return;
    }
    const fs::path source = PathFromU8String(args[0]);
    if (MissingPath(source)) return;
    boost::system::error_code error;
    fs::rename(source, PathFromU8String(args[1]), error);
    info.GetReturnValue().Set(!error);
}

// The status of the path given as the first argument; false when there is
// no argument, a conversion threw, or the status cannot be found out (the
// answer is then null).
bool PathStatusArgument(const FunctionCallbackInfo<Value>& info, fs::file_status* status) {
    info.GetReturnValue().SetNull();
    std::string path;
    if (!Args(info, 1).Text(&path).ok()) return false;
    return !ContainsNul(path) && StatusOf(PathFromU8String(path), status);
}

void System_Exists(const FunctionCallbackInfo<Value>& info) {
    fs::file_status status;
    if (PathStatusArgument(info, &status)) info.GetReturnValue().Set(fs::exists(status));
}

void System_IsDirectory(const FunctionCallbackInfo<Value>& info) {
    fs::file_status status;
    if (PathStatusArgument(info, &status)) info.GetReturnValue().Set(fs::is_directory(status));
}

void System_SetOption(const FunctionCallbackInfo<Value>& info) {
    std::string key;
    bool on = false;
    if (!Args(info, 2).Text(&key).Bool(&on).ok()) return;
    if (key == kClipOption) ContextOf(info.GetIsolate())->getPixelClip = on;
}

}  // namespace

Local<v8::FunctionTemplate> NewSystemClass(Isolate* isolate) {
    static constexpr AccessorRow kAccessors[] = {
        ReadOnly<System_GetMember>("OSType", kOSType),
        ReadOnly<System_GetMember>("ExecutingScript", kExecutingScript),
    };
    static constexpr MethodRow kMethods[] = {
        Method<System_GetEnv>("GetEnv"),         LongMethod<System_Execute>("Execute"),
        Method<System_Spawn>("Spawn"),           Method<System_DeleteFile>("DeleteFile"),
        LongMethod<System_CopyFile>("CopyFile"), Method<System_MoveFile>("MoveFile"),
        Method<System_Exists>("Exists"),         Method<System_IsDirectory>("IsDirectory"),
        Method<System_SetOption>("SetOption"),
    };
    return BuildClass(isolate, {"System", 1, kAccessors, kMethods});
}

}  // namespace qfjsbinding
