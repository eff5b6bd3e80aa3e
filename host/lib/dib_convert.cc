/*
 * Converts host bitmaps and RGBA images to and from packed device-independent bitmaps. Each DIB is
 * a 40-byte header, then an optional colour table of 4-byte entries, then bottom-up rows padded to
 * four bytes. Transparency travels in a second 8-bit DIB, the alpha plane, which BitmapToDib and
 * RgbaToDib produce and DibToRgba and DibToBitmap read back. For index images the plane's colour
 * table holds one alpha per palette entry; for direct colour its pixels hold one alpha per pixel.
 * The builders return both blocks or neither.
 */
#include "host/lib/dib_convert.h"

#include <algorithm>
#include <new>

#include "host/lib/bitmap.h"
#include "host/lib/factory.h"

namespace qfhost {

namespace {

// The size of BITMAPINFOHEADER; the table and pixel offsets count from here and never read biSize.
constexpr std::size_t kHeaderBytes = 40;

// The colour table begins right after the header, so the pointer only means something for DIBs of
// 8 bits or fewer.
RGBQUAD* ColorTable(BITMAPINFO* dib) {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<std::uint8_t*>(dib) + kHeaderBytes);
}

const RGBQUAD* ColorTable(const BITMAPINFO* dib) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(dib) + kHeaderBytes);
}

// Formats the host reads: one byte per pixel up to 8 bits, 24 and 32.
bool ReadableHeader(const BITMAPINFOHEADER& h) {
    if (!ValidSize(h.biWidth, h.biHeight)) return false;
    return h.biBitCount <= 8 || h.biBitCount == 24 || h.biBitCount == 32;
}

// biClrUsed stays 0 for a full 256-entry table and for 24 bits, and DibColorCount reads that back
// as 256 entries or no table. biSizeImage comes last because DibStride reads the width and bit
// count set above: 5×3 at 24 bits gives stride 16 and 48 bytes.
void FillHeader(BITMAPINFOHEADER* h, int width, int height, int bitCount, int colors) {
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<std::uint16_t>(bitCount);
    h->biCompression = BI_RGB;
    h->biClrUsed = bitCount == 8 && colors != 256 ? static_cast<std::uint32_t>(colors) : 0;
    h->biSizeImage = DibStride(*h) * static_cast<std::uint32_t>(height);
}

}  // namespace

// Rows are padded to a multiple of four bytes. At 24 bits, width 5 needs 15 bytes and is padded to
// 16. At 8 bits or fewer each pixel takes one byte, and 32 bits is already aligned. A zero or
// negative width gives 0.
std::uint32_t DibStride(const BITMAPINFOHEADER& header) {
    const std::uint32_t width = header.biWidth > 0 ? static_cast<std::uint32_t>(header.biWidth) : 0;
    if (header.biBitCount <= 8) return (width + 3) & ~3u;
    if (header.biBitCount == 32) return width * 4;
    return (width * 3 + 3) & ~3u;
}

// At 8 bits, biClrUsed 0 or 300 gives 256 entries and 16 gives 16; above 8 bits there is no table.
int DibColorCount(const BITMAPINFOHEADER& header) {
    if (header.biBitCount > 8) return 0;
    const std::uint32_t n = 1u << header.biBitCount;
    return static_cast<int>(header.biClrUsed >= 1 && header.biClrUsed <= n ? header.biClrUsed : n);
}

const std::uint8_t* DibPixels(const BITMAPINFO* dib) {
    if (!dib) return nullptr;
    const BITMAPINFOHEADER& h = dib->bmiHeader;
    std::size_t offset = kHeaderBytes + 4 * static_cast<std::size_t>(DibColorCount(h));
    // Three 4-byte colour masks sit between the table and the pixels.
    if (h.biCompression == BI_BITFIELDS) offset += 12;
    return reinterpret_cast<const std::uint8_t*>(dib) + offset;
}

std::uint8_t* DibPixels(BITMAPINFO* dib) {
    return const_cast<std::uint8_t*>(DibPixels(static_cast<const BITMAPINFO*>(dib)));
}

// Rows are stored bottom-up. With height 10, image row 0 is stored row 9. `dib` must not be null
// and y must lie in 0..biHeight-1.
const std::uint8_t* DibRow(const BITMAPINFO* dib, int y) {
    const BITMAPINFOHEADER& h = dib->bmiHeader;
    return DibPixels(dib) + static_cast<std::size_t>(DibStride(h)) * static_cast<std::size_t>(h.biHeight - 1 - y);
}

