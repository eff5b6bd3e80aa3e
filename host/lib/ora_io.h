// OpenRaster (.ora) files: the open layered format that painting programs
// (GIMP, Krita, MyPaint) read and write. A zip archive with
//   mimetype                 "image/openraster", stored first
//   stack.xml                the layer tree
//   data/*.png               one PNG per bitmap layer
//   mergedimage.png          the flattened picture
//   Thumbnails/thumbnail.png the flattened picture within 256 x 256
// read with libzip and pugixml.
//
// stack.xml maps onto a "LAYER" picture:
//   <image w="W" h="H">     the canvas size
//   <stack ...>             a "FOLDER" layer (the outermost <stack> is the
//                           picture's top level)
//   <layer src="..." ...>   a "BITMAP" layer with the PNG as its bitmap
// with the attributes name, x and y (the position, relative to the folder
// that holds the layer, as the host draws folders), opacity (0.0 .. 1.0,
// read to the nearest percent) and visibility ("visible" / "hidden"). The
// first element of a stack is its top-most layer, the reverse of the
// host's order (index 0 at the bottom). Blend modes other than normal
// ("composite-op") are read as normal; other elements (text, filters) are
// skipped. Palette PNG layers stay index colour unless the load options say
// otherwise.
//
// Writing keeps every layer, folder and attribute above; a layer without a
// bitmap is written as a 1 x 1 transparent PNG. A "SINGLE" picture becomes
// one layer "Background"; an animation, its frame (the "Frame" save
// option) as one layer.
#ifndef QFHOST_ORA_IO_H
#define QFHOST_ORA_IO_H

#include <string>

#include "host/lib/picture_files.h"

namespace qfhost {

// True for a zip archive whose "mimetype" member says image/openraster.
bool IsOraFile(const std::string& path);

// Null for anything that is not a readable OpenRaster file within the
// limits: pixel.h's canvas and bitmap sizes, the factory's memory budget,
// kMaxLayerDepth nesting and kMaxOraLayers layers.
Picture* ReadOraFile(Factory& factory, const std::string& path, const LoadOptions& options);
bool WriteOraFile(const Picture& picture, const std::string& path, const SaveOptions& options);

constexpr int kMaxOraLayers = 10000;

// "libzip 1.7.3, pugixml 1.13".
std::string OraLibraryVersions();

}  // namespace qfhost

#endif
