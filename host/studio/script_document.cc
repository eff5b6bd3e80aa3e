/*
 * Loads a script through the engine's own reader and reads the raw bytes separately to learn the
 * file's byte-order mark, CRLF endings and digest. Save writes the text back with those traits
 * through an all-or-nothing file replacement. ChangedOnDisk compares against the digest that open
 * or save recorded, so a document that has neither opened nor saved a file reports its file as
 * changed.
 */
#include "host/studio/script_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "host/lib/file_replace.h"
#include "host/runner/engine_handles.h"
#include "qfjs/qfjs.h"

namespace qfjs_studio {

namespace {

namespace fs = std::filesystem;

// A file's bytes; nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file sets failbit but not badbit, so only a real read error rejects the
    // bytes.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::size_t Digest(const std::string& bytes) {
    // std::hash only has to agree within one execution, so these digests are comparable only
    // within one run of the studio.
    return std::hash<std::string>()(bytes);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

const char* ScriptTemplate() {
    return R"(//qfjs:New filter: brightens the picture
SetVersion(8);

// ResultPicture starts as a copy of SourcePicture; the studio shows it as
// the result. GetImageData reads a bitmap's pixels as RGBA bytes.
var amount = 40;
var bitmap = ResultPicture.Bitmap;
var image = bitmap === null ? null : bitmap.GetImageData();
if (image !== null) {
    var data = image.data;
    for (var p = 0; p < data.length; p += 4) {
        data[p] = data[p] + amount;          // red
        data[p + 1] = data[p + 1] + amount;  // green
        data[p + 2] = data[p + 2] + amount;  // blue
    }
    bitmap.PutImageData(image);
} else {
    Print("The picture has no bitmap of its own (layered pictures: change each layer's Bitmap).");
}
)";
}

std::string OpenScriptDocument(const std::string& path, ScriptDocument* document) {
    document->path = path;
    std::error_code error;
    // A status error also makes exists false, so such a path opens the template too; path is still
    // kept so that Save writes there.
    if (path.empty() || !fs::exists(path, error)) {
        document->text = ScriptTemplate();
        document->fromTemplate = true;
        return std::string();
    }
    if (fs::is_directory(path, error)) return path + " is a folder, not a script";
    // The text comes from the engine's loader, so the editor sees what a run would see; the raw
    // bytes are read only for their style and digest.
    const qfjs_runner::LibraryText text(QFJS_LoadScript(path.c_str()));
    if (!text) return "cannot read the script " + path;
    document->text = text.get();
    const std::optional<std::string> bytes = FileBytes(path);
    if (!bytes) return "cannot read the script " + path;
    document->byteOrderMark =
        StartsWith(*bytes, "\xEF\xBB\xBF") || StartsWith(*bytes, "\xFF\xFE") || StartsWith(*bytes, "\xFE\xFF");
    // One CRLF anywhere is enough for Save to write every line feed as CRLF.
    document->carriageReturns = bytes->find("\r\n") != std::string::npos;
    document->diskDigest = Digest(*bytes);
    return std::string();
}

bool ChangedOnDisk(const ScriptDocument& document, const std::string& path) {
    const std::optional<std::string> bytes = FileBytes(path);
    // A missing or unreadable file counts as unchanged. A document without a digest, such as the
    // template, counts as changed as soon as its file can be read.
    if (!bytes) return false;
    return !document.diskDigest || Digest(*bytes) != *document.diskDigest;
}

std::string SaveScriptDocument(ScriptDocument* document, const std::string& path, const std::string& text) {
    std::string bytes = document->byteOrderMark ? "\xEF\xBB\xBF" : "";
    bytes.reserve(bytes.size() + text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n' && document->carriageReturns) bytes.push_back('\r');
        bytes.push_back(c);
    }
    int savedErrno = 0;
    const bool written = qfhost::ReplaceFile(path, [&](const std::string& partial) {
        // The callback writes the partial file that ReplaceFile completes. release hands the
        // stream to fclose so that its result can be checked, and errno is kept at the failing
        // step before later calls overwrite it.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(partial.c_str(), "wb"), &std::fclose);
        if (!file) {
            savedErrno = errno;
            return false;
        }
        const bool ok =
            std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
        if (!ok) savedErrno = errno;
        return ok && std::fclose(file.release()) == 0;
    });
    if (written) {
        // The digest covers the bytes as written, mark and carriage returns included, so it
        // matches what FileBytes reads back.
        document->diskDigest = Digest(bytes);
        return std::string();
    }
    return "cannot write " + path + (savedErrno ? std::string(": ") + std::strerror(savedErrno) : std::string());
}

}  // namespace qfjs_studio
