/*
 * Decides whether an input is processed or skipped under the batch's skip settings. It checks
 * first whether the output exists and then, when requested, compares modification times.
 * SkipReasonText turns a skip decision into its message.
 */
#include "host/console/skip_rule.h"

#include <filesystem>
#include <system_error>

namespace qfconsole {

namespace fs = std::filesystem;

SkipDecision DecideSkip(const BatchDescription& d, const std::string& input, const std::string& output) {
    if (!d.skipIfExists) return SkipDecision::kProcess;
    std::error_code error;
    // With an error_code, exists returns false on failure, so an output that cannot be checked
    // counts as absent and the input is processed.
    if (!fs::exists(output, error)) return SkipDecision::kProcess;
    if (!d.processIfUpdated) return SkipDecision::kOutputExists;
    const fs::file_time_type inputTime = fs::last_write_time(input, error);
    // An input whose time cannot be read is processed: its load then reports
    // what is wrong with it.
    if (error) return SkipDecision::kProcess;
    const fs::file_time_type outputTime = fs::last_write_time(output, error);
    // An output whose time cannot be read is also processed rather than skipped.
    if (error) return SkipDecision::kProcess;
    // Equal times count as up to date; only a strictly newer input is processed again.
    return inputTime > outputTime ? SkipDecision::kProcess : SkipDecision::kOutputUpToDate;
}

const char* SkipReasonText(SkipDecision decision) {
    switch (decision) {
        case SkipDecision::kOutputExists: return "the output exists";
        case SkipDecision::kOutputUpToDate: return "the output is up to date";
        case SkipDecision::kProcess: break;
    }
    return "";
}

}  // namespace qfconsole
