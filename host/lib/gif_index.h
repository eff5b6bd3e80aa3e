// The first image of a GIF file as index colour, through giflib: the
// palette as the file has it (the image's own colour table, or the global
// one) and its transparent entry. libvips, which reads animated GIF files,
// hands out decoded colours only, so still GIF pictures that keep their
// palette come through here.
#ifndef QFHOST_GIF_INDEX_H
#define QFHOST_GIF_INDEX_H

#include <string>

#include "host/lib/png_io.h"

namespace qfhost {

// Fills `image` (indexed) with the file's logical screen: the first image
// at its place, the rest of the screen the transparent entry (or, without
// one, the background entry). False for a file giflib cannot read, a screen
// beyond the limits of pixel.h, an image outside the screen or without a
// colour table.
bool ReadGifIndexed(const std::string& path, PngImage* image);

// "giflib 5.2.1".
std::string GiflibVersionText();

}  // namespace qfhost

#endif
