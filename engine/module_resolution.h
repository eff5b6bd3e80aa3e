// Where require(request) finds a CommonJS module, as Node.js resolves it:
// relative and absolute paths as files (exact, then ".js", ".json") or
// folders (package.json "main", then index.js / index.json); bare names in
// the node_modules folders from the requiring folder up to the root, with a
// package's "exports" (a string, conditions "require" / "default", or
// subpaths, "*" patterns included) taking precedence over its files.
#ifndef QFJS_ENGINE_MODULE_RESOLUTION_H
#define QFJS_ENGINE_MODULE_RESOLUTION_H

#include <string>

#include <boost/filesystem/path.hpp>

namespace qfjsbinding {

enum class ModuleFormat { kScript, kJson };

struct ResolvedModule {
    boost::filesystem::path file;  // absolute, symbolic links resolved
    ModuleFormat format = ModuleFormat::kScript;
};

enum class ResolveFailure {
    kNone,
    kNotFound,  // error code MODULE_NOT_FOUND, as Node gives it
    kRefused,   // a Node.js built-in, an ES module, a package that exports no CommonJS entry
};

// Resolves `request` made by a module in `fromFolder`. On failure `error`
// holds the sentence the script's Error carries.
ResolveFailure ResolveModule(const boost::filesystem::path& fromFolder, const std::string& request,
                             ResolvedModule* module, std::string* error);

}  // namespace qfjsbinding

#endif
