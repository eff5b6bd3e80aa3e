// Option values and the parameter record, in process.
#include "frontend/command_line.h"

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "frontend/qfmacro_params.h"

namespace {

// `text` is passed to ParseBoolValue, `valid` is whether it is accepted, and `value` is the result
// expected when it is accepted.
struct TBoolCase {
  const char* text;  // null: the option was the last word
  bool valid;
  bool value;
};

class BoolValues : public ::testing::TestWithParam<TBoolCase> {};

TEST_P(BoolValues, FollowWordsAndCaseSensitiveFirstLetters) {
  const TBoolCase& c = GetParam();
  // Starting from the opposite of the expected value catches a parse that reports success without
  // writing its output.
  bool value = !c.value;
  ASSERT_EQ(qfmacro::ParseBoolValue(c.text, &value), c.valid) << (c.text ? c.text : "(null)");
  if (c.valid) {
    EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
  }
}

// Taken together, the cases show the rule. The whole words true, false, yes and no are accepted in
// any case. Otherwise only a lower-case first letter t, y or 1 (true) or f, n or 0 (false)
// decides. So "yesterday" and "10" are true, while "Fa", "Y" and " yes" are rejected. Null stands
// for an option with no following word and counts as true.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoolValues,
    ::testing::Values(TBoolCase{"true", true, true}, TBoolCase{"TRUE", true, true}, TBoolCase{"Yes", true, true},
                      TBoolCase{"YES", true, true}, TBoolCase{"t", true, true}, TBoolCase{"y", true, true},
                      TBoolCase{"1", true, true}, TBoolCase{"yesterday", true, true}, TBoolCase{"10", true, true},
                      TBoolCase{nullptr, true, true}, TBoolCase{"false", true, false}, TBoolCase{"FALSE", true, false},
                      TBoolCase{"No", true, false}, TBoolCase{"f", true, false}, TBoolCase{"n", true, false},
                      TBoolCase{"0", true, false}, TBoolCase{"nope", true, false}, TBoolCase{"Y", false, false},
                      TBoolCase{"T", false, false}, TBoolCase{"N", false, false}, TBoolCase{"Fa", false, false},
                      TBoolCase{"", false, false}, TBoolCase{"2", false, false}, TBoolCase{"on", false, false},
                      TBoolCase{" yes", false, false}));

// The cases show atoi-like reading. Leading blanks are skipped, trailing text is ignored, no
// digits gives 0, negatives pass through, and values out of range clamp to INT_MAX or INT_MIN.
TEST(ThreadCount, ReadsLeadingDigitsLikeAtoi) {
  EXPECT_EQ(qfmacro::ParseThreadCount("4"), 4);
  EXPECT_EQ(qfmacro::ParseThreadCount("8x"), 8);
  EXPECT_EQ(qfmacro::ParseThreadCount("abc"), 0);
  EXPECT_EQ(qfmacro::ParseThreadCount(""), 0);
  EXPECT_EQ(qfmacro::ParseThreadCount(" 7"), 7);
  EXPECT_EQ(qfmacro::ParseThreadCount("-2"), -2);
  EXPECT_EQ(qfmacro::ParseThreadCount("99999999999"), INT_MAX);
  EXPECT_EQ(qfmacro::ParseThreadCount("-99999999999"), INT_MIN);
}

// The fields that differ from their defaults, in declaration order, e.g.
// `inputFolder="in" silent`; the macro file is left out.
std::string Describe(const qfmacro::QFMacroParams& p) {
  // Plain text fields are omitted when empty, so an empty value and an unset one read alike.
  // Optional fields are printed whenever they are set, even when empty, as in outputSubPath="".
  std::ostringstream out;
  auto text = [&out](const char* name, const std::string& value) {
    if (!value.empty()) out << name << "=\"" << value << "\" ";
  };
  auto optionalText = [&out](const char* name, const std::optional<std::string>& value) {
    if (value) out << name << "=\"" << *value << "\" ";
  };
  auto flag = [&out](const char* name, bool value) {
    if (value) out << name << " ";
  };
  auto optionalFlag = [&out](const char* name, const std::optional<bool>& value) {
    if (value) out << name << "=" << (*value ? "true" : "false") << " ";
  };
  text("inputFolder", p.inputFolder);
  text("listFile", p.listFile);
  for (const std::string& file : p.inputFiles) text("inputFiles+", file);
  flag("inputDrop", p.inputDrop);
  optionalFlag("searchSubfolder", p.searchSubfolder);
  text("loadableFormat", p.loadableFormat);
  text("outputFolder", p.outputFolder);
  text("outputFile", p.outputFile);
  optionalFlag("outputToSource", p.outputToSource);
  optionalText("outputSubPath", p.outputSubPath);
  text("savableFormat", p.savableFormat);
  optionalText("actionFile", p.actionFile);
  optionalText("logFile", p.logFile);
  optionalFlag("skipIfExists", p.skipIfExists);
  optionalFlag("processIfUpdated", p.processIfUpdated);
  optionalText("loadOptionsFile", p.loadOptionsFile);
  optionalText("saveOptionsFile", p.saveOptionsFile);
  text("tempMacroFile", p.tempMacroFile.string());
  flag("silent", p.silent);
  flag("noKeepAlive", p.noKeepAlive);
  flag("enqueue", p.enqueue);
  text("outputFilePrefix", p.outputFilePrefix);
  text("outputFilePostfix", p.outputFilePostfix);
  // A threadCount of 0 counts as the default and is left out, which is how "--threads abc"
  // describes as nothing.
  if (p.threadCount != 0) out << "threadCount=" << p.threadCount << " ";
  std::string described = out.str();
  // Every entry ends with a space; only the last one is removed.
  if (!described.empty()) described.pop_back();
  return described;
}

