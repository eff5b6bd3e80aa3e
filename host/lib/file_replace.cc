#include "host/lib/file_replace.h"

#include <cstdio>

namespace qfhost {

bool ReplaceFile(const std::string& path, const std::function<bool(const std::string& partialPath)>& write) {
    if (path.empty()) return false;
    const std::string partial = path + ".qfhost-partial";
    bool ok = false;
    try {
        ok = write(partial);
    } catch (...) {
        // Out of memory in an encoder, say: a failed write like any other.
        ok = false;
    }
    if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

}  // namespace qfhost
