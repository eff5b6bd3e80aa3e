// The page's files (HTML, the bundled script and style, the script API for
// completion), built from host/studio/web by the build and embedded in
// qfjs, so an installed qfjs needs no files beside it.
#ifndef QFJS_HOST_STUDIO_STUDIO_ASSETS_H
#define QFJS_HOST_STUDIO_STUDIO_ASSETS_H

#include <string_view>

namespace qfjs_studio {

struct StudioAsset {
    std::string_view path;  // "/index.html", "/studio.js", ...
    std::string_view contentType;
    std::string_view data;
};

// The asset served at `path`, or null.
const StudioAsset* FindStudioAsset(std::string_view path);

}  // namespace qfjs_studio

#endif
