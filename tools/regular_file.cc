#include "tools/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/text_convert.h"

namespace qfjsbinding {

namespace {

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool IsRegular(int fd, struct stat* info) {
    return ::fstat(fd, info) == 0 && S_ISREG(info->st_mode);
}

// Opens without waiting and keeps the descriptor only for a regular file.
// A path that exists and is something else is not even opened: opening a
// device may already act on it. The type is checked again on the open
// descriptor, since the path may have changed in between.
Descriptor OpenRegular(const std::string& path, int flags, mode_t mode, struct stat* info) {
    if (path.empty() || ContainsNul(path)) return Descriptor();
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return Descriptor();
    Descriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0 || !IsRegular(fd.get(), info)) return Descriptor();
    // Reading and writing regular files never waits; the stream works as
    // with a plain open.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) < 0) return Descriptor();
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FileStream OpenRegularFile(const std::string& path, FileAccess access) {
    int flags = O_RDONLY;
    const char* mode = "rb";
    switch (access) {
        case FileAccess::kRead: break;
        case FileAccess::kWrite:
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            mode = "wb";
            break;
        case FileAccess::kAppend:
            flags = O_RDWR | O_CREAT | O_APPEND;
            mode = "a+b";
            break;
    }
    struct stat info {};
    Descriptor fd = OpenRegular(path, flags, 0666, &info);
    if (fd.get() < 0) return nullptr;
    FileStream file(::fdopen(fd.get(), mode));
    if (file) fd.release();
    return file;
}

bool CopyRegularFile(const std::string& source, const std::string& target, bool overwrite) {
    struct stat from {};
    Descriptor in = OpenRegular(source, O_RDONLY, 0, &from);
    if (in.get() < 0) return false;
    // Created with the source's permissions; an existing target keeps its own.
    const int create = O_WRONLY | O_CREAT | (overwrite ? 0 : O_EXCL);
    struct stat to {};
    Descriptor out = OpenRegular(target, create, from.st_mode & 0777, &to);
    if (out.get() < 0) return false;
    // Emptying the source itself before reading it would lose its data.
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return false;
    if (::ftruncate(out.get(), 0) != 0) return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(out.get(), buffer, static_cast<std::size_t>(n))) return false;
    }
    return ::close(out.release()) == 0;
}

}  // namespace qfjsbinding
