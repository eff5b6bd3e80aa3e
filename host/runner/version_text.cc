// qfjs --version. The library's version comes from the build (qfjs/version.h,
// made from the project's version); V8's is asked of the engine that is
// loaded, so it names the library actually in use.
#include <string>

#include <v8.h>

#include "host/lib/picture_files.h"
#include "host/runner/options.h"
#include "qfjs/version.h"

namespace qfjs_runner {

std::string VersionText() {
    return std::string("qfjs ") + QFJS_VERSION_STRING + "\n" + "script engine: libqfjsbinding " + QFJS_VERSION_STRING +
           "\n" + "V8: " + v8::V8::GetVersion() + "\n" + "image libraries: " + qfhost::ImageLibraryVersions() + "\n";
}

}  // namespace qfjs_runner
