/*
 * Decodes the first image of a GIF file with giflib into an indexed PngImage the size of the
 * file's logical screen. ReadGifIndexed walks the file's records. ReadExtension picks up the
 * transparent index from graphic control blocks met before the image. ReadGifIndexed then checks
 * the image descriptor, builds the palette and the fill, and hands row reading to ReadRows, which
 * follows the interlaced pass order when the image uses it. A GifCloser-owned handle closes the
 * file on every return path.
 */
#include "host/lib/gif_index.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "host/lib/pixel.h"

namespace qfhost {

namespace {

// Lets a unique_ptr close the giflib handle on every return; the close's error code is not
// examined.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Skips the sub-blocks of an extension, noting a graphic control block's
// transparent entry.
bool ReadExtension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block) {
        // The first byte of each sub-block is its length, and a graphic control block carries four
        // data bytes, so shorter blocks are passed over. A later control block overwrites the
        // index noted by an earlier one.
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) *transparent = control.TransparentColor;
        }
        // giflib sets block to null at the extension's terminator, which ends the loop.
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

// Reads the image's rows into the screen, interlaced files in their pass
// order.
bool ReadRows(GifFileType* gif, PngImage* image) {
    const GifImageDesc& d = gif->Image;
    // One image row of palette indices, reused for every row.
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    const auto put = [&](int row) {
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
        // ReadGifIndexed has checked that Top + Height and Left + Width lie inside the screen, so
        // each row lands within image->pixels.
        std::uint8_t* to =
            image->pixels.data() + (static_cast<std::size_t>(d.Top + row) * static_cast<std::size_t>(image->width) +
                                    static_cast<std::size_t>(d.Left));
        for (int x = 0; x < d.Width; ++x) to[x] = line[static_cast<std::size_t>(x)];
        return true;
    };
    if (!d.Interlace) {
        for (int y = 0; y < d.Height; ++y) {
            if (!put(y)) return false;
        }
        return true;
    }
    // The GIF interlace order: every eighth row from 0, then every eighth from 4, every fourth
    // from 2 and every second from 1. For Height 5 the rows arrive as 0, 4, 2, 1, 3, each once.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
            if (!put(y)) return false;
        }
    }
    return true;
}

}  // namespace

// Built from the giflib header macros, so it names the giflib the host was compiled against.
std::string GiflibVersionText() {
    return "giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
           std::to_string(GIFLIB_RELEASE);
}

bool ReadGifIndexed(const std::string& path, PngImage* image) {
    *image = PngImage{};
    int error = 0;
    // Null when giflib cannot open or parse the header; the error code is not used.
    const GifPtr gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif || !ValidSize(gif->SWidth, gif->SHeight)) return false;
    try {
        int transparent = NO_TRANSPARENT_COLOR;
        // Records are read until the first image descriptor, and the function returns inside the
        // loop after that one image, so later images and trailing extensions are never read.
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return false;
            if (record == TERMINATE_RECORD_TYPE) return false;  // no image at all
            if (record == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension(gif.get(), &transparent)) return false;
                continue;
            }
            // Any other record type is skipped.
            if (record != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif.get()) != GIF_OK) return false;
            const GifImageDesc& d = gif->Image;
            // The image's local colour table takes precedence over the global one.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            // These checks let ReadRows write without bounds tests. The image rectangle must lie
            // wholly inside the logical screen, and the table must fit the 256-entry palette.
            if (!map || map->ColorCount < 1 || map->ColorCount > 256 || d.Left < 0 || d.Top < 0 || d.Width < 1 ||
                d.Height < 1 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) {
                return false;
            }
            image->width = gif->SWidth;
            image->height = gif->SHeight;
            image->indexed = true;
            image->palette_count = map->ColorCount;
            // All 256 entries get alpha 255, but only the first ColorCount take RGB from the
            // table; the rest keep what the freshly reset image holds.
            for (int i = 0; i < 256; ++i) {
                std::uint8_t* e = image->palette.data() + static_cast<std::size_t>(i) * 4;
                if (i < map->ColorCount) {
                    e[0] = map->Colors[i].Red;
                    e[1] = map->Colors[i].Green;
                    e[2] = map->Colors[i].Blue;
                }
                e[3] = 255;
            }
            // Screen area outside the image takes the transparent index when there is one, else
            // the background index. An index outside 0..255 falls back to 0.
            int fill = gif->SBackGroundColor;
            if (transparent >= 0 && transparent < 256) {
                image->has_alpha = true;
                image->palette[static_cast<std::size_t>(transparent) * 4 + 3] = 0;
                fill = transparent;
            }
            image->pixels.assign(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height),
                                 static_cast<std::uint8_t>(fill < 0 || fill > 255 ? 0 : fill));
            if (!ReadRows(gif.get(), image)) return false;
            // Indices beyond the colour table exist as opaque black, so that
            // every pixel stays meaningful.
            int highest = 0;
            for (std::uint8_t p : image->pixels) highest = std::max<int>(highest, p);
            // For example, a table of 4 colours with a pixel of index 9 gives palette_count 10.
            if (highest >= image->palette_count) image->palette_count = highest + 1;
            return true;
        }
    } catch (const std::bad_alloc&) {
        *image = PngImage{};
        // Allocation of the screen or line buffers can throw; the image is reset so a failed
        // allocation leaves nothing half-filled.
        return false;
    }
}

}  // namespace qfhost
