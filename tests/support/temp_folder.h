// A folder of its own for one test under the system's temporary folder,
// removed with everything in it when the object goes. Tests write scripts,
// modules and pictures there and never see another test's files.
#ifndef QFJS_TESTS_SUPPORT_TEMP_FOLDER_H
#define QFJS_TESTS_SUPPORT_TEMP_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qfjs_test {

class TempFolder {
public:
    // `prefix` names the folder ("qfjs-inspector" makes /tmp/qfjs-inspector-XXXXXX).
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made (the path is then empty).
    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qfjs_test

#endif
