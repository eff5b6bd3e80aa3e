// What SetProgress shows on standard error.
//
// On a terminal: one bar line that is redrawn in place ("\r") whenever the
// percentage changes, and wiped before any other text reaches the terminal
// so that messages never land in the middle of it. Elsewhere (a file, a
// pipe, a log): lines "progress: N%", the first at once and each later one
// only when the percentage has moved into another tenth (0-9, 10-19, ...,
// 100) and a second has passed since the line before, so a script that
// reports every row of a large picture writes a handful of lines, not one
// per row or per percent. Quiet: nothing.
#ifndef QFJS_HOST_RUNNER_PROGRESS_METER_H
#define QFJS_HOST_RUNNER_PROGRESS_METER_H

#include <chrono>
#include <cstdio>

namespace qfjs_runner {

class ProgressMeter {
public:
    enum class Style { kNone, kLines, kBar };

    // `err` is where progress goes; `outIsTerminal` tells whether standard
    // output shares the terminal (then a message there must wipe the bar
    // first, too).
    ProgressMeter(std::FILE* err, Style style, bool outIsTerminal)
        : err_(err), style_(style), outIsTerminal_(outIsTerminal) {}
    // Wipes a bar that is still shown.
    ~ProgressMeter() { Wipe(); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // The style for standard error: a bar on a terminal, lines otherwise,
    // nothing when quiet.
    static Style StyleFor(std::FILE* err, bool quiet);

    // One SetProgress(done, total). A total of 0 or less tells nothing and
    // shows nothing; done is limited to 0..total.
    void Report(int done, int total);

    // Call before writing a line to standard error (toError) or standard
    // output: removes the bar from the terminal when it would be in the way.
    void BeforeText(bool toError);

    // Removes the bar line, if one is shown.
    void Wipe();

private:
    void DrawBar(int percent);

    std::FILE* err_;
    Style style_;
    bool outIsTerminal_;
    int lastPercent_ = -1;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point lastLine_{};
};

}  // namespace qfjs_runner

#endif
