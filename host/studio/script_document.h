// The script the studio edits: read from its file (or made from a template
// when there is none yet) and written back by Save in the file's own style.
#ifndef QFJS_HOST_STUDIO_SCRIPT_DOCUMENT_H
#define QFJS_HOST_STUDIO_SCRIPT_DOCUMENT_H

#include <cstddef>
#include <optional>
#include <string>

namespace qfjs_studio {

struct ScriptDocument {
    // The file Save writes; empty until the page names one.
    std::string path;
    // UTF-8 with line feeds, as the engine reads it (QFJS_LoadScript).
    std::string text;
    bool fromTemplate = false;
    // How the file was written, kept by Save: a byte-order mark (written
    // back as UTF-8's) and carriage returns before the line feeds.
    bool byteOrderMark = false;
    bool carriageReturns = false;
    // A digest of the file's bytes as the studio last read or wrote them,
    // so that Save notices changes another editor made in between.
    std::optional<std::size_t> diskDigest;
};

// What a new filter starts as.
const char* ScriptTemplate();

// Reads the script at `path`; a path that does not exist (or none) gives
// the template. Returns an empty text, or why the file cannot be used.
std::string OpenScriptDocument(const std::string& path, ScriptDocument* document);

// True when the file at `path` (the document's) is there and holds other
// bytes than the studio last read or wrote.
bool ChangedOnDisk(const ScriptDocument& document, const std::string& path);

// Writes `text` (line feeds) to `path` in the style of `document`, whole or
// not at all: an existing file is replaced only once the new one is
// complete. Returns an empty text (and notes the bytes written), or why it
// could not be written.
std::string SaveScriptDocument(ScriptDocument* document, const std::string& path, const std::string& text);

}  // namespace qfjs_studio

#endif
