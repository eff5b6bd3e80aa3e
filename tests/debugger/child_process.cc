/*
 * Runs a program through /bin/sh in a given folder with its standard input, output and error on
 * pipes. Start spawns the shell and two reader threads; each thread appends one output stream to a
 * shared buffer under the mutex and notifies the condition variable. WaitFor waits on that
 * variable and searches past what earlier waits consumed. Wait polls for the exit under a
 * deadline, then closes the input and joins the readers. The destructor kills and reaps a child
 * that Wait did not reap.
 */
#include "tests/debugger/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace inspector_test {

// Splits PATH at each ':' and skips empty entries. It returns the first folder entry that the
// caller may execute, or empty when PATH is unset or nothing matches.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

ChildProcess::~ChildProcess() {
    // The child is killed and reaped first so that its pipe ends close; the readers then see end
    // of file, and the joins below cannot block.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    if (input_ >= 0) ::close(input_);
    for (std::thread& reader : readers_) {
        if (reader.joinable()) reader.join();
    }
}

bool ChildProcess::Start(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 actions give the child
    // stdin, stdout and stderr without that flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The program runs in the test's folder (a shell's cd, then exec).
    std::vector<std::string> shell = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string()};
    // The arguments follow the folder, so the shell sees the folder as "$0" and the arguments as
    // "$@". For example, {"/bin/sh","-c",script,"/tmp/x","qfjs","a.js"} runs cd /tmp/x, then exec
    // qfjs a.js.
    shell.insert(shell.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of shell, so shell must outlive the posix_spawn call.
    for (std::string& arg : shell) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed in the parent above, so each reader reaches end of file once the
    // child exits. input_ is kept even when the spawn fails, and the destructor closes it.
    input_ = in[1];
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    // Each reader owns its read end and closes it when the stream ends.
    readers_[kOut] = std::thread([this, fd = out[0]] { Collect(fd, kOut); });
    readers_[kErr] = std::thread([this, fd = err[0]] { Collect(fd, kErr); });
    return true;
}

void ChildProcess::Collect(int fd, Stream stream) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; end of file or any other error ends the stream.
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            // A stream that has ended stops WaitFor from waiting out its full patience.
            ended_[stream] = true;
            changed_.notify_all();
            break;
        }
        text_[stream].append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    ::close(fd);
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

// The search starts at consumed_. For example, with consumed_ at 0 and "ok" found at 5, consumed_
// becomes 7. A stream that ends without the text returns false before the timeout.
bool ChildProcess::WaitFor(Stream stream, const std::string& text, std::chrono::seconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t found = std::string::npos;
    const bool seen = changed_.wait_for(lock, patience, [&] {
        found = text_[stream].find(text, consumed_[stream]);
        return found != std::string::npos || ended_[stream];
    });
    if (!seen || found == std::string::npos) return false;
    consumed_[stream] = found + text.size();
    return true;
}

// Returns a copy of the whole stream, including the parts that waits already consumed.
std::string ChildProcess::Text(Stream stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_[stream];
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

// Returns -1 when no child was started, when the child died from a signal, or when the timeout
// passed. The child is polled every 20 ms.
int ChildProcess::Wait(std::chrono::seconds patience) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        // On timeout the input and the readers are left open for the destructor to close and join.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // The readers are joined after the exit, so Text holds the complete output once Wait returns.
    for (std::thread& reader : readers_) {
        if (reader.joinable()) reader.join();
    }
    return status_;
}

}  // namespace inspector_test
