// The picture formats of a batch: which files of an input folder are
// pictures, and which extension each output gets. The reference host's file
// layer (host/lib/picture_files.h) reads PNG, JPEG, TIFF, WebP, GIF and
// OpenRaster files and writes each of them.
#ifndef QFCONSOLE_PICTURE_FORMATS_H
#define QFCONSOLE_PICTURE_FORMATS_H

#include <string>

#include "host/lib/picture_files.h"

namespace qfconsole {

// A format name of SelectedLoadableFormat / SelectedSavableFormat ("png",
// "JPEG", ".jpg", "tif", ...); false for one the host does not know. The
// empty name ("all formats" / "same as the source") is handled by the
// callers, not here.
bool ReadFormatName(const std::string& name, qfhost::FileFormat* format);

// The name users know a format by: "PNG", "JPEG", "TIFF", "WebP", "GIF",
// "OpenRaster".
const char* FormatTitle(qfhost::FileFormat format);

// True when a file found in an input folder is a picture to load: its
// extension names a format the host reads (any case), and `only` when
// that is not kUnknown.
bool HasLoadableExtension(const std::string& path, qfhost::FileFormat only = qfhost::FileFormat::kUnknown);

// The extension of the output of `inputPath`: the format's own extension
// (".jpg", ".tif", ...) for a chosen format; for "same as the source"
// (kUnknown) the input's own extension when it names a format the host
// writes, else ".png".
std::string OutputExtension(const std::string& inputPath, qfhost::FileFormat savable);

}  // namespace qfconsole

#endif
