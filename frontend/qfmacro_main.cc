/*
 * Runs qfmacro from start to end. It parses the command line into QFMacroParams, refuses a macro
 * description whose size is zero or cannot be read, merges the options and hands the result to
 * platform_execute, which starts the host and waits for it. A scope guard removes the temporary
 * merged description whether the run returns, throws or stops at a usage error. Report prints the
 * outcome, except on the usage path, which returns before reaching it.
 */
#include "frontend/qfmacro_main.h"

#include <cstdio>
#include <exception>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/scope_exit.hpp>
#include <boost/system/error_code.hpp>

#include "frontend/command_line.h"
#include "frontend/exit_status.h"
#include "frontend/merge_options.h"
#include "frontend/platform_execute.h"
#include "frontend/qfmacro_params.h"

namespace qfmacro {

namespace {

// An empty or unreadable description is refused before anything is started.
int CheckMacroFile(const std::string& macroFile) {
  // file_size throws filesystem_error when the size cannot be read (for example, a missing file),
  // and that gets its own status apart from any other exception.
  try {
    if (boost::filesystem::file_size(boost::filesystem::path(macroFile)) == 0) return kStatusMacroFileEmpty;
    return kStatusSuccess;
  } catch (const boost::filesystem::filesystem_error&) {
    return kStatusMacroFileSizeError;
  } catch (...) {
    return kStatusMacroFileOtherError;
  }
}

void RemoveTempFile(const boost::filesystem::path& file) {
  if (file.empty()) return;
  boost::system::error_code ignored;
  // The error_code overloads mean a failed check or removal is ignored instead of throwing out of
  // the scope guard.
  if (boost::filesystem::exists(file, ignored)) boost::filesystem::remove(file, ignored);
}

void Report(int status) {
  if (status == kStatusCancelled) {
    std::fputs("Cancelled.\n", stdout);
  } else if (status != kStatusSuccess) {
    std::printf("Error code: %d\n", status);
  }
  std::fflush(stdout);
}

int RunBatch(QFMacroParams& params) {
  const int checked = CheckMacroFile(params.macroFile);
  if (checked != kStatusSuccess) return checked;
  MergeOptions(params);
  return platform_execute(params);
}

}  // namespace

int qfmacro_main(int argc, char** argv) {
  QFMacroParams params;
  int status = kStatusSuccess;
  {
    // The merged description is the host's input only: it goes on every path.
    BOOST_SCOPE_EXIT_ALL(&params) {
      RemoveTempFile(params.tempMacroFile);
    };
    try {
      if (!ParseCommandLine(argc, argv, &params)) {
        std::fflush(stdout);
        // Returning here still runs the scope guard first, but skips Report, so a usage error
        // prints no error code.
        return kStatusUsage;
      }
      status = RunBatch(params);
    } catch (const std::exception& error) {
      std::printf("%s\n", error.what());
      status = kStatusException;
    } catch (...) {
      std::fputs("Unknown error.\n", stdout);
      status = kStatusUnknownException;
    }
  }
  // Reporting happens after the block has closed, so the temporary file is already gone when the
  // status is printed.
  Report(status);
  return status;
}

}  // namespace qfmacro
