// The parameters a script in the editor declares ("//qfjs-param" header
// lines), read by the engine as QuillFrame reads them, so that the page's
// controls are what QuillFrame's dialog would offer. The engine reads
// declarations from a file: the text is written to a file in the studio's
// private folder first, once for each new text.
#ifndef QFJS_HOST_STUDIO_SCRIPT_PARAMETERS_H
#define QFJS_HOST_STUDIO_SCRIPT_PARAMETERS_H

#include <string>

#include <picojson.h>

namespace qfjs_studio {

class DeclaredParameters {
public:
    // `folder` is private to the studio and exists while it runs.
    explicit DeclaredParameters(const std::string& folder);

    // The declarations of `script` as the engine gives them (a JSON array,
    // empty when there are none or the text cannot be read).
    const picojson::value& For(const std::string& script);

private:
    std::string file_;
    std::string script_;
    picojson::value declarations_{picojson::array()};
    bool known_ = false;
};

}  // namespace qfjs_studio

#endif
