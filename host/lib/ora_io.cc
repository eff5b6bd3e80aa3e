/*
 * Reads and writes OpenRaster files: zip archives holding a mimetype member, a stack.xml
 * describing nested stacks and layers, and one PNG per bitmap layer. Reading opens the archive
 * with libzip, parses stack.xml with pugixml and lets StackReader turn it into host folders and
 * bitmap layers, which are appended to a new layer picture. Writing goes through ReplaceFile, with
 * ArchiveWriter adding the mimetype, layer PNGs, stack.xml, a merged image and a thumbnail, and
 * keeping every buffer alive until zip_close reads it. The file lists layers top first while the
 * host keeps them bottom first, so both directions reverse the order.
 */
#include "host/lib/ora_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

#include "host/lib/bitmap.h"
#include "host/lib/compositing.h"
#include "host/lib/factory.h"
#include "host/lib/file_replace.h"
#include "host/lib/layer.h"
#include "host/lib/picture.h"
#include "host/lib/png_io.h"
#include "host/lib/resample.h"

namespace qfhost {

namespace {

constexpr char kMimeType[] = "image/openraster";
// Members larger than this are not read: stack.xml is text, and a layer PNG
// beyond it could not hold a bitmap the host accepts anyway.
constexpr zip_uint64_t kMaxStackXml = zip_uint64_t{16} << 20;
constexpr zip_uint64_t kMaxMember = zip_uint64_t{512} << 20;
// Longest side, in pixels, of the thumbnail written into saved archives.
constexpr int kThumbnailSide = 256;

// zip_discard closes the archive without writing changes. It serves archives opened for reading
// and a write whose zip_close failed.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Null when libzip cannot open the file; its error code is not used.
ZipPtr OpenArchive(const std::string& path) {
    int error = 0;
    return ZipPtr(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

// A member's bytes; false when it is missing, larger than `limit` or
// cannot be read whole.
bool ReadMember(zip_t* zip, const char* name, zip_uint64_t limit, std::vector<std::uint8_t>* bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known before reading, so a member whose size libzip cannot report is
    // refused, as is one above limit.
    if (zip_stat(zip, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > limit) return false;
    const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(zip, name, 0));
    if (!file) return false;
    // An empty member gives an empty vector and true.
    bytes->resize(static_cast<std::size_t>(stat.size));
    zip_uint64_t done = 0;
    // zip_fread may return fewer bytes than asked, so it is called until the whole size has
    // arrived. A result of 0 or -1 before then means the data is short or unreadable.
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), bytes->data() + done, stat.size - done);
        if (got <= 0) return false;
        done += static_cast<zip_uint64_t>(got);
    }
    return true;
}

bool HasOraMimeType(zip_t* zip) {
    std::vector<std::uint8_t> mime;
    if (!ReadMember(zip, "mimetype", 256, &mime)) return false;
    // The member must equal the MIME type exactly, with no trailing newline or space.
    return std::string(mime.begin(), mime.end()) == kMimeType;
}

int OpacityPercent(const pugi::xml_node& node) {
    // A missing attribute means fully opaque. The file uses 0..1 and the host 0..100, so 0.456
    // becomes 46 and 1.7 becomes 100.
    const double opacity = node.attribute("opacity").as_double(1.0);
    if (!(opacity >= 0)) return 0;  // NaN too
    return static_cast<int>(std::lround(std::min(opacity, 1.0) * 100));
}

bool IsHidden(const pugi::xml_node& node) {
    // Only the exact value "hidden" hides a layer; a missing or other value leaves it visible.
    return std::strcmp(node.attribute("visibility").as_string("visible"), "hidden") == 0;
}

// Builds host layers from one archive's stack.xml. Every folder and bitmap layer counts against
// kMaxOraLayers across the whole file, and the layer flagged selected is noted.
class StackReader {
public:
    StackReader(Factory& factory, zip_t* zip, const LoadOptions& options)
        : factory_(factory), zip_(zip), options_(options) {}