class ParamsRecord : public ::testing::Test {
protected:
  // Each test gets a fresh folder with m.qfmacro holding "{}". The current directory is saved
  // because relative -f and -e paths are expected to come back made absolute against it.
  void SetUp() override {
    folder_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("qfmtest-%%%%-%%%%");
    boost::filesystem::create_directory(folder_);
    macro_ = (folder_ / "m.qfmacro").string();
    std::ofstream(macro_) << "{}";
    cwd_ = boost::filesystem::current_path().string();
  }
  void TearDown() override { boost::filesystem::remove_all(folder_); }

  // Parses options followed by the macro file; empty when parsing failed.
  std::optional<qfmacro::QFMacroParams> Parse(std::vector<std::string> words) {
    // The program name and macro file are added before argv is built. The char pointers point into
    // `words`, which must not grow after this point. argc counts the words but not the closing
    // nullptr.
    words.insert(words.begin(), "qfmacro");
    words.push_back(macro_);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    qfmacro::QFMacroParams params;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Capturing both streams keeps the diagnostics of rejected cases out of the test log; the
    // captured text is thrown away.
    const bool ok = qfmacro::ParseCommandLine(static_cast<int>(words.size()), argv.data(), &params);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (!ok) return std::nullopt;
    // Every accepted parse must have chosen the macro file appended last.
    EXPECT_EQ(params.macroFile, macro_);
    return params;
  }

  boost::filesystem::path folder_;
  std::string macro_;
  std::string cwd_;
};

struct TRecordCase {
  std::vector<std::string> words;
  std::string expected;  // Describe() of the record; "@CWD@" is the current directory
};

