/*
 * Reduces an RGBA image to at most 256 palette entries plus one index byte per pixel.
 * QuantizeImage first builds an exact palette in order of first appearance and keeps it when the
 * image has at most 256 distinct colours. Past that, it counts every distinct colour, sorts them
 * by packed value and splits them with MedianCut into boxes; each box's count-weighted mean
 * becomes an entry. Every pixel then goes to its nearest entry by NearestPaletteIndex, which is
 * looked up once per distinct colour. Without useAlpha every alpha reads as 255, so colours that
 * differ only in alpha merge.
 */
#include "host/lib/quantize.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace qfhost {

namespace {

// Red sits in the low byte and alpha in the high one, so ordering packed values orders by alpha
// first, then blue, green and red.
std::uint32_t Pack(Rgba c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

Rgba Unpack(std::uint32_t v) {
    return Rgba{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 24)};
}

// Pixel i in row-major order; i must be below width * height. Without useAlpha the stored alpha is
// ignored and reads as 255.
Rgba PixelOf(const RgbaImage& image, std::size_t i, bool useAlpha) {
    const std::uint8_t* p = image.pixels.data() + i * 4;
    return Rgba{p[0], p[1], p[2], useAlpha ? p[3] : std::uint8_t{255}};
}

void SetEntry(PaletteTable* palette, int index, Rgba c) {
    std::uint8_t* e = palette->data() + index * 4;
    e[0] = c.r;
    e[1] = c.g;
    e[2] = c.b;
    e[3] = c.a;
}

// One distinct colour of the image and how many pixels have it.
struct Sample {
    std::uint8_t channel[4];
    std::uint32_t count;
};

// A range of samples that becomes one palette entry.
struct Box {
    std::size_t begin;
    std::size_t end;
    int widestChannel;
    int range;  // of the widest channel; 0 when the box cannot be split
};

// Boxes with fewer than two samples get range 0, so MedianCut never picks them. On equal ranges
// the lower channel wins, because only a strictly larger range replaces the choice.
Box MeasureBox(const std::vector<Sample>& samples, std::size_t begin, std::size_t end, int channels) {
    Box box{begin, end, 0, 0};
    if (end - begin < 2) return box;
    for (int c = 0; c < channels; ++c) {
        int lo = 255, hi = 0;
        for (std::size_t i = begin; i < end; ++i) {
            lo = std::min<int>(lo, samples[i].channel[c]);
            hi = std::max<int>(hi, samples[i].channel[c]);
        }
        if (hi - lo > box.range) {
            box.range = hi - lo;
            box.widestChannel = c;
        }
    }
    return box;
}

// Median cut: split the box with the widest channel range at the pixel-count
// median of that channel until there are `maxColors` boxes or none can be
// split.
std::vector<Box> MedianCut(std::vector<Sample>& samples, int channels, int maxColors) {
    std::vector<Box> boxes{MeasureBox(samples, 0, samples.size(), channels)};
    while (static_cast<int>(boxes.size()) < maxColors) {
        // pick stays at boxes.size() when no box has a positive range; otherwise it becomes the
        // box with the largest range, the first one on ties.
        std::size_t pick = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].range > 0 && (pick == boxes.size() || boxes[i].range > boxes[pick].range)) {
                pick = i;
            }
        }
        if (pick == boxes.size()) break;
        const Box box = boxes[pick];
        const int c = box.widestChannel;
        std::sort(samples.begin() + box.begin, samples.begin() + box.end,
                  [c](const Sample& x, const Sample& y) { return x.channel[c] < y.channel[c]; });
        std::uint64_t total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += samples[i].count;
        std::uint64_t running = 0;
        // Walks the counts until at least half the box's pixels lie before the split. The loop
        // stops one short of the end and split starts at begin + 1, so both halves keep a sample.
        // With counts 5, 1, 1 the split falls after the first sample; with 1, 1, 10 it falls
        // before the last.
        std::size_t split = box.begin + 1;
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            running += samples[i].count;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        boxes[pick] = MeasureBox(samples, box.begin, split, channels);
        boxes.push_back(MeasureBox(samples, split, box.end, channels));
    }
    return boxes;
}

}  // namespace

