/*
 * Resolves a require() request to an absolute module file and its format by walking the file
 * system. ResolveModule clears the error text and hands the request to a Resolver, whose Resolve
 * picks a branch: relative or absolute paths go through LoadAsFile then LoadAsFolder, and bare
 * names go through LoadNodeModules, which consults a package's "exports" before its files. Every
 * successful lookup ends in Take, which stores the path in the shared ResolvedModule, and then in
 * Found, which sets the format and refuses ES modules. The error string is shared state too: a
 * non-empty error set deep in a lookup stops the search and turns the result into kRefused rather
 * than kNotFound.
 */
#include "engine/module_resolution.h"

#include <algorithm>
#include <optional>

#include <boost/filesystem/operations.hpp>
#include <picojson.h>

#include "tools/text_file.h"

namespace qfjsbinding {

namespace fs = boost::filesystem;

namespace {

// Node.js's built-in modules: an installed package of the same name (a
// userland "events" or "buffer") is used; otherwise the script is told that
// there are no built-ins here.
constexpr const char* kBuiltins[] = {
    "assert",
    "async_hooks",
    "buffer",
    "child_process",
    "cluster",
    "console",
    "constants",
    "crypto",
    "dgram",
    "diagnostics_channel",
    "dns",
    "domain",
    "events",
    "fs",
    "http",
    "http2",
    "https",
    "inspector",
    "module",
    "net",
    "os",
    "path",
    "perf_hooks",
    "process",
    "punycode",
    "querystring",
    "readline",
    "repl",
    "stream",
    "string_decoder",
    "sys",
    "timers",
    "tls",
    "trace_events",
    "tty",
    "url",
    "util",
    "v8",
    "vm",
    "wasi",
    "worker_threads",
    "zlib",
};

// Only the part before the first '/' is compared, so "fs/promises" counts as the built-in "fs".
// With no '/', find returns npos and substr takes the whole request.
bool IsBuiltin(const std::string& request) {
    const std::string head = request.substr(0, request.find('/'));
    return std::any_of(std::begin(kBuiltins), std::end(kBuiltins), [&](const char* name) { return head == name; });
}

// The error-code overload keeps a missing or unreadable path from throwing; any such error reads
// as "not a file".
bool IsFile(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsFolder(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_directory(path, error);
}

// True for an empty `end`, which matters for an "exports" pattern whose suffix after the '*' is
// empty.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A package.json as a JSON object; nullopt when missing. A file that is not
// a JSON object is an error the script hears about.
std::optional<picojson::object> ReadPackage(const fs::path& folder, std::string* error) {
    const fs::path file = folder / "package.json";
    if (!IsFile(file)) return std::nullopt;
    std::string text;
    picojson::value json;
    // Three cases give the same message: the file cannot be read, picojson::parse returns a
    // non-empty error text, or the top-level value is not an object (an array, string or number).
    if (!LoadTextFile(file, text, std::string_view()) || !picojson::parse(json, text).empty() ||
        !json.is<picojson::object>()) {
        *error = "Invalid package configuration " + file.string();
        return std::nullopt;
    }
    return json.get<picojson::object>();
}

// Returns an empty string both when the key is missing and when its value is not a string, so
// callers treat a non-string "main" or "type" as absent.
std::string StringMember(const picojson::object& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->second.is<std::string>() ? it->second.get<std::string>() : std::string();
}

// Holds the request by reference and writes into the caller's ResolvedModule and error string. The
// error string doubles as a stop signal across its methods, so one Resolver serves exactly one
// request.
class Resolver {
public:
    Resolver(const std::string& request, ResolvedModule* module, std::string* error)
        : request_(request), module_(module), error_(error) {}

    ResolveFailure Resolve(const fs::path& fromFolder) {
        if (request_.empty()) return Fail(ResolveFailure::kRefused, "require() needs a module name");
        // A path is never cut at a NUL character (it would name another file).
        if (request_.find('\0') != std::string::npos) return NotFound(fromFolder);
        // A "node:" prefix is refused before the file system is touched, so no node_modules
        // package can stand in for it.
        if (request_.compare(0, 5, "node:") == 0) return RefuseBuiltin();
        // Only ".", "..", and requests starting with "./" or "../" count as relative; "foo/bar" is
        // a bare name and goes to node_modules.
        const bool relative = request_ == "." || request_ == ".." || request_.compare(0, 2, "./") == 0 ||
                              request_.compare(0, 3, "../") == 0;
        if (relative || request_.front() == '/') {
            // An absolute request is used as it stands, and fromFolder is only the base for
            // relative ones: "./lib/a" from /proj gives /proj/lib/a.
            const fs::path target = request_.front() == '/' ? fs::path(request_) : fromFolder / request_;
            if (LoadAsFile(target) || LoadAsFolder(target)) return Found();
            // An error set during the lookup, such as a broken package.json or an ES module, means
            // refusal; only a quiet miss becomes MODULE_NOT_FOUND.
            if (!error_->empty()) return ResolveFailure::kRefused;
            return NotFound(fromFolder);
        }
        if (LoadNodeModules(fromFolder)) return Found();
        if (!error_->empty()) return ResolveFailure::kRefused;
        // Built-in names are checked only after node_modules, so an installed package named
        // "events" wins. A bare "fs" with no such package is refused rather than reported as
        // missing.
        if (IsBuiltin(request_)) return RefuseBuiltin();
        return NotFound(fromFolder);
    }

private:
    ResolveFailure Fail(ResolveFailure failure, const std::string& text) {
        *error_ = text;
        return failure;
    }

    ResolveFailure RefuseBuiltin() {
        return Fail(ResolveFailure::kRefused,
                    "Cannot load the Node.js built-in module '" + request_ +
                        "': scripts here have no Node.js built-ins (files go through LoadTextFile, SaveTextFile, "
                        "Path and System)");
    }

    ResolveFailure NotFound(const fs::path& fromFolder) {
        return Fail(ResolveFailure::kNotFound,
                    "Cannot find module '" + request_ + "' (required from " + fromFolder.string() + ")");
    }

    // The file found, checked to be a CommonJS module or JSON.
    ResolveFailure Found() {
        const std::string name = module_->file.string();
        // The format comes from the extension alone: ".json" is data, and anything else is treated
        // as script, including a file taken without an extension.
        if (EndsWith(name, ".json")) {
            module_->format = ModuleFormat::kJson;
            return ResolveFailure::kNone;
        }
        module_->format = ModuleFormat::kScript;
        bool esModule = EndsWith(name, ".mjs");
        if (!esModule && EndsWith(name, ".js")) {
            // A ".js" file is an ES module when its nearest package.json says
            // "type": "module".
            for (fs::path folder = module_->file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
                std::string ignored;
                const auto package = ReadPackage(folder, &ignored);
                if (package) {
                    esModule = StringMember(*package, "type") == "module";
                    break;
                }
                if (!ignored.empty() || folder == folder.root_path()) break;
            }
        }
        if (esModule) {
            return Fail(ResolveFailure::kRefused,
                        "Cannot load '" + request_ + "': " + name +
                            " is an ES module (import/export); require loads CommonJS modules only");
        }
        return ResolveFailure::kNone;
    }

    // fs::canonical resolves symbolic links and needs the file to exist. If it fails, the
    // absolute, lexically normalised path is stored instead and the lookup still succeeds. Take
    // always returns true so callers can return it directly.
    bool Take(const fs::path& file) {
        boost::system::error_code error;
        fs::path canonical = fs::canonical(file, error);
        module_->file = error ? fs::absolute(file).lexically_normal() : canonical;
        return true;
    }

    bool LoadAsFile(const fs::path& path) {
        // Extensions are appended to the path's text, not substituted: "./a" checks a, then a.js,
        // then a.json, and the first regular file wins.
        for (const char* extension : {"", ".js", ".json"}) {
            const fs::path candidate = path.string() + extension;
            if (IsFile(candidate)) return Take(candidate);
        }
        return false;
    }

    bool LoadIndex(const fs::path& folder) {
        // index.js wins over index.json when both exist.
        for (const char* index : {"index.js", "index.json"}) {
            if (IsFile(folder / index)) return Take(folder / index);
        }
        return false;
    }

    bool LoadAsFolder(const fs::path& folder) {
        if (!IsFolder(folder)) return false;
        // ReadPackage reports a broken package.json through error_, which stops the whole search;
        // a missing package.json just yields nullopt.
        const auto package = ReadPackage(folder, error_);
        if (!error_->empty()) return false;
        if (package) {
            const std::string main = StringMember(*package, "main");
            // "main" is tried as a file, then as a folder with an index. When neither exists, the
            // package folder's own index is the fallback.
            if (!main.empty() && (LoadAsFile(folder / main) || LoadIndex(folder / main))) return true;
        }
        return LoadIndex(folder);
    }

    bool LoadNodeModules(const fs::path& start) {
        // "@scope/name/sub" or "name/sub": the package and the subpath in it.
        std::size_t nameEnd = request_.find('/');
        // For a scoped name the second '/' ends the package name: "@s/pkg/lib/x" gives the name
        // "@s/pkg".
        if (request_.front() == '@' && nameEnd != std::string::npos) nameEnd = request_.find('/', nameEnd + 1);
        const std::string name = request_.substr(0, nameEnd);
        // The subpath keeps a leading ".": "@s/pkg/lib/x" gives "./lib/x", and a request with no
        // subpath, such as "pkg", gives ".".
        const std::string subpath = nameEnd == std::string::npos ? "." : "." + request_.substr(nameEnd);

        boost::system::error_code ignored;
        // The walk runs from the requiring folder up to the root. A folder itself named
        // node_modules is skipped, so node_modules/node_modules is never probed.
        for (fs::path folder = fs::absolute(start, ignored); !folder.empty(); folder = folder.parent_path()) {
            if (folder.filename() != "node_modules") {
                const fs::path modules = folder / "node_modules";
                if (IsFolder(modules)) {
                    const fs::path package = modules / name;
                    if (IsFolder(package)) {
                        bool handled = false;
                        // A package with "exports" is settled here. A hit returns true. When
                        // "exports" exists but does not map the subpath, `handled` stops the
                        // search instead of falling back to the package's plain files.
                        if (LoadPackageExports(package, subpath, &handled)) return true;
                        if (handled || !error_->empty()) return false;
                    }
                    // Without "exports", the request is looked up as a file or folder under this
                    // node_modules; on a quiet miss the walk moves to the parent folder.
                    if (LoadAsFile(modules / request_) || LoadAsFolder(modules / request_)) return true;
                    if (!error_->empty()) return false;
                }
            }
            // The explicit root check ends the walk once the root's node_modules has been tried.
            if (folder == folder.root_path()) break;
        }
        return false;
    }

    // A package with "exports" is resolved through it alone: true when the
    // subpath maps to a file; `handled` also when it does not (an error).
    bool LoadPackageExports(const fs::path& package, const std::string& subpath, bool* handled) {
        const auto json = ReadPackage(package, error_);
        if (!json) {
            *handled = !error_->empty();
            return false;
        }
        const auto exports = json->find("exports");
        // An absent or null "exports" leaves `handled` false, which lets the package's "main" and
        // files serve the request.
        if (exports == json->end() || exports->second.is<picojson::null>()) return false;
        *handled = true;

        const picojson::value& value = exports->second;
        std::optional<std::string> target;
        // The object is a subpath map only when its first key in picojson's sorted key order
        // starts with ".". Otherwise it is a conditions object, string or array for the package
        // root, which serves only the subpath ".".
        const bool subpathMap = value.is<picojson::object>() && !value.get<picojson::object>().empty() &&
                                value.get<picojson::object>().begin()->first.compare(0, 1, ".") == 0;
        if (!subpathMap) {
            // For a non-map, any subpath other than "." leaves target empty and ends in the "not
            // defined" error below.
            if (subpath == ".") target = Target(value, std::string());
        } else {
            const picojson::object& map = value.get<picojson::object>();
            const auto exact = map.find(subpath);
            if (exact != map.end()) {
                target = Target(exact->second, std::string());
            } else {
                // "./features/*": the longest pattern whose prefix and suffix fit.
                std::size_t best = 0;
                for (const auto& [key, entry] : map) {
                    const std::size_t star = key.find('*');
                    if (star == std::string::npos) continue;
                    const std::string prefix = key.substr(0, star);
                    const std::string suffix = key.substr(star + 1);
                    // The size check keeps the prefix and suffix from overlapping: "./a*a" must
                    // not match "./a", since 3 + 1 exceeds 3.
                    if (subpath.size() < prefix.size() + suffix.size() ||
                        subpath.compare(0, prefix.size(), prefix) != 0 || !EndsWith(subpath, suffix) ||
                        prefix.size() < best) {
                        continue;
                    }
                    best = prefix.size();
                    target =
                        Target(entry, subpath.substr(prefix.size(), subpath.size() - prefix.size() - suffix.size()));
                }
            }
        }
        // A target must start with "./". One such as "../x", or an absolute path, gets the same
        // message as an unmapped subpath.
        if (!target || target->compare(0, 2, "./") != 0) {
            *error_ = "Package subpath '" + subpath + "' is not defined for require by \"exports\" in " +
                      (package / "package.json").string();
            return false;
        }
        // No extension or index is tried here: the exported file must exist exactly as named.
        const fs::path file = package / *target;
        if (!IsFile(file)) {
            *error_ = "Cannot find module '" + file.string() + "' exported by " + (package / "package.json").string();
            return false;
        }
        return Take(file);
    }

    // The target of an "exports" entry for require: a string, the first
    // usable entry of an array, or the "require" or "default" condition
    // (nested conditions included). "*" in a target takes `pattern`.
    std::optional<std::string> Target(const picojson::value& entry, const std::string& pattern) {
        if (entry.is<std::string>()) {
            std::string target = entry.get<std::string>();
            const std::size_t star = target.find('*');
            if (star != std::string::npos) target.replace(star, 1, pattern);
            return target;
        }
        if (entry.is<picojson::array>()) {
            for (const picojson::value& item : entry.get<picojson::array>()) {
                // Nested arrays and condition objects recurse. An item that yields no target, such
                // as an object with only "import", lets the next array item be tried.
                if (auto target = Target(item, pattern)) return target;
            }
            return std::nullopt;
        }
        if (entry.is<picojson::object>()) {
            const picojson::object& conditions = entry.get<picojson::object>();
            // Only "require" and "default" are honoured, in that order whatever their order in the
            // JSON; when "require" yields nothing, "default" is tried.
            for (const char* condition : {"require", "default"}) {
                const auto it = conditions.find(condition);
                if (it == conditions.end()) continue;
                if (auto target = Target(it->second, pattern)) return target;
            }
        }
        return std::nullopt;
    }

    // Held by reference, so a Resolver must not outlive the request string passed to its
    // constructor.
    const std::string& request_;
    ResolvedModule* module_;
    std::string* error_;
};

}  // namespace

ResolveFailure ResolveModule(const fs::path& fromFolder, const std::string& request, ResolvedModule* module,
                             std::string* error) {
    // The error is cleared first because the Resolver reads any non-empty error as a refusal.
    error->clear();
    return Resolver(request, module, error).Resolve(fromFolder);
}

}  // namespace qfjsbinding