    // The layers of a <stack>, bottom first; false when anything in it
    // cannot be read.
    bool ReadStack(const pugi::xml_node& stack, int depth, std::vector<Layer*>* layers) {
        // Checked before any child is read, so a deeply nested file stops the recursion after
        // kMaxLayerDepth levels.
        if (depth > kMaxLayerDepth) return false;
        for (const pugi::xml_node& child : stack.children()) {
            Layer* layer = nullptr;
            if (std::strcmp(child.name(), "stack") == 0) {
                layer = ReadFolder(child, depth);
            } else if (std::strcmp(child.name(), "layer") == 0) {
                layer = ReadBitmapLayer(child);
            } else {
                continue;  // text, filters and the like are not drawn here
            }
            if (!layer) return false;
            // Position, opacity and visibility are set alike for folders and bitmap layers; a
            // missing x or y means 0.
            layer->set_position(child.attribute("x").as_int(0), child.attribute("y").as_int(0));
            layer->set_opacity(OpacityPercent(child));
            layer->set_hidden(IsHidden(child));
            // When several elements are flagged selected, the last one read wins.
            if (child.attribute("selected").as_bool(false)) selected_ = layer;
            layers->push_back(layer);
        }
        // stack.xml lists the top layer first and the host keeps bottom first. Reversing the whole
        // vector relies on it starting empty, as both callers pass a fresh one.
        std::reverse(layers->begin(), layers->end());
        return true;
    }

    Layer* selected() const { return selected_; }

private:
    // Folders and bitmap layers count alike, across all nesting levels.
    bool Count() { return ++count_ <= kMaxOraLayers; }

    Layer* ReadFolder(const pugi::xml_node& node, int depth) {
        if (!Count()) return nullptr;
        Layer* folder = factory_.NewFolderLayer(node.attribute("name").as_string("Folder"));
        std::vector<Layer*> children;
        // Children are read one level deeper, so the limit in ReadStack bounds the nesting.
        if (!folder || !ReadStack(node, depth + 1, &children)) return nullptr;
        for (Layer* child : children) {
            // Children arrive already bottom first, and AppendChild applies its own depth and
            // factory checks.
            if (!folder->AppendChild(child)) return nullptr;
        }
        return folder;
    }

    Layer* ReadBitmapLayer(const pugi::xml_node& node) {
        if (!Count()) return nullptr;
        std::vector<std::uint8_t> bytes;
        PngImage decoded;
        if (!ReadMember(zip_, node.attribute("src").as_string(""), kMaxMember, &bytes) ||
            !ReadPngMemory(bytes.data(), bytes.size(), options_.keep_index, &decoded)) {
            return nullptr;
        }
        // Releases the compressed member so it is not held alongside the bitmap built next.
        bytes = std::vector<std::uint8_t>();
        Bitmap* bitmap = NewBitmapFromDecoded(factory_, &decoded);
        if (!bitmap) return nullptr;
        return factory_.NewBitmapLayer(node.attribute("name").as_string("Layer"), bitmap);
    }

    Factory& factory_;
    zip_t* zip_;
    const LoadOptions& options_;
    int count_ = 0;
    Layer* selected_ = nullptr;
};

// --- Writing ---------------------------------------------------------------

std::string OpacityText(int percent) {
    char text[16];
    // Two decimals, so 45 gives "0.45" and 100 gives "1.00"; values outside 0..100 are clamped
    // first.
    std::snprintf(text, sizeof text, "%.2f", std::clamp(percent, 0, 100) / 100.0);
    return text;
}

// Gathers the members of one archive being written. libzip reads the added buffers only in
// zip_close, so the writer must outlive that call, as WriteOraFile arranges.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const SaveOptions& options) : options_(options) {}

    // Adds a member whose bytes this writer keeps until the archive is
    // closed (libzip reads them only then).
    bool Add(zip_t* zip, const std::string& name, std::vector<std::uint8_t> bytes, bool stored) {
        // A deque keeps earlier elements in place when one is pushed, so buffers already handed to
        // libzip stay valid.
        members_.push_back(std::move(bytes));
        const std::vector<std::uint8_t>& kept = members_.back();
        // The final 0 tells libzip not to free the buffer, which members_ owns. An empty member
        // passes a null pointer with size 0.
        zip_source_t* source = zip_source_buffer(zip, kept.empty() ? nullptr : kept.data(), kept.size(), 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // On failure the archive has not taken the source, so it is freed here; on success the
        // archive owns it.
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Stored members are left uncompressed; only the mimetype member is added this way.
        return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                        0) == 0;
    }

