// The picture the studio runs scripts on, decoded once. It lives in a
// factory of its own that is never handed to the engine: each run gets a
// fresh copy in the run's factory, so nothing a script does to its
// SourcePicture reaches the next run.
#ifndef QFJS_HOST_STUDIO_STUDIO_SOURCE_H
#define QFJS_HOST_STUDIO_STUDIO_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "host/lib/qfhost.h"
#include "host/runner/source_pictures.h"
#include "host/runner/v7_source.h"

namespace qfjs_studio {

struct StudioSource {
    qfhost::Factory factory;
    qfjs_runner::SourcePictures pictures;
    // Filled by the loader; each run describes its own copy instead.
    qfjs_runner::V7Source loadedV7;
    // The names the page shows: the files, or "test picture".
    std::vector<std::string> names;
    qfhost::RgbaImage preview;  // the picture flattened
    picojson::object description;
};

// Reads `inputs` (none: the built-in test picture) as `qfjs -i` does.
// Returns an empty text, or why the pictures cannot be used.
std::string LoadStudioSource(const std::vector<std::string>& inputs, const std::string& loadOptions,
                             std::unique_ptr<StudioSource>* source);

}  // namespace qfjs_studio

#endif
