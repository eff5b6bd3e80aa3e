// The user's home, documents and desktop directories. On Linux the documents
// and desktop folders are the XDG user directories: the entries of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default), falling back to the
// conventional ~/Documents and ~/Desktop.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/platform_mac.h"

namespace {

// The variable's value, or empty when it is unset; a variable set to the empty string also gives
// empty, so callers treat both cases alike.
std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The home directory of the real user ID from the password database, or empty when there is no
// entry, the lookup fails, or the entry would need a buffer larger than 1 MiB.
std::string HomeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no bound, and 16384 bytes is then the first try.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry did not fit, so the buffer doubles (16384, 32768, and so on). Once it
    // reaches 1 << 20 bytes the loop stops with ERANGE still in error, and the function returns
    // empty.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found || !found->pw_dir) return std::string();
    return found->pw_dir;
}

// A lone "/" is kept, so the root never becomes empty: "/home/u//" gives "/home/u", and "/" stays
// "/".
void DropTrailingSlashes(std::string* path) {
    while (path->size() > 1 && path->back() == '/') path->pop_back();
}

// The value of one line `KEY="value"` of user-dirs.dirs. Values are either
// "$HOME/..." or absolute; backslash escapes a character. Anything else is
// not a usable entry.
bool ParseUserDirValue(std::string_view value, const std::string& home, std::string* out) {
    if (value.empty() || value.front() != '"') return false;
    value.remove_prefix(1);
    std::string path;
    constexpr std::string_view kHome = "$HOME";
    // $HOME counts only as a whole word, followed by the end, "/" or the closing quote; "$HOMEX/a"
    // falls through to the absolute-path test and is refused. With home "/home/u",
    // "\"$HOME/Docs\"" gives "/home/u/Docs".
    if (value.substr(0, kHome.size()) == kHome &&
        (value.size() == kHome.size() || value[kHome.size()] == '/' || value[kHome.size()] == '"')) {
        if (home.empty()) return false;
        path = home;
        value.remove_prefix(kHome.size());
    } else if (value.empty() || value.front() != '/') {
        return false;
    }
    bool closed = false;
    // Copies characters up to the first quote that no backslash escapes; whatever follows that
    // quote is ignored, and a value with no closing quote is refused.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\' && i + 1 < value.size()) {
            path.push_back(value[++i]);
        } else {
            path.push_back(c);
        }
    }
    if (!closed) return false;
    DropTrailingSlashes(&path);
    *out = std::move(path);
    return true;
}

// The last usable entry for `key` in the user-dirs file; empty when none.
std::string UserDirFromFile(const std::string& key, const std::string& home) {
    // XDG_CONFIG_HOME counts only when it is absolute. Otherwise, or when it is unset, home +
    // "/.config" is used, and with no home there is nothing to read.
    std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        if (home.empty()) return std::string();
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    std::string result;
    std::string line;
    // A file that cannot be opened yields no lines and so an empty result. Leading blanks are
    // skipped and the key must be followed directly by "=", so "XDG_DESKTOP_DIR_X=..." does not
    // match XDG_DESKTOP_DIR. A later usable line replaces an earlier one.
    while (std::getline(file, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.substr(0, key.size()) != key) continue;
        rest.remove_prefix(key.size());
        if (rest.empty() || rest.front() != '=') continue;
        rest.remove_prefix(1);
        std::string value;
        if (ParseUserDirValue(rest, home, &value)) result = std::move(value);
    }
    return result;
}

}  // namespace

// HOME is tried first, then the password database; any exception, such as a failed allocation,
// gives the empty string.
std::string MacOS_PathForHomeDirectory() {
    try {
        std::string home = NonEmptyEnv("HOME");
        if (home.empty()) home = HomeFromPasswordDatabase();
        return home;
    } catch (...) {
        return std::string();
    }
}

std::string MacOS_PathForDirectory(unsigned long directory, unsigned long domainMask) {
    try {
        // Only the user domain has answers; any other mask, and any directory other than documents
        // or desktop, gives empty.
        if ((domainMask & kPlatformUserDomainMask) == 0) return std::string();
        const char* key = nullptr;
        const char* fallback = nullptr;
        switch (directory) {
            case kPlatformDocumentDirectory:
                key = "XDG_DOCUMENTS_DIR";
                fallback = "/Documents";
                break;
            case kPlatformDesktopDirectory:
                key = "XDG_DESKTOP_DIR";
                fallback = "/Desktop";
                break;
            default: return std::string();
        }
        std::string home = MacOS_PathForHomeDirectory();
        DropTrailingSlashes(&home);
        std::string path = UserDirFromFile(key, home);
        // With no usable entry, the conventional folder under home is used; a home of "/" gives
        // "/Documents" rather than "//Documents". With no home and no entry, the result stays
        // empty.
        if (path.empty() && !home.empty()) path = (home == "/" ? std::string() : home) + fallback;
        return path;
    } catch (...) {
        return std::string();
    }
}