    // The PNG of one bitmap layer; a 1 x 1 transparent pixel without one.
    bool LayerPng(const Bitmap* bitmap, std::vector<std::uint8_t>* png) const {
        // A layer without a bitmap still gets a PNG member, so every layer element has a valid
        // src.
        if (!bitmap) return EncodePng(RgbaImage(1, 1, true), true, options_.compression, png);
        // Indexed bitmaps are written as palette PNGs with their own colours and indices rather
        // than expanded to RGBA.
        if (bitmap->is_index()) {
            PngImage indexed;
            indexed.width = bitmap->width();
            indexed.height = bitmap->height();
            indexed.indexed = true;
            indexed.has_alpha = bitmap->has_alpha();
            indexed.palette_count = bitmap->palette_count();
            for (int i = 0; i < indexed.palette_count; ++i) {
                const Rgba c = bitmap->PaletteColor(i);
                std::uint8_t* e = indexed.palette.data() + static_cast<std::size_t>(i) * 4;
                e[0] = c.r;
                e[1] = c.g;
                e[2] = c.b;
                e[3] = c.a;
            }
            indexed.pixels = bitmap->data();
            return EncodePalettePng(indexed, options_.compression, png);
        }
        // Alpha exactly when a pixel is not opaque, as every writer does.
        const RgbaImage image = bitmap->ToRgba();
        return EncodePng(image, image.AnyTransparent(), options_.compression, png);
    }

    // Appends the element of `layer` (and its children) to `parent`.
    bool WriteLayer(zip_t* zip, const Layer& layer, pugi::xml_node parent) {
        pugi::xml_node node = parent.append_child(layer.is_folder() ? "stack" : "layer");
        node.append_attribute("name") = layer.name().c_str();
        node.append_attribute("x") = layer.x();
        node.append_attribute("y") = layer.y();
        node.append_attribute("opacity") = OpacityText(layer.opacity()).c_str();
        node.append_attribute("visibility") = layer.hidden() ? "hidden" : "visible";
        // Every layer is written with plain source-over blending.
        node.append_attribute("composite-op") = "svg:src-over";
        if (layer.is_folder()) {
            node.append_attribute("isolation") = "isolate";
            return WriteLayers(zip, layer.children(), node);
        }
        // Member names are numbered across the whole archive in writing order, which is top first.
        // The topmost bitmap layer becomes data/layer1.png, and no name repeats.
        const std::string src = "data/layer" + std::to_string(++layerFiles_) + ".png";
        node.append_attribute("src") = src.c_str();
        std::vector<std::uint8_t> png;
        return LayerPng(layer.bitmap(), &png) && Add(zip, src, std::move(png), false);
    }

    // The host's list (bottom first) as OpenRaster's (top first).
    bool WriteLayers(zip_t* zip, const std::vector<Layer*>& layers, pugi::xml_node parent) {
        // Reverse iteration turns the host's bottom-first list into the file's top-first order.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (!WriteLayer(zip, **it, parent)) return false;
        }
        return true;
    }

private:
    const SaveOptions& options_;
    std::deque<std::vector<std::uint8_t>> members_;
    int layerFiles_ = 0;
};

// The picture as layers: its own for "LAYER", else one layer "Background"
// holding the flattened picture.
bool WriteArchive(zip_t* zip, const Picture& picture, const SaveOptions& options, ArchiveWriter* writer) {
    // The flattened picture gives the image's w and h and becomes mergedimage.png and the
    // thumbnail; an empty result stops the save.
    const RgbaImage merged = FlattenPicture(picture, options.frame);
    if (merged.empty()) return false;
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node image = document.append_child("image");
    image.append_attribute("version") = "0.0.5";
    image.append_attribute("w") = merged.width;
    image.append_attribute("h") = merged.height;
    pugi::xml_node root = image.append_child("stack");

    // Added first and uncompressed, as OpenRaster expects of its mimetype member.
    if (!writer->Add(zip, "mimetype", std::vector<std::uint8_t>(kMimeType, kMimeType + std::strlen(kMimeType)), true)) {
        return false;
    }
    if (picture.type() == PictureType::kLayer) {
        if (!writer->WriteLayers(zip, picture.layers(), root)) return false;
    } else {
        // Pictures of any other type are saved as one layer holding the flattened image.
        pugi::xml_node node = root.append_child("layer");
        node.append_attribute("name") = "Background";
        node.append_attribute("src") = "data/layer1.png";
        node.append_attribute("x") = 0;
        node.append_attribute("y") = 0;
        node.append_attribute("opacity") = "1.00";
        node.append_attribute("visibility") = "visible";
        std::vector<std::uint8_t> png;
        // This member keeps alpha only when the flattened image has it, while mergedimage.png
        // below always carries alpha.
        if (!EncodePng(merged, merged.has_alpha, options.compression, &png) ||
            !writer->Add(zip, "data/layer1.png", std::move(png), false)) {
            return false;
        }
    }
    // Serialized only now, because WriteLayers appends the stack elements while it adds their
    // PNGs.
    std::ostringstream xml;
    document.save(xml, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = xml.str();
    if (!writer->Add(zip, "stack.xml", std::vector<std::uint8_t>(text.begin(), text.end()), false)) return false;

    std::vector<std::uint8_t> png;
    if (!EncodePng(merged, true, options.compression, &png) ||
        !writer->Add(zip, "mergedimage.png", std::move(png), false)) {
        return false;
    }
    // Scales only down, so the longest side is at most kThumbnailSide. For example, 1000 x 500
    // gives scale 0.256 and a 256 x 128 thumbnail; the max with 1 keeps very thin images at least
    // one pixel wide.
    const double scale = std::min(1.0, static_cast<double>(kThumbnailSide) / std::max(merged.width, merged.height));
    const int tw = std::max(1, static_cast<int>(std::lround(merged.width * scale)));
    const int th = std::max(1, static_cast<int>(std::lround(merged.height * scale)));
    // An image already within kThumbnailSide on both sides is used unscaled.
    const RgbaImage thumbnail = scale < 1.0 ? Resample(merged, tw, th, ResampleMethod::kBox) : merged;
    return EncodePng(thumbnail, true, options.compression, &png) &&
           writer->Add(zip, "Thumbnails/thumbnail.png", std::move(png), false);
}

}  // namespace

