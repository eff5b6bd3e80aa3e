/*
 * Turns qfmacro's command line into a QFMacroParams. getopt_long walks the words against
 * kShortOptions and kLongOptions, and StoreOption writes each option it returns into its field,
 * using ParseBoolValue and ParseThreadCount for the boolean and count options. The remaining words
 * are then searched for the macro file. The first option that cannot be stored stops parsing with
 * the usage text. The macro file is the first remaining word that exists and ends in .qfmacro or
 * .qfmovmacro.
 */
#include "frontend/command_line.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "frontend/absolute_path.h"

namespace qfmacro {

// A letter followed by ':' takes an argument, so d, u, z, k and w are the only options without
// one; r, s and p need a value here even though StoreOption accepts theirs missing.
const char kShortOptions[] = "i:l:df:n:o:e:ub:m:r:a:g:s:p:zt:q:v:kwx:y:";

// The null entry ends the table for getopt_long. StoreOption also indexes the table with the
// longIndex that getopt_long reports, to name an option whose argument is missing.
const LongOption kLongOptions[] = {
    {"idir", kRequiredArgument, 'i'},
    {"ilist", kRequiredArgument, 'l'},
    {"istdin", kNoArgument, 'd'},
    {"ifile", kRequiredArgument, 'f'},
    {"recursive", kRequiredArgument, 'r'},
    {"itype", kRequiredArgument, 'n'},
    {"odir", kRequiredArgument, 'o'},
    {"ofile", kRequiredArgument, 'e'},
    {"osourcedir", kNoArgument, 'u'},
    {"subdir", kRequiredArgument, 'b'},
    {"otype", kRequiredArgument, 'm'},
    {"action", kRequiredArgument, 'a'},
    {"log", kRequiredArgument, 'g'},
    {"skipifexists", kRequiredArgument, 's'},
    {"processifupdated", kRequiredArgument, 'p'},
    {"silent", kNoArgument, 'z'},
    {"threads", kRequiredArgument, 't'},
    {"loadopt", kRequiredArgument, 'q'},
    {"saveopt", kRequiredArgument, 'v'},
    {"nokeepalive", kNoArgument, 'k'},
    {"enqueue", kNoArgument, 'w'},
    {"prefix", kRequiredArgument, 'x'},
    {"postfix", kRequiredArgument, 'y'},
    {nullptr, 0, 0},
};

namespace {

enum class TOptionResult { kStored, kUsageError };

// Only '/' separates components. For "a.b/run" the final component is "run" and the result is
// false; "x/Batch.QFMacro" gives ".QFMacro", which matches because the comparison ignores case.
bool IsMacroFileExtension(const std::string& argument) {
  // The extension is the part from the last "." of the final component.
  const size_t slash = argument.find_last_of('/');
  const std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot);
  return boost::algorithm::iequals(extension, ".qfmacro") || boost::algorithm::iequals(extension, ".qfmovmacro");
}

// On a word that cannot be parsed the field stays unset and the whole command line is refused,
// because ParseCommandLine stops at the first kUsageError.
TOptionResult StoreBool(const char* value, std::optional<bool>* field) {
  bool parsed = false;
  if (!ParseBoolValue(value, &parsed)) {
    std::printf("invalid argument : %s\n", value);
    return TOptionResult::kUsageError;
  }
  *field = parsed;
  return TOptionResult::kStored;
}

// Stores one option returned by the parser. `value` is null only for a long
// option that needs an argument and was the last word.
TOptionResult StoreOption(int letter, const char* value, int longIndex, QFMacroParams* params) {
  // Options without a value only set a flag, so repeating one changes nothing.
  switch (letter) {
    case 'd': params->inputDrop = true; return TOptionResult::kStored;
    case 'u': params->outputToSource = true; return TOptionResult::kStored;
    case 'z': params->silent = true; return TOptionResult::kStored;
    case 'k': params->noKeepAlive = true; return TOptionResult::kStored;
    case 'w': params->enqueue = true; return TOptionResult::kStored;
    // A missing value means true for the boolean options.
    case 'r': return StoreBool(value, &params->searchSubfolder);
    case 's': return StoreBool(value, &params->skipIfExists);
    case 'p': return StoreBool(value, &params->processIfUpdated);
    default: break;
  }

  // The zero check comes first because strchr also finds the terminating zero of its string, which
  // would otherwise let letter 0 through as a known option.
  if (letter == 0 || std::strchr("ilfnoebmagtqvxy", letter) == nullptr) {
    return TOptionResult::kUsageError;  // '?' or a letter without meaning
  }
  if (value == nullptr) {
    // Every other option needs a text; going on without one would silently
    // change the batch, so this is a command-line error like any other.
    const char* name = longIndex >= 0 ? kLongOptions[longIndex].name : "";
    std::fprintf(stderr, "option requires an argument: %s\n", name);
    return TOptionResult::kUsageError;
  }

  switch (letter) {
    case 'i': params->inputFolder = value; break;
    case 'l': params->listFile = value; break;
    // Input files and the output file are made absolute here; the folders are made absolute only
    // in MergeOptions, and the list file not at all. -f may be given several times, and each one
    // adds a file.
    case 'f': params->inputFiles.push_back(MakeAbsolute(value)); break;
    case 'n': params->loadableFormat = value; break;
    case 'o': params->outputFolder = value; break;
    case 'e': params->outputFile = MakeAbsolute(value); break;
    // The optional fields record that an option was given even when its text is empty;
    // MergeOptions uses this, for example, to switch a log or an action file off.
    case 'b': params->outputSubPath = std::string(value); break;
    case 'm': params->savableFormat = value; break;
    case 'a': params->actionFile = std::string(value); break;
    case 'g': params->logFile = std::string(value); break;
    // An out-of-range or non-numeric text is not refused here; ParseThreadCount turns it into a
    // number.
    case 't': params->threadCount = ParseThreadCount(value); break;
    case 'q': params->loadOptionsFile = std::string(value); break;
    case 'v': params->saveOptionsFile = std::string(value); break;
    case 'x': params->outputFilePrefix = value; break;
    case 'y': params->outputFilePostfix = value; break;
    default: return TOptionResult::kUsageError;
  }
  return TOptionResult::kStored;
}

}  // namespace

