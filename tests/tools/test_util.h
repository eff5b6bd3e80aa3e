// Scratch directories and environment variables for tests of file and
// platform services.
#ifndef QFJS_TESTS_TOOLS_TEST_UTIL_H
#define QFJS_TESTS_TOOLS_TEST_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <boost/filesystem.hpp>

namespace qfjs_test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir()
        : path_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("qfjs-test-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        boost::filesystem::permissions(path_, boost::filesystem::owner_all, ignored);
        boost::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to `name` and returns the file's full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    boost::filesystem::path path_;
};

// The whole content of a file, or nullopt when it cannot be opened.
inline std::optional<std::string> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (or, with nullptr, removes) an environment variable until the object
// goes, then restores the previous state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const char* value) {
        if (value) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// A named pipe (FIFO) in `dir`. Opening one for reading waits for a writer,
// and for writing waits for a reader: what a script's file call must never
// do in the host.
inline std::string MakeFifo(const TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    if (mkfifo(path.c_str(), 0600) != 0) return std::string();
    return path;
}

// Frees whoever waits in opening `fifo` (a reader or a writer) by opening
// its other end for a moment; for tests that must end even when the code
// under test blocks. A writer freed so then writes into a closed pipe: such
// a test keeps SIGPIPE ignored (ScopedIgnoredSignal).
inline void OpenFifoPeers(const std::string& fifo) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
}

// Ignores a signal until the object goes, then restores its handling.
class ScopedIgnoredSignal {
public:
    explicit ScopedIgnoredSignal(int signal) : signal_(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal_, &ignore, &previous_);
    }
    ~ScopedIgnoredSignal() { sigaction(signal_, &previous_, nullptr); }
    ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
    ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

private:
    int signal_;
    struct sigaction previous_ {};
};

}  // namespace qfjs_test

#endif
