/*
 * Turns SIGINT and SIGTERM into callbacks on a watcher thread through a self-pipe. The handler
 * only writes one byte into a non-blocking pipe, and Watch reads it outside signal context. The
 * first signal calls onStop once. The second restores the previous dispositions and from then on
 * calls onHardStop after every wake-up, at least every kRepeatMilliseconds. A later signal
 * therefore reaches the previous handler. The destructor writes a quit byte, joins the watcher and
 * restores the dispositions if Watch has not already done so.
 */
#include "host/console/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qfconsole {

namespace {

// The write end of the pipe of the one active StopSignals (a process has one
// disposition per signal).
std::atomic<int> g_stopPipe{-1};

constexpr char kSignal = 's';
constexpr char kQuit = 'q';
constexpr int kRepeatMilliseconds = 100;

// The handler uses only an atomic load and write(); errno is saved and restored so the interrupted
// code does not see the value write leaves.
extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const int fd = g_stopPipe.load();
    if (fd >= 0) {
        const char byte = kSignal;
        ssize_t ignored = write(fd, &byte, 1);
        static_cast<void>(ignored);
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, std::function<void()> onHardStop)
    : onStop_(std::move(onStop)), onHardStop_(std::move(onHardStop)) {
    // If the pipe cannot be created, active_ stays false, no handler is installed and the signals
    // keep their previous handling.
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    // The handler must never block on a full pipe.
    fcntl(pipe_[1], F_SETFL, fcntl(pipe_[1], F_GETFL) | O_NONBLOCK);
    g_stopPipe = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &previousInt_) != 0) {
        g_stopPipe = -1;
        return;
    }
    if (sigaction(SIGTERM, &action, &previousTerm_) != 0) {
        // SIGINT is put back when SIGTERM cannot be installed, so either both handlers are in
        // place or neither is.
        sigaction(SIGINT, &previousInt_, nullptr);
        g_stopPipe = -1;
        return;
    }
    active_ = true;
    thread_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    if (active_) {
        const char byte = kQuit;
        // The write is retried only when a signal interrupts it; Watch returns as soon as it reads
        // this byte, so join() does not wait forever.
        while (write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {}
        thread_.join();
        if (!restored_) Restore();
        g_stopPipe = -1;
    }
    for (int fd : pipe_) {
        if (fd >= 0) close(fd);
    }
}

void StopSignals::Restore() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    restored_ = true;
}

void StopSignals::Watch() {
    int signals = 0;
    for (;;) {
        pollfd wait{pipe_[0], POLLIN, 0};
        // Before the hard stop, poll blocks until a byte arrives; after it, poll also wakes on the
        // timeout so onHardStop_ is called again.
        const int ready = poll(&wait, 1, hardStop_ ? kRepeatMilliseconds : -1);
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0) {
            char byte = 0;
            const ssize_t got = read(pipe_[0], &byte, 1);
            if (got == 1 && byte == kQuit) return;
            // signals counts every signal byte. Only the first calls onStop and only the second
            // starts the hard stop; any later byte changes nothing here.
            if (got == 1 && byte == kSignal && ++signals == 1) {
                stop_ = true;
                if (onStop_) onStop_();
            }
            if (got == 1 && byte == kSignal && signals == 2) {
                hardStop_ = true;
                // A third signal ends the process even if a script cannot be
                // stopped (for instance inside a long host call).
                Restore();
            }
        }
        if (hardStop_ && onHardStop_) onHardStop_();
    }
}

}  // namespace qfconsole
