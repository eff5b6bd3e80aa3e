#include "engine/debugger/script_url.h"

#include <string_view>

#include <boost/filesystem/operations.hpp>

namespace qfjsbinding::inspector {

const char kUnnamedScriptName[] = "filter-script.js";

std::string MainScriptName(const std::string& scriptFile) {
    if (scriptFile.empty()) return kUnnamedScriptName;
    boost::filesystem::path path(scriptFile);
    if (path.is_relative()) {
        boost::system::error_code error;
        const boost::filesystem::path folder = boost::filesystem::current_path(error);
        // When the current folder cannot be read, the path stays relative.
        if (!error) path = folder / path;
    }
    // Normalizing is purely textual and does not touch the file system, so "/a/./b/../c.js"
    // becomes "/a/c.js".
    return path.lexically_normal().string();
}

std::string ScriptUrl(const std::string& resourceName) {
    // Names that do not start with '/', such as kUnnamedScriptName, are not URLs to build.
    if (resourceName.empty() || resourceName.front() != '/') return resourceName;
    // Characters a URL path may hold as they are; everything else (spaces,
    // '#', '?', '%', bytes of non-ASCII letters) is percent-encoded.
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : resourceName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            // Each byte is written as two uppercase hex digits, high nibble first: a space (0x20)
            // gives "%20".
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

}  // namespace qfjsbinding::inspector
