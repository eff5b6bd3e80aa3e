/*
 * Turns SetProgress reports into either a bar redrawn in place or sparse percentage lines on the
 * error stream, in the style StyleFor chose. Report draws through DrawBar, while BeforeText and
 * Wipe remove a shown bar before other text. lastPercent_ and barShown_ carry what was last shown
 * between calls.
 */
#include "host/runner/progress_meter.h"

#include <unistd.h>

#include <string>

namespace qfjs_runner {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressMeter::Style ProgressMeter::StyleFor(std::FILE* err, bool quiet) {
    if (quiet) return Style::kNone;
    return isatty(fileno(err)) ? Style::kBar : Style::kLines;
}

void ProgressMeter::Report(int done, int total) {
    if (style_ == Style::kNone || total <= 0) return;
    // Long long keeps done * 100 from overflowing int: a total of 30,000,000 rows gives
    // 3,000,000,000 before the division.
    const long long clamped = done < 0 ? 0 : done > total ? total : done;
    const int percent = static_cast<int>(clamped * 100 / total);
    if (style_ == Style::kLines) {
        const auto now = std::chrono::steady_clock::now();
        // lastPercent_ moves only when a line is printed, so the tenth is compared with the last
        // printed value. After 15, a 22 within half a second is skipped, and a 25 after 1.5
        // seconds prints.
        if (lastPercent_ >= 0 && (percent / 10 == lastPercent_ / 10 || now - lastLine_ < std::chrono::seconds(1))) {
            return;
        }
        lastPercent_ = percent;
        lastLine_ = now;
        std::fprintf(err_, "progress: %d%%\n", percent);
        std::fflush(err_);
        return;
    }
    // A wiped bar comes back at the next report, even with the same value.
    if (percent == lastPercent_ && barShown_) return;
    lastPercent_ = percent;
    DrawBar(percent);
}

void ProgressMeter::DrawBar(int percent) {
    // 50% fills 15 of the 30 cells with '#' and the other 15 with '.'.
    const int filled = percent * kBarWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    line += "] " + std::to_string(percent) + "%";
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
    barShown_ = true;
}

void ProgressMeter::BeforeText(bool toError) {
    if (barShown_ && (toError || outIsTerminal_)) Wipe();
}

void ProgressMeter::Wipe() {
    if (!barShown_) return;
    // Back to the start of the line and clear it to the end.
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    barShown_ = false;
}

}  // namespace qfjs_runner
