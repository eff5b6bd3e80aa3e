/*
 * Maps format names and file extensions to the host's FileFormat values and picks output
 * extensions. kUnknown means "no format" throughout. A name or extension that resolves to it is
 * rejected. As an argument it means no restriction in HasLoadableExtension, and keeping the
 * source's format in OutputExtension.
 */
#include "host/console/picture_formats.h"

#include <filesystem>

namespace qfconsole {

bool ReadFormatName(const std::string& name, qfhost::FileFormat* format) {
    *format = qfhost::FileFormatFromName(name);
    return *format != qfhost::FileFormat::kUnknown;
}

const char* FormatTitle(qfhost::FileFormat format) {
    switch (format) {
        case qfhost::FileFormat::kPng: return "PNG";
        case qfhost::FileFormat::kJpeg: return "JPEG";
        case qfhost::FileFormat::kTiff: return "TIFF";
        case qfhost::FileFormat::kWebp: return "WebP";
        case qfhost::FileFormat::kGif: return "GIF";
        case qfhost::FileFormat::kOra: return "OpenRaster";
        case qfhost::FileFormat::kUnknown: break;
    }
    // kUnknown, and any value the switch does not list, gives an empty title.
    return "";
}

bool HasLoadableExtension(const std::string& path, qfhost::FileFormat only) {
    const qfhost::FileFormat format = qfhost::FileFormatFromExtension(path);
    return format != qfhost::FileFormat::kUnknown && (only == qfhost::FileFormat::kUnknown || format == only);
}

std::string OutputExtension(const std::string& inputPath, qfhost::FileFormat savable) {
    if (savable != qfhost::FileFormat::kUnknown) return qfhost::FileFormatExtension(savable);
    if (qfhost::FileFormatFromExtension(inputPath) != qfhost::FileFormat::kUnknown) {
        // The input's extension is returned exactly as written, including its case; for example
        // "photo.JPEG" keeps ".JPEG".
        return std::filesystem::path(inputPath).extension().string();
    }
    // Only an extension the host does not recognise falls back to PNG's extension.
    return qfhost::FileFormatExtension(qfhost::FileFormat::kPng);
}

}  // namespace qfconsole
