// The modules `require` (an extension, engine/module_loader.h) loaded in one
// execution, by file: a module required twice runs once, and a cycle gets
// the partial exports.
#ifndef QFJS_ENGINE_CONTEXT_MODULE_CACHE_H
#define QFJS_ENGINE_CONTEXT_MODULE_CACHE_H

#include <map>
#include <set>
#include <string>

#include <v8.h>

namespace qfjsbinding {

struct ModuleCache {
    std::map<std::string, v8::Global<v8::Object>> modules;
    // Every module file compiled in this execution, also those that failed,
    // so that error positions in them are recognised.
    std::set<std::string> files;

    // Drops every module; called with the isolate locked, before and after
    // each execution.
    void Clear() {
        modules.clear();
        files.clear();
    }
};

}  // namespace qfjsbinding

#endif