// The -f and -e values are made absolute against the current directory, while absolute paths stay
// as given. `-e ""` leaves outputFile empty, which Describe omits, whereas `-b ""` sets an empty
// subpath that Describe shows. -f accumulates entries, a repeated -i keeps only the last value,
// and "-zwkdu" sets five flags from one cluster.
const TRecordCase kRecordCases[] = {
    {{}, ""},
    {{"-i", "in"}, "inputFolder=\"in\""},
    {{"--idir", "in"}, "inputFolder=\"in\""},
    {{"-l", "list.txt"}, "listFile=\"list.txt\""},
    {{"--ilist=list.txt"}, "listFile=\"list.txt\""},
    {{"-d"}, "inputDrop"},
    {{"--istdin"}, "inputDrop"},
    {{"-f", "a.png"}, "inputFiles+=\"@CWD@/a.png\""},
    {{"--ifile", "/abs/a.png"}, "inputFiles+=\"/abs/a.png\""},
    {{"-f", "b.png", "-f", "sub/a.png"}, "inputFiles+=\"@CWD@/b.png\" inputFiles+=\"@CWD@/sub/a.png\""},
    {{"-r", "yes"}, "searchSubfolder=true"},
    {{"--recursive", "0"}, "searchSubfolder=false"},
    {{"-n", "png"}, "loadableFormat=\"png\""},
    {{"--itype", "ALL"}, "loadableFormat=\"ALL\""},
    {{"-o", "out"}, "outputFolder=\"out\""},
    {{"--odir", "out"}, "outputFolder=\"out\""},
    {{"-e", "r.png"}, "outputFile=\"@CWD@/r.png\""},
    {{"--ofile", "/abs/r.png"}, "outputFile=\"/abs/r.png\""},
    {{"-e", ""}, ""},
    {{"-u"}, "outputToSource=true"},
    {{"--osourcedir"}, "outputToSource=true"},
    {{"-b", ""}, "outputSubPath=\"\""},
    {{"--subdir", "s/t"}, "outputSubPath=\"s/t\""},
    {{"-m", "Org"}, "savableFormat=\"Org\""},
    {{"--otype", "png"}, "savableFormat=\"png\""},
    {{"-a", ""}, "actionFile=\"\""},
    {{"--action", "x.act"}, "actionFile=\"x.act\""},
    {{"-g", ""}, "logFile=\"\""},
    {{"--log", "l.txt"}, "logFile=\"l.txt\""},
    {{"-s", "no"}, "skipIfExists=false"},
    {{"--skip", "TRUE"}, "skipIfExists=true"},
    {{"-p", "n"}, "processIfUpdated=false"},
    {{"--processifupdated", "yes"}, "processIfUpdated=true"},
    {{"-q", ""}, "loadOptionsFile=\"\""},
    {{"--loadopt", "lo.json"}, "loadOptionsFile=\"lo.json\""},
    {{"-v", "so.json"}, "saveOptionsFile=\"so.json\""},
    {{"--saveopt", "so.json"}, "saveOptionsFile=\"so.json\""},
    {{"-z"}, "silent"},
    {{"--silent"}, "silent"},
    {{"-k"}, "noKeepAlive"},
    {{"--nokeepalive"}, "noKeepAlive"},
    {{"-w"}, "enqueue"},
    {{"--enqueue"}, "enqueue"},
    {{"-x", "pre_"}, "outputFilePrefix=\"pre_\""},
    {{"--prefix", "pre_"}, "outputFilePrefix=\"pre_\""},
    {{"-y", "_post"}, "outputFilePostfix=\"_post\""},
    {{"--postfix", "_post"}, "outputFilePostfix=\"_post\""},
    {{"-t", "8x"}, "threadCount=8"},
    {{"--threads", "abc"}, ""},
    {{"--threads=3"}, "threadCount=3"},
    {{"-zwkdu"}, "inputDrop outputToSource=true silent noKeepAlive enqueue"},
    {{"-i", "a", "-i", "b"}, "inputFolder=\"b\""},
};

TEST_F(ParamsRecord, EveryOptionStoresItsField) {
  for (const TRecordCase& c : kRecordCases) {
    std::string expected = c.expected;
    // Replaces every "@CWD@" (5 characters) with the saved directory.
    for (size_t at; (at = expected.find("@CWD@")) != std::string::npos;) expected.replace(at, 5, cwd_);
    const std::optional<qfmacro::QFMacroParams> params = Parse(c.words);
    ASSERT_TRUE(params.has_value()) << ::testing::PrintToString(c.words);
    EXPECT_EQ(Describe(*params), expected) << ::testing::PrintToString(c.words);
  }
}

// With "--recursive" as the last word, its value is missing, which ParseBoolValue treats as true,
// as in the null case above.
TEST_F(ParamsRecord, BooleanOptionAsLastWordIsTrue) {
  // The macro file comes last in Parse(); put it first instead.
  std::vector<std::string> words{"qfmacro", macro_, "--recursive"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  qfmacro::QFMacroParams params;
  ASSERT_TRUE(qfmacro::ParseCommandLine(3, argv.data(), &params));
  EXPECT_EQ(params.searchSubfolder, std::optional<bool>(true));
  EXPECT_EQ(params.macroFile, macro_);
}

// Each line is a rejection: a case-sensitive "Y", an empty boolean, an ambiguous prefix, a value
// for a flag, and an unknown letter.
TEST_F(ParamsRecord, RejectedCommandLines) {
  EXPECT_FALSE(Parse({"-r", "Y"}));
  EXPECT_FALSE(Parse({"-s", ""}));
  EXPECT_FALSE(Parse({"--o", "x"}));
  EXPECT_FALSE(Parse({"--silent=1"}));
  EXPECT_FALSE(Parse({"-j"}));
}

// The second parse must not be affected by the first, such as by parser position left behind.
// "m2.txt" is passed over before the macro, and "-zt 4" sets silent and takes "4" as the thread
// count.
TEST_F(ParamsRecord, ParsingTwiceInOneProcessGivesTheSameRecord) {
  const auto first = Parse({"m2.txt", "-zt", "4"});
  const auto second = Parse({"m2.txt", "-zt", "4"});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Describe(*first), "silent threadCount=4");
  EXPECT_EQ(Describe(*second), Describe(*first));
}

}  // namespace
