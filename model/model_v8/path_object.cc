// The version 8 "Path" object: path arithmetic on text, the user's special
// directories, and temporary files that live as long as the filter context.
// Missing arguments and unusable input give null; nothing here throws.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/js_convert.h"
#include "engine/context/filter_context.h"
#include "model/model_v8/classes_v8.h"
#include "tools/platform_mac.h"
#include "tools/text_convert.h"

namespace qfjsbinding {

namespace fs = boost::filesystem;

namespace {

// Every reservation keeps a descriptor of the host's process open until the
// context is destroyed. A script calling GenerateTemp in a loop would
// otherwise take all the descriptors the host may have, after which the host
// could open no file at all, not even to save the user's work. A context
// holds at most this many; when they are all taken, those whose files the
// script has deleted are given back first (ReleaseDeletedReservations), and
// only when none is the call fails.
constexpr std::size_t kMaxReservations = 64;

void ReturnText(const FunctionCallbackInfo<Value>& info, const std::string& text) {
    Local<String> result;
    if (js::NewString(info.GetIsolate(), text, &result)) info.GetReturnValue().Set(result);
}

// Lexical normalisation; ".." directly after the root names the root itself.
fs::path Normalised(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_root_directory()) return normal;
    fs::path result = normal.root_path();
    bool leading = true;
    for (const fs::path& part : normal.relative_path()) {
        if (leading && part == "..") continue;
        leading = false;
        result /= part;
    }
    // A trailing separator shows as a final "." element; keep it that way.
    return result;
}

// Creates an empty file that must not exist yet. Exclusive creation keeps a
// name that another user guessed in the shared temporary directory (a
// planted file or symbolic link) from being taken over.
bool CreateNewFile(const std::string& path) {
    if (ContainsNul(path)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool Missing(const fs::path& path) {
    boost::system::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_not_found;
}

// Gives back every reservation whose file the script has deleted: its
// descriptor is closed and the files made under its name are removed.
// GenerateTemp is the only writer of the two lists, and writes them in
// step: reservation k is openFiles[k], and the k-th group of tempFiles,
// headed by its reserving file and followed by the files named after it
// (".tmp", then the one with the extension), the last of which the script
// got.
void ReleaseDeletedReservations(TJSFilterContext* context) {
    std::vector<fs::path>& files = context->tempFiles;
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [begin, end) in files
    for (std::size_t begin = 0; begin < files.size();) {
        const std::string named = files[begin].native() + ".tmp";
        std::size_t end = begin + 1;
        while (end < files.size() && files[end].native().compare(0, named.size(), named) == 0) ++end;
        groups.emplace_back(begin, end);
        begin = end;
    }
    if (groups.size() != context->openFiles.size()) return;

    std::vector<OwnedFile> keptStreams;
    std::vector<fs::path> keptFiles;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const auto [begin, end] = groups[k];
        // A reservation whose file could not be made was never handed out.
        if (end == begin + 1 || Missing(files[end - 1])) {
            context->openFiles[k].reset();
            for (std::size_t i = begin; i < end; ++i) {
                boost::system::error_code ignored;
                fs::remove(files[i], ignored);
            }
            continue;
        }
        keptStreams.push_back(std::move(context->openFiles[k]));
        keptFiles.insert(keptFiles.end(), files.begin() + static_cast<std::ptrdiff_t>(begin),
                         files.begin() + static_cast<std::ptrdiff_t>(end));
    }
    context->openFiles = std::move(keptStreams);
    files = std::move(keptFiles);
}

void Path_GetSpecialPath(const FunctionCallbackInfo<Value>& info) {
    info.GetReturnValue().SetNull();
    std::string name;
    if (!Args(info, 1).Text(&name).ok()) return;
    name = UpperAscii(std::move(name));
    std::string result;
    if (name == "DOCUMENT") {
        result = MacOS_PathForDirectory(kPlatformDocumentDirectory, kPlatformUserDomainMask);
    } else if (name == "DESKTOP") {
        result = MacOS_PathForDirectory(kPlatformDesktopDirectory, kPlatformUserDomainMask);
    } else if (name == "HOME") {
        result = MacOS_PathForHomeDirectory();
    } else if (name == "SOURCE") {
        const std::string& script = ContextOf(info.GetIsolate())->scriptFile;
        if (script.empty()) return;
        ReturnText(info, PathToSlashedString(PathFromU8String(script).parent_path()));
        return;
    } else {
        return;
    }
    if (!result.empty()) ReturnText(info, result);
}

void Path_GenerateTemp(const FunctionCallbackInfo<Value>& info) {
    // Every failure gives null.
    info.GetReturnValue().SetNull();
    std::string extension;
    if (!Args(info).OptionalText(&extension).ok()) return;
    // An extension names no other directory and is one C string.
    if (extension.find('/') != std::string::npos || ContainsNul(extension)) return;
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    if (context->openFiles.size() >= kMaxReservations) ReleaseDeletedReservations(context);
    if (context->openFiles.size() >= kMaxReservations) return;

    // The reserving file keeps the unique name taken until the context goes.
    std::string reserved = "/tmp/jsfXXXXXX";
    const int fd = mkstemp(reserved.data());
    if (fd < 0) return;
    OwnedFile stream(fdopen(fd, "wb"));
    if (!stream) {
        ::close(fd);
        ::unlink(reserved.c_str());
        return;
    }
    context->openFiles.push_back(std::move(stream));
    context->tempFiles.push_back(PathFromU8String(reserved));

    std::string name = reserved + ".tmp";
    if (!CreateNewFile(name)) return;
    context->tempFiles.push_back(PathFromU8String(name));
    if (!extension.empty()) {
        name += extension.front() == '.' ? extension : "." + extension;
        if (!CreateNewFile(name)) return;
        context->tempFiles.push_back(PathFromU8String(name));
    }
    ReturnText(info, SlashedString(name));
}

void Path_Combine(const FunctionCallbackInfo<Value>& info) {
    std::string baseText;
    std::string relativeText;
    if (!Args(info, 2).Text(&baseText).Text(&relativeText).OrNull()) return;
    const fs::path base = PathFromU8String(baseText);
    const fs::path relative = PathFromU8String(relativeText);
    fs::path combined;
    if (relative.is_absolute()) {
        combined = relative;
    } else if (base.is_absolute()) {
        combined = base / relative;
    } else {
        // A relative base is taken against the current directory; when that
        // cannot be had the text is combined as it is.
        boost::system::error_code error;
        const fs::path current = fs::current_path(error);
        combined = error ? base / relative : current / base / relative;
    }
    std::string text = PathToSlashedString(Normalised(combined));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "/.") == 0) {
        text.pop_back();
        if (text.size() > 1) text.pop_back();
    }
    ReturnText(info, text);
}

