// A program run by a test with its standard streams on pipes: the test
// writes lines to its input and waits, bounded, for texts in its output.
#ifndef QFJS_TESTS_DEBUGGER_CHILD_PROCESS_H
#define QFJS_TESTS_DEBUGGER_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inspector_test {

// The full path of `program` in the folders of PATH; empty when absent.
std::string FindOnPath(const std::string& program);

class ChildProcess {
public:
    enum Stream { kOut = 0, kErr = 1 };

    ChildProcess() = default;
    // Kills the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `args[0]` (a path) with `args` in `folder`. False when it
    // cannot be started.
    bool Start(const std::vector<std::string>& args, const std::filesystem::path& folder);
    // Writes a line to the program's standard input.
    void WriteLine(const std::string& line);
    // Waits until `text` has appeared in the stream after what earlier
    // waits on it consumed; consumes up to its end. False on timeout.
    bool WaitFor(Stream stream, const std::string& text, std::chrono::seconds patience);
    // Everything the stream has carried so far.
    std::string Text(Stream stream);
    // Sends a signal to the program.
    void Signal(int signal);
    // Waits for the program to end: its exit status, or -1 when it did not
    // exit normally within `patience` (it is then killed).
    int Wait(std::chrono::seconds patience);

private:
    void Collect(int fd, Stream stream);

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread readers_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_[2];
    std::size_t consumed_[2] = {0, 0};
    bool ended_[2] = {false, false};
    int status_ = -1;
    bool reaped_ = false;
};

}  // namespace inspector_test

#endif
