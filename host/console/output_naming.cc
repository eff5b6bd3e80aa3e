/*
 * Builds each input's output path from the batch description, then plans the outputs of the whole
 * input list in input order. PlanOutputs calls OutputPathFor once per input and keeps a map from
 * each output path to the first input that produced it. That first input is planned without a
 * conflict, and every later input with the same path is marked.
 */
#include "host/console/output_naming.h"

#include <filesystem>
#include <map>

#include "host/console/picture_formats.h"

namespace qfconsole {

namespace fs = std::filesystem;

std::string OutputPathFor(const BatchDescription& d, const InputFile& input) {
    if (d.outputType == OutputType::kFile) return d.outputFile;
    const fs::path source(input.path);
    const std::string name =
        d.prefix + source.stem().string() + d.postfix + OutputExtension(input.path, d.savableFormat);
    fs::path folder;
    if (d.outputType == OutputType::kSource) {
        folder = source.parent_path() / d.outputSubPath;
    } else {
        folder = fs::path(d.outputFolder) / d.outputSubPath / input.relativeFolder;
    }
    // lexically_normal folds "." and ".." parts, so two spellings of one place become the same map
    // key in PlanOutputs; for example "out/./a/../b.png" becomes "out/b.png".
    return (folder / name).lexically_normal().string();
}

std::string PlanOutputs(const BatchDescription& d, const std::vector<InputFile>& inputs,
                        std::vector<PlannedFile>* plan) {
    if (d.outputType == OutputType::kFile && inputs.size() > 1) {
        return "OutputType FILE writes one file (" + d.outputFile + "), but the input has " +
               std::to_string(inputs.size()) + " files; write them into a folder (-o) or beside the sources (-u)";
    }
    std::map<std::string, std::string> firstInputOf;  // output -> input
    for (const InputFile& input : inputs) {
        PlannedFile file{input, OutputPathFor(d, input), std::string()};
        // On a duplicate, emplace keeps the entry already there, so existing->second names the
        // first input and not the current one.
        const auto [existing, inserted] = firstInputOf.emplace(file.output, input.path);
        if (!inserted) {
            file.conflict = "its output " + file.output + " is already the output of " + existing->second;
        }
        // A conflicting input is still added to the plan, which keeps it one-to-one and in input
        // order.
        plan->push_back(std::move(file));
    }
    return std::string();
}

}  // namespace qfconsole