// A null text (an option given without a value) counts as true. Besides the whole words, only the
// first character is checked, and case matters there: "yesterday" and "1000" give true, "nothing"
// and "0.5" give false, "True" matches as a whole word, but "T" and the empty text fail.
bool ParseBoolValue(const char* text, bool* value) {
  if (text == nullptr) {
    *value = true;
    return true;
  }
  using boost::algorithm::iequals;
  const std::string word(text);
  if (iequals(word, "true") || iequals(word, "yes") || text[0] == 't' || text[0] == 'y' || text[0] == '1') {
    *value = true;
    return true;
  }
  if (iequals(word, "false") || iequals(word, "no") || text[0] == 'f' || text[0] == 'n' || text[0] == '0') {
    *value = false;
    return true;
  }
  return false;
}

std::int32_t ParseThreadCount(const char* text) {
  // No end pointer is checked, so "12abc" gives 12 and "abc" gives 0. The clamping only matters
  // where long is wider than 32 bits.
  const long parsed = std::strtol(text, nullptr, 10);
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(parsed);
}

void print_help() {
  std::fputs(
      "\n"
      "マクロファイル名が指定されていないか、パラメーターが異常もしくは不足しています。\n"
      "パラメーターの詳細はドキュメントを参照してください。\n",
      stdout);
}

bool ParseCommandLine(int argc, char** argv, QFMacroParams* params) {
  ResetOptionParser();
  for (;;) {
    int longIndex = -1;
    const int letter = getopt_long(argc, argv, kShortOptions, kLongOptions, &longIndex);
    if (letter == -1) break;
    // The first option that cannot be stored ends parsing, and the options after it are not looked
    // at.
    if (StoreOption(letter, optarg, longIndex, params) != TOptionResult::kStored) {
      print_help();
      return false;
    }
  }

  // optind is where getopt_long left the words that are not options. The first word that exists
  // and has a macro extension wins, and the words after it are ignored. A word that does not exist
  // is reported and skipped; so is one whose existence cannot be checked, since the error code is
  // never examined, and one with another extension.
  for (int i = optind; i < argc; ++i) {
    const char* argument = argv[i];
    boost::system::error_code error;
    if (!boost::filesystem::exists(boost::filesystem::path(argument), error)) {
      std::printf("File not found : %s\n", argument);
      continue;
    }
    if (IsMacroFileExtension(argument)) {
      params->macroFile = argument;
      return true;
    }
    std::printf("Invalid macro file extension : %s\n", argument);
  }

  // Reached when no word qualified, including when there were no remaining words at all.
  std::fputs("Macro file is not specified.\n", stdout);
  print_help();
  return false;
}

}  // namespace qfmacro
