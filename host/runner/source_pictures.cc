/*
 * Turns the input files into the run's source picture and its version 7 view. LoadSourcePictures
 * takes one of three paths: no files give the built-in test picture, one file keeps its picture as
 * read, and several are each reduced to one bitmap and stacked as layers of a new layer picture.
 * Each path sets sources->picture and tells v7 what version 7 scripts see. The first file that
 * fails ends the load with its message.
 */
#include "host/runner/source_pictures.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/runner/test_picture.h"

namespace qfjs_runner {

namespace {

namespace fs = std::filesystem;

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // On a filesystem error the path is kept as given; otherwise it is normalised, so
    // /work/./in/../a.png becomes /work/a.png.
    return error ? path : absolute.lexically_normal().string();
}

// The picture of one file, or null with *error set.
qfhost::Picture* ReadInput(qfhost::Factory& factory, const std::string& path, const std::string& loadOptions,
                           std::string* error) {
    std::error_code ignored;
    // A missing file and a folder each get their own message before the reader is tried.
    if (!fs::exists(path, ignored)) {
        *error = "cannot read the picture " + path + ": no such file";
        return nullptr;
    }
    if (fs::is_directory(path, ignored)) {
        *error = "cannot read the picture " + path + ": it is a folder";
        return nullptr;
    }
    qfhost::Picture* picture = factory.ReadPicture(path, loadOptions);
    if (!picture) {
        // The failure text depends on whether the file's content looks like a known format: a
        // known one is called damaged or oversized, an unknown one gets the list of readable
        // formats.
        const bool known = qfhost::SniffFileFormat(path) != qfhost::FileFormat::kUnknown;
        *error = "cannot read the picture " + path +
                 (known ? " (damaged, or larger than " + std::to_string(qfhost::kMaxSide) + " pixels a side)"
                        : " (not a PNG, JPEG, TIFF, WebP, GIF or OpenRaster file)");
    }
    return picture;
}

// The bitmap a picture shows as one layer: its own, or its flattened image.
qfhost::Bitmap* LayerBitmap(qfhost::Factory& factory, const qfhost::Picture& picture) {
    if (picture.type() == qfhost::PictureType::kSingle) return picture.bitmap();
    // A layered or animated picture is flattened to RGBA and wrapped in a new bitmap, which may be
    // null.
    return factory.NewBitmapFromRgba(qfhost::FlattenPicture(picture));
}

}  // namespace

std::string LoadSourcePictures(qfhost::Factory& factory, const std::vector<std::string>& inputs,
                               const std::string& loadOptions, V7Source* v7, SourcePictures* sources) {
    if (inputs.empty()) {
        qfhost::Bitmap* bitmap = factory.NewBitmapFromRgba(TestPictureImage());
        sources->picture = bitmap ? factory.NewSinglePicture(bitmap) : nullptr;
        if (!sources->picture) return "not enough memory for the test picture";
        v7->SetSingle(bitmap);
        return std::string();
    }

    sources->firstPath = AbsolutePath(inputs.front());
    sources->firstFileName = fs::path(inputs.front()).filename().string();
    if (inputs.size() == 1) {
        std::string error;
        sources->picture = ReadInput(factory, inputs.front(), loadOptions, &error);
        if (!sources->picture) return error;
        if (sources->picture->type() == qfhost::PictureType::kSingle) {
            v7->SetSingle(sources->picture->bitmap());
        } else {
            v7->SetFlattened(sources->picture);
        }
        return std::string();
    }

    // Every file is read before the canvas is made, so a bad later file fails before any canvas is
    // allocated.
    std::vector<qfhost::Bitmap*> bitmaps;
    for (const std::string& path : inputs) {
        std::string error;
        qfhost::Picture* picture = ReadInput(factory, path, loadOptions, &error);
        if (!picture) return error;
        qfhost::Bitmap* bitmap = LayerBitmap(factory, *picture);
        if (!bitmap) return "the picture " + path + " has nothing to show as a layer";
        bitmaps.push_back(bitmap);
    }

    int width = 0;
    int height = 0;
    // The canvas takes the largest value of each side: 640 x 480 and 800 x 300 give 800 x 480.
    for (const qfhost::Bitmap* bitmap : bitmaps) {
        width = std::max(width, bitmap->width());
        height = std::max(height, bitmap->height());
    }
    if (!qfhost::ValidSize(width, height)) {
        return "the pictures together need a canvas of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than the host allows";
    }
    qfhost::Picture* picture = factory.NewLayerPicture(width, height);
    if (!picture)
        return "not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " canvas";
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        // The layer and the version 7 view get the same name, the file name without its extension:
        // photos/sky.png gives sky.
        const std::string name = fs::path(inputs[i]).stem().string();
        qfhost::Layer* layer = factory.NewBitmapLayer(name, bitmaps[i]);
        if (!layer || !picture->AppendLayer(layer)) return "not enough memory for the layers";
        v7->AddLayer(name, bitmaps[i]);
    }
    sources->picture = picture;
    return std::string();
}

}  // namespace qfjs_runner
