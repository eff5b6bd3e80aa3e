// qfjs: runs a QuillFrame filter script from the command line through the
// script engine library's exported functions.
#include <cstdio>
#include <string>

#include "host/runner/options.h"
#include "host/runner/script_run.h"

// A parse error is reported first, with the usage text after it and status kExitUsage. --version
// is checked before --help, so both given print the versions. --describe takes precedence over
// running the script.
int main(int argc, char** argv) {
    qfjs_runner::RunnerOptions options;
    const std::string error = qfjs_runner::ParseCommandLine(argc, argv, &options);
    if (!error.empty()) {
        // The message carries no line break of its own, so the usage text starts on the next line.
        std::fprintf(stderr, "qfjs: %s\n%s", error.c_str(), qfjs_runner::UsageText().c_str());
        return qfjs_runner::kExitUsage;
    }
    if (options.version) {
        std::fputs(qfjs_runner::VersionText().c_str(), stdout);
        return qfjs_runner::kExitSuccess;
    }
    if (options.help) {
        std::fputs(qfjs_runner::UsageText().c_str(), stdout);
        return qfjs_runner::kExitSuccess;
    }
    if (options.describe) return qfjs_runner::DescribeScriptFile(options, stdout, stderr);
    return qfjs_runner::RunScriptFile(options, stdout, stderr);
}