std::uint8_t* DibRow(BITMAPINFO* dib, int y) {
    return const_cast<std::uint8_t*>(DibRow(static_cast<const BITMAPINFO*>(dib), y));
}

DibBlock NewDib(int width, int height, int bitCount, int colors) {
    // Only 8- and 24-bit blocks are built. The block holds the header, then 4*colors table bytes,
    // then biSizeImage pixel bytes.
    if (!ValidSize(width, height) || (bitCount != 8 && bitCount != 24)) return DibBlock();
    // As the engine's allocator: 0, negative or 256 and more mean a full
    // table, and a table has at least two entries.
    if (bitCount == 8 && (colors <= 0 || colors > 256)) colors = 256;
    if (bitCount == 8 && colors == 1) colors = 2;
    if (bitCount == 24) colors = 0;
    BITMAPINFOHEADER h{};
    FillHeader(&h, width, height, bitCount, colors);
    DibBlock block = DibBlock::Allocate(kHeaderBytes + 4 * static_cast<std::size_t>(colors) + h.biSizeImage);
    if (block) *block.header() = h;
    return block;
}

DibBlock NewAlphaPlane(int width, int height, int imageBitCount) {
    // For index images the plane is 16×16 whatever the size given. Pixel (x, y) holds 16*y + x, so
    // (3, 2) holds 35 and each index 0..255 appears once; the caller writes the alphas into its
    // table.
    if (imageBitCount <= 8) {
        DibBlock plane = NewDib(16, 16, 8, 256);
        if (!plane) return plane;
        for (int y = 0; y < 16; ++y) {
            std::uint8_t* row = DibRow(plane.info(), y);
            for (int x = 0; x < 16; ++x) row[x] = static_cast<std::uint8_t>(16 * y + x);
        }
        return plane;
    }
    // For direct colour, the plane's grey ramp table makes each pixel value its own alpha.
    DibBlock plane = NewDib(width, height, 8, 256);
    if (!plane) return plane;
    RGBQUAD* table = ColorTable(plane.info());
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = RGBQUAD{v, v, v, 0};
    }
    return plane;
}

DibPair BitmapToDib(const Bitmap& bitmap) {
    DibPair out;
    const int width = bitmap.width(), height = bitmap.height();
    if (!bitmap.is_index()) {
        try {
            return RgbaToDib(bitmap.ToRgba());
        } catch (const std::bad_alloc&) {
            return out;
        }
    }
    const int count = bitmap.palette_count();
    // The table has at least two entries; with a one-colour palette the second entry is left as
    // NewDib made it.
    out.image = NewDib(width, height, 8, std::max(count, 2));
    if (!out.image) return out;
    RGBQUAD* table = ColorTable(out.image.info());
    for (int i = 0; i < count; ++i) {
        const Rgba c = bitmap.PaletteColor(i);
        table[i] = RGBQUAD{c.b, c.g, c.r, 0};
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = DibRow(out.image.info(), y);
        for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(bitmap.PixelIndex(x, y));
    }
    if (bitmap.has_alpha()) {
        out.alpha = NewAlphaPlane(width, height, 8);
        if (!out.alpha) {
            out.image = DibBlock();
            return out;
        }
        RGBQUAD* alphas = ColorTable(out.alpha.info());
        // Entry i of the plane's table is a grey of palette alpha i; entries past the palette are
        // opaque.
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t a = i < count ? bitmap.PaletteColor(i).a : 255;
            alphas[i] = RGBQUAD{a, a, a, 0};
        }
    }
    return out;
}

DibPair RgbaToDib(const RgbaImage& image) {
    DibPair out;
    // The image always becomes 24-bit; its alpha bytes go to a plane only when has_alpha is set
    // and are dropped otherwise.
    out.image = NewDib(image.width, image.height, 24, 0);
    if (!out.image) return out;
    if (image.has_alpha) {
        out.alpha = NewAlphaPlane(image.width, image.height, 24);
        if (!out.alpha) {
            out.image = DibBlock();
            return out;
        }
    }
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.Row(y);
        std::uint8_t* dst = DibRow(out.image.info(), y);
        std::uint8_t* alpha = out.alpha ? DibRow(out.alpha.info(), y) : nullptr;
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x);
            dst[at * 3] = src[at * 4 + 2];
            dst[at * 3 + 1] = src[at * 4 + 1];
            dst[at * 3 + 2] = src[at * 4];
            if (alpha) alpha[x] = src[at * 4 + 3];
        }
    }
    return out;
}

