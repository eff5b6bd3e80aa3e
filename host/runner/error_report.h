// What qfjs prints under a failed script's message: where the error arose
// (FILE:LINE:COLUMN) and the call chain, from the result's "ErrorDetails".
#ifndef QFJS_HOST_RUNNER_ERROR_REPORT_H
#define QFJS_HOST_RUNNER_ERROR_REPORT_H

#include <string>

#include <picojson.h>

namespace qfjs_runner {

// The lines to print after the message (each ending with a line break);
// empty when the result carries no details or they name no place.
std::string ErrorDetailsText(const picojson::value& result);

}  // namespace qfjs_runner

#endif
