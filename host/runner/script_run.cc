/*
 * Carries one command-line run from options to exit status. RunScriptFile checks the script, the
 * settings and the output folder, then loads the sources and builds a request through ConsoleHost.
 * It executes the request under an InterruptWatcher and parses the result JSON to print messages
 * and write the picture. DescribeScriptFile prints a script's description without running it.
 * Problems with files and options give kExitUsage, engine and script failures kExitScriptFailed,
 * and an interrupt kExitInterrupted.
 */
#include "host/runner/script_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <picojson.h>

#include "host/lib/qfhost.h"
#include "host/runner/console_host.h"
#include "host/runner/declared_parameters.h"
#include "host/runner/engine_handles.h"
#include "host/runner/error_report.h"
#include "host/runner/filter_request.h"
#include "host/runner/interrupt_watcher.h"
#include "host/runner/progress_meter.h"
#include "host/runner/result_output.h"
#include "host/runner/source_pictures.h"
#include "host/runner/v7_source.h"
#include "qfjs/qfjs.h"

namespace qfjs_runner {

namespace {

namespace fs = std::filesystem;

// Flushes after each line so messages appear at once and in the order written, even on a buffered
// stream.
void WriteLine(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// An empty text when the output's folder exists, else why it cannot be
// written; checked before the run so that a long script is not run for
// nothing.
std::string CheckOutputFolder(const std::string& output) {
    // With the error_code overload, a filesystem error makes is_directory return false, so a path
    // that cannot be inspected counts as no folder.
    std::error_code ignored;
    if (fs::is_directory(output, ignored)) return "cannot write the picture " + output + ": it is a folder";
    const fs::path folder = fs::path(output).parent_path();
    // A bare file name has an empty parent and goes to the current folder. For out/a.png with no
    // out folder, the text ends with "there is no folder out".
    if (folder.empty() || fs::is_directory(folder, ignored)) return std::string();
    return "cannot write the picture " + output + ": there is no folder " + folder.string();
}

// What a request status of the debugger's or the profile's keys means for
// the options that set them; empty for any other status.
std::string DebugRequestProblem(const RunnerOptions& options, int status) {
    switch (status) {
        // Without --inspect this status gets no text of its own, and the caller reports it as a
        // generic refusal.
        case 182:
            if (!options.inspect) return std::string();
            return "cannot listen for a debugger on " + options.inspect->host + ":" +
                   std::to_string(options.inspect->port) + " (is the port in use?)";
        case 184: return "cannot write the CPU profile " + options.cpuProfile;
        default: return std::string();
    }
}

}  // namespace

int RunScriptFile(const RunnerOptions& options, std::FILE* out, std::FILE* err) {
    std::error_code ignored;
    if (fs::is_directory(options.scriptPath, ignored)) {
        WriteLine(err, "qfjs: " + options.scriptPath + " is a folder, not a script");
        return kExitUsage;
    }
    LibraryText script(QFJS_LoadScript(options.scriptPath.c_str()));
    if (!script) {
        WriteLine(err, "qfjs: cannot read the script " + options.scriptPath);
        return kExitUsage;
    }
    // The declared parameters are read only when --set was given; ApplySettings then rewrites this
    // copy of the -p values.
    std::vector<std::string> parameters = options.parameters;
    if (!options.settings.empty()) {
        std::vector<DeclaredParameter> declared;
        if (!ReadDeclaredParameters(options.scriptPath, &declared)) {
            WriteLine(err, "qfjs: cannot read the script " + options.scriptPath);
            return kExitUsage;
        }
        const std::string problem = ApplySettings(declared, options.settings, &parameters);
        if (!problem.empty()) {
            WriteLine(err, "qfjs: " + problem);
            return kExitUsage;
        }
    }
    if (!options.output.empty()) {
        const std::string problem = CheckOutputFolder(options.output);
        if (!problem.empty()) {
            WriteLine(err, "qfjs: " + problem);
            return kExitUsage;
        }
    }

    // Declared before the context, which releases the factory when it goes.
    qfhost::Factory factory;
    V7Source v7;
    SourcePictures sources;
    const std::string loadError = LoadSourcePictures(factory, options.inputs, options.loadOptions, &v7, &sources);
    if (!loadError.empty()) {
        WriteLine(err, "qfjs: " + loadError);
        return kExitUsage;
    }
    // ResultPicture starts as a copy of the source made before the run.
    qfhost::Picture* target = sources.picture->Copy();
    qfhost::Document* document = MakeRunDocument(factory, options, sources.firstPath);
    if (!target || !document) {
        WriteLine(err, "qfjs: not enough memory for the pictures");
        return kExitScriptFailed;
    }

    // The engine is declared before the context, so the context is destroyed first when the
    // function returns.
    Engine engine;
    FilterContext context(factory);
    if (context.handle() == 0) {
        WriteLine(err, "qfjs: the script engine could not make a script context");
        return kExitScriptFailed;
    }
    // When standard output is the terminal, the bar must also be wiped before text written there.
    ProgressMeter progress(err, ProgressMeter::StyleFor(err, options.quiet), isatty(fileno(out)) != 0);
    const ConsoleHost host(out, err, progress, v7);
    // The request is built from a copy whose parameters include the --set values.
    RunnerOptions effective = options;
    effective.parameters = std::move(parameters);
    const std::string request =
        host.BuildRequest(effective, AbsoluteScriptPath(options.scriptPath),
                          RequestObjects{sources.firstFileName, sources.picture, target, document});

    int status = 0;
    char* resultText = nullptr;
    bool interrupted = false;
    {
        // The watcher lives only for the execution, so it stops watching before the result is
        // handled; interrupted is read while it still exists.
        InterruptWatcher watcher(context.handle());
        status = QFJS_FilterExecute(context.handle(), script.get(), request.c_str(), &resultText);
        interrupted = watcher.interrupted();
    }
    const LibraryText result(resultText);
    // The bar is wiped before any outcome message, so no text lands inside it.
    progress.Wipe();

    // An interrupt takes precedence over any status the engine returned.
    if (interrupted) {
        WriteLine(err, "qfjs: interrupted");
        return kExitInterrupted;
    }
    // A nonzero status means the request was refused; the result text, if any, is appended to the
    // message.
    if (status != 0) {
        const std::string problem = DebugRequestProblem(options, status);
        if (!problem.empty()) {
            WriteLine(err, "qfjs: " + problem);
            return kExitUsage;
        }
        WriteLine(err, "qfjs: the script engine refused the request (status " + std::to_string(status) + ")" +
                           (result ? std::string(": ") + result.get() : std::string()));
        return kExitScriptFailed;
    }

    const std::string resultString = result ? result.get() : "";
    picojson::value parsed;
    const std::string syntax = picojson::parse(parsed, resultString);
    // The result must be a JSON object with a numeric ScriptResult; anything else is printed raw
    // as unreadable.
    if (!syntax.empty() || !parsed.is<picojson::object>() || !parsed.get("ScriptResult").is<double>()) {
        WriteLine(err, "qfjs: unreadable result from the script engine: " + resultString);
        return kExitScriptFailed;
    }
    // --json shows the result as the documented interface gives it: the
    // error details qfjs asks for are printed under the message instead.
    if (options.json) {
        // The JSON is printed before the script's own result is checked, so failed runs print it
        // as well.
        if (parsed.get<picojson::object>().count("ErrorDetails") == 0) {
            WriteLine(out, resultString);
        } else {
            picojson::object plain = parsed.get<picojson::object>();
            plain.erase("ErrorDetails");
            WriteLine(out, picojson::value(plain).serialize());
        }
    }
    // A profile that could not be written is a file that could not be
    // written: the run's status when the script itself succeeded.
    const picojson::value& profileError = parsed.get("CpuProfileError");
    const bool profileFailed = profileError.is<std::string>();
    if (profileFailed) WriteLine(err, "qfjs: " + profileError.get<std::string>());
    // A failed profile turns only a successful run into kExitUsage; a script that also failed
    // still exits with kExitScriptFailed.
    const int success = profileFailed ? kExitUsage : kExitSuccess;
    // A nonzero ScriptResult prints ErrorMessage, or the number itself when the message is missing
    // or empty, then any error details as they come.
    if (parsed.get("ScriptResult").get<double>() != 0) {
        const picojson::value& message = parsed.get("ErrorMessage");
        const std::string text = message.is<std::string>() ? message.get<std::string>() : std::string();
        WriteLine(err,
                  text.empty() ? "qfjs: the script ended with result " + parsed.get("ScriptResult").to_str() : text);
        const std::string details = ErrorDetailsText(parsed);
        if (!details.empty()) std::fwrite(details.data(), 1, details.size(), err);
        return kExitScriptFailed;
    }
    if (options.output.empty()) return success;

    const OutputOutcome written =
        WriteResultPicture(parsed, factory, *sources.picture, options.output, options.saveOptions);
    // A kWritten note, such as version 7's unchanged-source note, is hidden by --quiet. A missing
    // picture counts as a script failure, and a file that cannot be written counts as a usage
    // error.
    switch (written.kind) {
        case OutputOutcome::Kind::kWritten:
            if (!written.message.empty() && !options.quiet) WriteLine(err, written.message);
            return success;
        case OutputOutcome::Kind::kNoPicture: WriteLine(err, "qfjs: " + written.message); return kExitScriptFailed;
        case OutputOutcome::Kind::kWriteFailed: WriteLine(err, "qfjs: " + written.message); return kExitUsage;
    }
    // Reached only for a kind outside the three handled above.
    return kExitScriptFailed;
}

int DescribeScriptFile(const RunnerOptions& options, std::FILE* out, std::FILE* err) {
    // Both the description and the declared parameters must be readable; if either fails, the
    // function returns kExitUsage and writes nothing to out.
    const LibraryText description(QFJS_GetScriptDescription(options.scriptPath.c_str()));
    std::vector<DeclaredParameter> declared;
    if (!description || !ReadDeclaredParameters(options.scriptPath, &declared)) {
        WriteLine(err, "qfjs: cannot read the script " + options.scriptPath);
        return kExitUsage;
    }
    const std::string text = DescribeText(description.get(), declared);
    // The text is written as DescribeText made it, with no line break added.
    std::fwrite(text.data(), 1, text.size(), out);
    return kExitSuccess;
}

}  // namespace qfjs_runner