bool IsOraFile(const std::string& path) {
    const ZipPtr zip = OpenArchive(path);
    // Only the mimetype member is checked; stack.xml is not parsed.
    return zip && HasOraMimeType(zip.get());
}

Picture* ReadOraFile(Factory& factory, const std::string& path, const LoadOptions& options) {
    try {
        const ZipPtr zip = OpenArchive(path);
        std::vector<std::uint8_t> xml;
        // Refuses archives that are not OpenRaster or whose stack.xml is missing, too large or
        // unreadable.
        if (!zip || !HasOraMimeType(zip.get()) || !ReadMember(zip.get(), "stack.xml", kMaxStackXml, &xml)) {
            return nullptr;
        }
        pugi::xml_document document;
        if (!document.load_buffer(xml.data(), xml.size())) return nullptr;
        const pugi::xml_node image = document.child("image");
        const pugi::xml_node root = image.child("stack");
        if (!image || !root) return nullptr;
        // A missing w or h reads as 0, and NewLayerPicture decides whether that size is accepted.
        Picture* picture = factory.NewLayerPicture(image.attribute("w").as_int(0), image.attribute("h").as_int(0));
        if (!picture) return nullptr;
        StackReader reader(factory, zip.get(), options);
        std::vector<Layer*> layers;
        // The root stack is level 1, matching the host's numbering of top-level layers.
        if (!reader.ReadStack(root, 1, &layers)) return nullptr;
        for (Layer* layer : layers) {
            // Layers are appended bottom first, so the last one appended is the topmost.
            if (!picture->AppendLayer(layer)) return nullptr;
        }
        // Appending made the top layer current; the file may name another.
        if (reader.selected()) picture->SetCurrentLayer(reader.selected());
        return picture;
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in reading returns null.
        return nullptr;
    }
}

bool WriteOraFile(const Picture& picture, const std::string& path, const SaveOptions& options) {
    // The archive is built at the path ReplaceFile passes in, not at path itself, and false from
    // the lambda reports failure.
    return ReplaceFile(path, [&](const std::string& partial) {
        int error = 0;
        // ZIP_TRUNCATE discards anything already at the partial path.
        ZipPtr zip(zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
        if (!zip) return false;
        // The writer lives until zip_close, which reads the member buffers it keeps.
        ArchiveWriter writer(options);
        if (!WriteArchive(zip.get(), picture, options, &writer)) return false;
        // zip_close writes the archive and frees it; only a failed close
        // leaves it to the discarding deleter.
        if (zip_close(zip.get()) != 0) return false;
        static_cast<void>(zip.release());  // zip_close has freed it
        return true;
    });
}

std::string OraLibraryVersions() {
    // The thousands of PUGIXML_VERSION give the major number, and the remainder divided by ten the
    // minor.
    return std::string("libzip ") + zip_libzip_version() + ", pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
           std::to_string(PUGIXML_VERSION % 1000 / 10);
}

}  // namespace qfhost