// Uses squared RGB distance, plus the squared alpha difference with useAlpha. The first of equally
// near entries wins, and an exact match ends the search. A count of 0 gives index 0.
int NearestPaletteIndex(const PaletteTable& palette, int count, Rgba color, bool useAlpha) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = palette.data() + i * 4;
        const long dr = e[0] - color.r, dg = e[1] - color.g, db = e[2] - color.b;
        long d = dr * dr + dg * dg + db * db;
        if (useAlpha) {
            const long da = e[3] - color.a;
            d += da * da;
        }
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

void QuantizeImage(const RgbaImage& image, bool useAlpha, PaletteTable* palette, int* count,
                   std::vector<std::uint8_t>* indices) {
    palette->fill(0);
    // Negative sizes count as 0 pixels, which leads to the one-entry palette below.
    const std::size_t n = static_cast<std::size_t>(image.width > 0 ? image.width : 0) *
                          static_cast<std::size_t>(image.height > 0 ? image.height : 0);
    indices->assign(n, 0);

    // Exact palette when the image has few enough colours.
    std::unordered_map<std::uint32_t, int> exact;
    bool fits = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t key = Pack(PixelOf(image, i, useAlpha));
        auto it = exact.find(key);
        if (it == exact.end()) {
            // A 257th distinct colour ends the exact attempt; the indices written so far are all
            // rewritten on the median cut path.
            if (exact.size() == 256) {
                fits = false;
                break;
            }
            const int index = static_cast<int>(exact.size());
            it = exact.emplace(key, index).first;
            SetEntry(palette, index, Unpack(key));
        }
        (*indices)[i] = static_cast<std::uint8_t>(it->second);
    }
    if (fits) {
        *count = exact.empty() ? 1 : static_cast<int>(exact.size());
        // An image with no pixels still reports one entry, opaque black, so the palette is never
        // empty.
        if (exact.empty()) SetEntry(palette, 0, Rgba{0, 0, 0, 255});
        return;
    }

    std::unordered_map<std::uint32_t, std::uint32_t> histogram;
    for (std::size_t i = 0; i < n; ++i) ++histogram[Pack(PixelOf(image, i, useAlpha))];
    std::vector<Sample> samples;
    samples.reserve(histogram.size());
    for (const auto& [key, pixels] : histogram) {
        const Rgba c = Unpack(key);
        samples.push_back(Sample{{c.r, c.g, c.b, c.a}, pixels});
    }
    // The histogram's order depends on hashing; sort so the palette does not.
    std::sort(samples.begin(), samples.end(), [](const Sample& x, const Sample& y) {
        return Pack(Rgba{x.channel[0], x.channel[1], x.channel[2], x.channel[3]}) <
               Pack(Rgba{y.channel[0], y.channel[1], y.channel[2], y.channel[3]});
    });
    // With more than 256 distinct colours, any box of two or more samples has a positive range, so
    // the cut goes on until it reaches 256 boxes.
    const std::vector<Box> boxes = MedianCut(samples, useAlpha ? 4 : 3, 256);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        double sum[4] = {0, 0, 0, 0};
        double weight = 0;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            // Each distinct colour is weighted by its pixel count. Every box holds at least one
            // sample with a nonzero count, so weight is never 0.
            for (int c = 0; c < 4; ++c) sum[c] += samples[i].channel[c] * double(samples[i].count);
            weight += samples[i].count;
        }
        Rgba mean;
        mean.r = ClampChannel(sum[0] / weight);
        mean.g = ClampChannel(sum[1] / weight);
        mean.b = ClampChannel(sum[2] / weight);
        mean.a = useAlpha ? ClampChannel(sum[3] / weight) : 255;
        SetEntry(palette, static_cast<int>(b), mean);
    }
    *count = static_cast<int>(boxes.size());

    // Maps each distinct colour to its palette index, so the nearest search runs once per colour
    // rather than once per pixel.
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    for (std::size_t i = 0; i < n; ++i) {
        const Rgba c = PixelOf(image, i, useAlpha);
        const std::uint32_t key = Pack(c);
        auto it = nearest.find(key);
        if (it == nearest.end()) {
            const int index = NearestPaletteIndex(*palette, *count, c, useAlpha);
            it = nearest.emplace(key, static_cast<std::uint8_t>(index)).first;
        }
        (*indices)[i] = it->second;
    }
}

}  // namespace qfhost
