/*
 * Builds the batch description that the host reads. The macro file's JSON object, or an empty one,
 * first gets defaults for its missing members. The command-line values in QFMacroParams then
 * override it, and the result is serialised into a new temporary file from GenerateTempFileIn,
 * which is given params.tempMacroFile. The order of the steps matters: defaults only fill gaps,
 * input and output settings replace the description's own, and later steps such as
 * ProcessIfUpdated overwrite what earlier ones set. A file that cannot be created or written
 * throws std::runtime_error.
 */
#include "frontend/merge_options.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <streambuf>

#include <boost/algorithm/string/predicate.hpp>
#include <picojson.h>

#include "frontend/absolute_path.h"
#include "frontend/json_file.h"

namespace qfmacro {

namespace {

using boost::algorithm::iequals;
using picojson::array;
using picojson::object;
using picojson::value;

// Only a member the macro file lacks gets the default; a present member keeps its value even when
// it has another type, such as "SkipIfExists": "yes".
void SetDefault(object& description, const char* key, value defaultValue) {
  if (description.find(key) == description.end()) description[key] = std::move(defaultValue);
}

// At most one input form applies, in the order folder, list, drop, files, so -i wins when -l, -d
// or -f are also given. With none of them, the description's own input is kept.
void ApplyInput(const QFMacroParams& params, object& description) {
  if (!params.inputFolder.empty()) {
    description["InputType"] = value("FOLDER");
    description["InputFolder"] = value(MakeAbsolute(params.inputFolder));
  } else if (!params.listFile.empty()) {
    description["InputType"] = value("LIST");
    description["ListFile"] = value(params.listFile);
  } else if (params.inputDrop) {
    description["InputType"] = value("DROP");
  } else if (!params.inputFiles.empty()) {
    // Only a description that already says SERIAL keeps its type. With it, -f a.jpg -f b.jpg sets
    // just InputSerial to a.jpg, and the second file is dropped.
    const auto inputType = description.find("InputType");
    const bool serial = inputType != description.end() && inputType->second.is<std::string>() &&
                        inputType->second.get<std::string>() == "SERIAL";
    if (serial) {
      // A numbered series is named by its first file only.
      description["InputSerial"] = value(params.inputFiles.front());
    } else {
      description["InputType"] = value("FILE");
      // One file is written as InputFile; two or more are written as the InputFiles array.
      if (params.inputFiles.size() == 1) {
        description["InputFile"] = value(params.inputFiles.front());
      } else {
        array files;
        for (const std::string& file : params.inputFiles) files.emplace_back(file);
        description["InputFiles"] = value(std::move(files));
      }
    }
  }
}

// Output follows the same priority: folder, then file, then the source folder. With none given,
// the description's OutputType, or the SOURCE default, stays.
void ApplyOutput(const QFMacroParams& params, object& description) {
  if (!params.outputFolder.empty()) {
    description["OutputType"] = value("FOLDER");
    description["OutputFolder"] = value(MakeAbsolute(params.outputFolder));
  } else if (!params.outputFile.empty()) {
    description["OutputType"] = value("FILE");
    description["OutputFile"] = value(params.outputFile);
  } else if (params.outputToSource) {
    description["OutputType"] = value("SOURCE");
  }
}

// Sets a flag member and its text member: the flag is true when the text is
// not empty.
void SetFlaggedText(object& description, const char* flagKey, const char* textKey, const std::string& text) {
  // For example, an empty log-file name writes SaveLog false with LogFile "", which turns logging
  // off.
  description[flagKey] = value(!text.empty());
  description[textKey] = value(text);
}

// Rebuilds an existing "LoadOptions"/"SaveOptions" list from an options file
// holding one object: one {"Key", "Value"} entry per member, in name order.
void ReplaceOptionList(object& description, const char* key, const std::string& optionsFile) {
  // options starts as an empty object. An options file that cannot be opened or parsed leaves it
  // empty, so the list is cleared; a file holding anything other than an object leaves the list
  // unchanged.
  value options{object()};
  LoadJsonFile(options, optionsFile);
  if (!options.is<object>()) return;
  const auto list = description.find(key);
  // A list is only rebuilt, never created: when there is no array under this key, the options file
  // has no effect.
  if (list == description.end() || !list->second.is<array>()) return;

  array& entries = list->second.get<array>();
  entries.clear();
  for (const auto& [name, optionValue] : options.get<object>()) {
    object entry;
    entry["Key"] = value(name);
    entry["Value"] = optionValue;
    entries.emplace_back(std::move(entry));
  }
}

// A stream buffer over a C stream, so the description is serialised straight
// into the file (through the C stream's buffer) rather than held a second
// time as one text.
class FileBuffer : public std::streambuf {
public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}

protected:
  // No put area is set up, so every single character arrives here. An eof argument is a flush
  // request and is reported as success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), file_) == EOF ? traits_type::eof() : c;
  }
  // Returning fewer characters than were asked for tells the stream that the write failed; the
  // underlying error is found afterwards through ferror.
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    return static_cast<std::streamsize>(std::fwrite(data, 1, static_cast<std::size_t>(size), file_));
  }