void Path_RemoveFileName(const FunctionCallbackInfo<Value>& info) {
    std::string path;
    if (!Args(info, 1).Text(&path).OrNull()) return;
    ReturnText(info, PathToSlashedString(PathFromU8String(path).remove_filename()));
}

void Path_RemoveExtension(const FunctionCallbackInfo<Value>& info) {
    std::string path;
    if (!Args(info, 1).Text(&path).OrNull()) return;
    ReturnText(info, PathToSlashedString(PathFromU8String(path).replace_extension()));
}

void Path_ReplaceExtension(const FunctionCallbackInfo<Value>& info) {
    std::string path;
    std::string extension;
    if (!Args(info, 2).Text(&path).Text(&extension).OrNull()) return;
    ReturnText(info, PathToSlashedString(PathFromU8String(path).replace_extension(PathFromU8String(extension))));
}

void Path_FileNameOf(const FunctionCallbackInfo<Value>& info) {
    std::string text;
    if (!Args(info, 1).Text(&text).OrNull()) return;
    const bool stemOnly = info.Length() > 1 && js::ToBool(info.GetIsolate(), info[1]);
    const fs::path path = PathFromU8String(text);
    ReturnText(info, PathToU8String(stemOnly ? path.stem() : path.filename()));
}

void Path_ExtensionOf(const FunctionCallbackInfo<Value>& info) {
    std::string path;
    if (!Args(info, 1).Text(&path).OrNull()) return;
    ReturnText(info, PathToU8String(PathFromU8String(path).extension()));
}

}  // namespace

Local<v8::FunctionTemplate> NewPathClass(Isolate* isolate) {
    static constexpr MethodRow kMethods[] = {
        Method<Path_GetSpecialPath>("GetSpecialPath"),
        Method<Path_GenerateTemp>("GenerateTemp"),
        Method<Path_Combine>("Combine"),
        Method<Path_RemoveFileName>("RemoveFileName"),
        Method<Path_RemoveExtension>("RemoveExtension"),
        Method<Path_ReplaceExtension>("ReplaceExtension"),
        Method<Path_FileNameOf>("FileNameOf"),
        Method<Path_ExtensionOf>("ExtensionOf"),
    };
    return BuildClass(isolate, {"Path", 1, {}, kMethods});
}

}  // namespace qfjsbinding
