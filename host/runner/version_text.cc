// qfjs --version. The library's version comes from the build (QFJS_VERSION,
// set once in the top CMakeLists.txt); V8's is asked of the engine that is
// loaded, so it names the library actually in use.
#include <v8.h>

#include <string>

#include "host/lib/picture_files.h"
#include "host/runner/options.h"

namespace qfjs_runner {

std::string VersionText() {
    return std::string("qfjs ") + QFJS_VERSION + "\n" + "script engine: libqfjsbinding " + QFJS_VERSION + "\n" +
           "V8: " + v8::V8::GetVersion() + "\n" + "image libraries: " + qfhost::ImageLibraryVersions() + "\n";
}

}  // namespace qfjs_runner