private:
  std::FILE* file_;
};

void WriteTempFile(QFMacroParams& params, const value& description, const std::string& tempDirectory) {
  UniqueFile file = GenerateTempFileIn(tempDirectory, "qfmacro", params.tempMacroFile);
  if (!file) {
    // Starting the host without its description would only fail later and
    // less clearly.
    throw std::runtime_error("Could not create a temporary macro file in " + tempDirectory + ": " +
                             std::strerror(errno));
  }
  FileBuffer buffer(file.get());
  description.serialize(std::ostreambuf_iterator<char>(&buffer));
  // Serialising through the iterator reports no errors, so the C stream's error flag is checked
  // afterwards. fflush then pushes the buffered rest into the file, so that a late write error
  // also shows up here.
  if (std::ferror(file.get()) || std::fflush(file.get()) != 0) {
    throw std::runtime_error("Could not write the temporary macro file " + params.tempMacroFile.string() + ": " +
                             std::strerror(errno));
  }
}

}  // namespace

void MergeOptions(QFMacroParams& params, const std::string& tempDirectory) {
  // With no macro file, or one that cannot be opened or parsed, the description is built from the
  // defaults and the command line alone.
  value root{object()};
  if (!params.macroFile.empty()) LoadJsonFile(root, params.macroFile);
  object& description = root.get<object>();  // throws the JSON library's type error for a non-object

  // These defaults are set before the command-line values, so a given option overrides both the
  // default and the file.
  SetDefault(description, "Type", value("BATCH"));
  SetDefault(description, "ExecuteType", value("CONVERT"));
  SetDefault(description, "OutputType", value("SOURCE"));
  SetDefault(description, "SkipIfExists", value(true));
  SetDefault(description, "ProcessIfUpdated", value(false));
  SetDefault(description, "RetainTimeStamp", value(false));

  ApplyInput(params, description);
  ApplyOutput(params, description);

  if (params.outputSubPath) {
    SetFlaggedText(description, "UseOutputFolderSubPath", "OutputFolderSubPath", *params.outputSubPath);
  }
  if (!params.loadableFormat.empty()) {
    // Example: -n ALL or -n all writes an empty SelectedLoadableFormat, while -n jpg writes "jpg"
    // as given.
    const bool allFormats = iequals(params.loadableFormat, "all");
    description["SelectedLoadableFormat"] = value(allFormats ? std::string() : params.loadableFormat);
  }
  if (!params.savableFormat.empty()) {
    const std::string& format = params.savableFormat;
    // The words auto, same, org and original, in any case, all write an empty
    // SelectedSavableFormat.
    const bool automatic =
        iequals(format, "auto") || iequals(format, "same") || iequals(format, "org") || iequals(format, "original");
    description["SelectedSavableFormat"] = value(automatic ? std::string() : format);
  }
  if (params.actionFile) {
    // -a with an empty text switches back to CONVERT and still writes the empty ActionFile.
    description["ExecuteType"] = value(params.actionFile->empty() ? "CONVERT" : "ACTIONS");
    description["ActionFile"] = value(*params.actionFile);
  }
  if (params.logFile) SetFlaggedText(description, "SaveLog", "LogFile", *params.logFile);
  if (params.skipIfExists) description["SkipIfExists"] = value(*params.skipIfExists);
  // This step comes after the SkipIfExists step, so -s false -p true yields SkipIfExists true, and
  // so does -p false.
  if (params.processIfUpdated) {
    // Checking for updates only makes sense when existing outputs are kept.
    description["SkipIfExists"] = value(true);
    description["ProcessIfUpdated"] = value(*params.processIfUpdated);
  }
  if (params.searchSubfolder) description["SearchSubfolder"] = value(*params.searchSubfolder);
  // Prefix and postfix are plain texts, so an empty one cannot be written from the command line
  // and the description's own value is kept.
  if (!params.outputFilePrefix.empty()) description["OutputFilePrefix"] = value(params.outputFilePrefix);
  if (!params.outputFilePostfix.empty()) description["OutputFilePostfix"] = value(params.outputFilePostfix);
  // Load options are replaced before save options, and each step touches only its own list.
  if (params.loadOptionsFile) ReplaceOptionList(description, "LoadOptions", *params.loadOptionsFile);
  if (params.saveOptionsFile) ReplaceOptionList(description, "SaveOptions", *params.saveOptionsFile);

  // The whole root is written, including any members of the macro file that no step here touched.
  WriteTempFile(params, root, tempDirectory);
}

}  // namespace qfmacro
