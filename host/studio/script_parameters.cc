/*
 * Caches the engine's parameter declarations for the latest script text. The text is written to
 * one fixed file in the folder, and the engine is asked again only when the text changes or the
 * last write failed.
 */
#include "host/studio/script_parameters.h"

#include <filesystem>
#include <fstream>

#include "host/runner/engine_handles.h"
#include "qfjs/qfjs.h"

namespace qfjs_studio {

DeclaredParameters::DeclaredParameters(const std::string& folder)
    : file_((std::filesystem::path(folder) / "editor-script.js").string()) {}

const picojson::value& DeclaredParameters::For(const std::string& script) {
    if (known_ && script == script_) return declarations_;
    declarations_ = picojson::value(picojson::array());
    {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out.write(script.data(), static_cast<std::streamsize>(script.size()));
        // Tried again with the next run when the file could not be written.
        known_ = static_cast<bool>(out);
        if (!known_) return declarations_;
    }
    script_ = script;
    const qfjs_runner::LibraryText text(QFJS_GetScriptParameters(file_.c_str()));
    picojson::value parsed;
    // A missing, unparsable or non-array answer leaves the empty array, which is cached like any
    // other answer.
    if (text && picojson::parse(parsed, text.get()).empty() && parsed.is<picojson::array>()) {
        declarations_ = std::move(parsed);
    }
    return declarations_;
}

}  // namespace qfjs_studio
