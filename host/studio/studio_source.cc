/*
 * Decodes the studio's source pictures once and, only when that succeeds, hands the new
 * StudioSource to the caller; on an error `*source` is left as it was.
 */
#include "host/studio/studio_source.h"

#include <filesystem>

#include "host/studio/picture_view.h"

namespace qfjs_studio {

std::string LoadStudioSource(const std::vector<std::string>& inputs, const std::string& loadOptions,
                             std::unique_ptr<StudioSource>* source) {
    auto loaded = std::make_unique<StudioSource>();
    const std::string error =
        qfjs_runner::LoadSourcePictures(loaded->factory, inputs, loadOptions, &loaded->loadedV7, &loaded->pictures);
    if (!error.empty()) return error;
    for (const std::string& input : inputs) loaded->names.push_back(std::filesystem::path(input).filename().string());
    // Without inputs the built-in picture is loaded, so the names list still has one entry for the
    // page.
    if (inputs.empty()) loaded->names.push_back("test picture");
    loaded->preview = qfhost::FlattenPicture(*loaded->pictures.picture);
    loaded->description = DescribePicture(*loaded->pictures.picture);
    *source = std::move(loaded);
    return std::string();
}

}  // namespace qfjs_studio