bool DibToRgba(const BITMAPINFO* image, const BITMAPINFO* alpha, RgbaImage* out) {
    *out = RgbaImage();
    if (!image || !ReadableHeader(image->bmiHeader)) return false;
    const BITMAPINFOHEADER& h = image->bmiHeader;
    const bool index = h.biBitCount <= 8;
    if (alpha) {
        const BITMAPINFOHEADER& a = alpha->bmiHeader;
        if (a.biBitCount > 8 || !ReadableHeader(a)) return false;
        // An index image reads only the plane's table, so only a direct-colour plane must match
        // the image's size.
        if (!index && (a.biWidth != h.biWidth || a.biHeight != h.biHeight)) return false;
    }
    try {
        *out = RgbaImage(h.biWidth, h.biHeight, alpha != nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int colors = DibColorCount(h);
    const RGBQUAD* table = ColorTable(image);
    const int alphaColors = alpha ? DibColorCount(alpha->bmiHeader) : 0;
    const RGBQUAD* alphaTable = alpha ? ColorTable(alpha) : nullptr;
    for (int y = 0; y < out->height; ++y) {
        const std::uint8_t* src = DibRow(image, y);
        const std::uint8_t* alphaRow = alpha && !index ? DibRow(alpha, y) : nullptr;
        std::uint8_t* dst = out->Row(y);
        for (int x = 0; x < out->width; ++x) {
            std::uint8_t* p = dst + static_cast<std::size_t>(x) * 4;
            if (index) {
                const int i = src[x];
                // An index past the table leaves that pixel's colour as the new image had it.
                if (i < colors) {
                    p[0] = table[i].rgbRed;
                    p[1] = table[i].rgbGreen;
                    p[2] = table[i].rgbBlue;
                }
                // The alpha tables made here are grey, so green carries the alpha.
                p[3] = alphaTable && i < alphaColors ? alphaTable[i].rgbGreen : 255;
            } else {
                const std::size_t bytes = h.biBitCount == 32 ? 4 : 3;
                const std::uint8_t* s = src + x * bytes;
                p[0] = s[2];
                p[1] = s[1];
                p[2] = s[0];
                p[3] = alphaRow ? alphaRow[x] : 255;
            }
        }
    }
    return true;
}

Bitmap* DibToBitmap(Factory& factory, const BITMAPINFO* image, const BITMAPINFO* alpha) {
    if (!image || !ReadableHeader(image->bmiHeader)) return nullptr;
    const BITMAPINFOHEADER& h = image->bmiHeader;
    if (h.biBitCount > 8) {
        RgbaImage rgba;
        if (!DibToRgba(image, alpha, &rgba)) return nullptr;
        try {
            return factory.NewBitmapFromRgba(rgba);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (alpha && (alpha->bmiHeader.biBitCount > 8 || !ReadableHeader(alpha->bmiHeader))) return nullptr;
    const int colors = DibColorCount(h);
    // The palette must reach the highest index used: a 16-entry table with a pixel of 20 gives 21
    // entries.
    int highest = 0;
    for (int y = 0; y < h.biHeight; ++y) {
        const std::uint8_t* row = DibRow(image, y);
        for (int x = 0; x < h.biWidth; ++x) highest = std::max<int>(highest, row[x]);
    }
    // Values beyond the table keep their meaning as opaque black entries.
    const int count = std::max(colors, highest + 1);
    Bitmap* bitmap = factory.MakeBitmap(h.biWidth, h.biHeight, PixelFormat::kIndex8, count);
    if (!bitmap) return nullptr;
    // Alpha is switched on whenever a plane was passed, even if every alpha is 255.
    bitmap->ChangeAlpha(alpha != nullptr);
    const RGBQUAD* table = ColorTable(image);
    const int alphaColors = alpha ? DibColorCount(alpha->bmiHeader) : 0;
    const RGBQUAD* alphaTable = alpha ? ColorTable(alpha) : nullptr;
    for (int i = 0; i < count; ++i) {
        Rgba c{0, 0, 0, 255};
        if (i < colors) c = Rgba{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 255};
        if (alphaTable && i < alphaColors) c.a = alphaTable[i].rgbGreen;
        bitmap->SetPaletteColor(i, c);
    }
    for (int y = 0; y < h.biHeight; ++y) {
        const std::uint8_t* row = DibRow(image, y);
        for (int x = 0; x < h.biWidth; ++x) bitmap->SetPixelIndex(x, y, row[x]);
    }
    return bitmap;
}

}  // namespace qfhost
