// Opening the files scripts name, without ever waiting.
//
// Opening a named pipe waits for its other end, and a device may never
// answer; a script's file call inside the host must not wait where the
// host's stop request cannot reach it. Files are therefore opened without
// blocking, and only regular files are used: anything else (a FIFO, a
// device, a socket, a directory) is refused at once, as if it could not be
// opened.
#ifndef QFJS_TOOLS_REGULAR_FILE_H
#define QFJS_TOOLS_REGULAR_FILE_H

#include <cstdio>
#include <memory>
#include <string>

namespace qfjsbinding {

// A C stream closed when it goes.
struct StreamCloser {
    void operator()(std::FILE* f) const noexcept {
        if (f) std::fclose(f);
    }
};
using FileStream = std::unique_ptr<std::FILE, StreamCloser>;

enum class FileAccess {
    kRead,    // as fopen "rb"
    kWrite,   // as fopen "wb": created, or emptied
    kAppend,  // as fopen "a+b": created, read from the start, written at the end
};

// A stream on the regular file `path`; null when the path is empty, holds a
// NUL, cannot be opened, or names anything but a regular file (a path that
// does not exist is created for writing and appending).
FileStream OpenRegularFile(const std::string& path, FileAccess access);

// Copies the regular file `source` to `target`, which must not exist unless
// `overwrite` (then it must be a regular file, and not `source` itself). A
// new target gets the source's permissions. False when anything is refused
// or fails.
bool CopyRegularFile(const std::string& source, const std::string& target, bool overwrite);

}  // namespace qfjsbinding

#endif
