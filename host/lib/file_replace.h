// Writing a file so that a failure never leaves half of it: the content goes
// to a partial file beside the target (the target's name + ".qfhost-partial"),
// which is renamed over the target only when it is complete. An existing
// target stays as it was until then; a failed write removes the partial file.
#ifndef QFHOST_FILE_REPLACE_H
#define QFHOST_FILE_REPLACE_H

#include <functional>
#include <string>

namespace qfhost {

// Calls `write` with the partial file's path; true when it succeeded and
// the partial file replaced `path`.
bool ReplaceFile(const std::string& path, const std::function<bool(const std::string& partialPath)>& write);

}  // namespace qfhost

#endif
