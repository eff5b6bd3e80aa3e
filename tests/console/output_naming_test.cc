// Output names and places, clashing outputs, and the skip rule.
#include "host/console/output_naming.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_test_support.h"
#include "host/console/skip_rule.h"

namespace qfconsole {
namespace {

// One row of the naming table: name becomes the test's name, type and the three text fields go
// into the batch description, input is the picture being named, and expected is the whole path
// OutputPathFor must return.
struct NamingCase {
    const char* name;
    OutputType type;
    const char* subPath;
    const char* prefix;
    const char* postfix;
    InputFile input;
    const char* expected;
    // Left at kUnknown in most rows, where the source's extension is kept when it is a picture
    // type and .png is used otherwise; kTiff turns photo.v1.jpeg into photo.v1.tif, replacing only
    // the last extension.
    qfhost::FileFormat savable = qfhost::FileFormat::kUnknown;  // SelectedSavableFormat
};

class OutputNamingTest : public testing::TestWithParam<NamingCase> {};

// An output folder and an exact output file are both set in every case, so the expected path also
// shows which one the output type reads: /out for kFolder, /exact/result.any for kFile, neither
// for kSource.
TEST_P(OutputNamingTest, BuildsThePath) {
    BatchDescription d;
    d.outputType = GetParam().type;
    d.outputFolder = "/out";
    d.outputFile = "/exact/result.any";
    d.outputSubPath = GetParam().subPath;
    d.prefix = GetParam().prefix;
    d.postfix = GetParam().postfix;
    d.savableFormat = GetParam().savable;
    EXPECT_EQ(OutputPathFor(d, GetParam().input), GetParam().expected);
}

// The second member of each input is its folder relative to the searched tree. Traced:
// folder_keeps_the_searched_tree puts /in/x/y/a.png with x/y and prefix p at /out/x/y/pa.png, and
// source_into_its_sub_folder puts the sub path beside the source, giving /in/deep/done/a_x.png.
// Prefix and postfix wrap the stem, and the extension keeps its case (.PNG).
const NamingCase kNaming[] = {
    {"source_keeps_its_format", OutputType::kSource, "", "", "", {"/in/photo.v1.jpeg", ""}, "/in/photo.v1.jpeg"},
    {"chosen_format_replaces_the_extension",
     OutputType::kSource,
     "",
     "",
     "",
     {"/in/photo.v1.jpeg", ""},
     "/in/photo.v1.tif",
     qfhost::FileFormat::kTiff},
    {"unknown_extension_gives_png", OutputType::kSource, "", "", "", {"/in/scan.dat", ""}, "/in/scan.png"},
    {"source_with_prefix_and_postfix",
     OutputType::kSource,
     "",
     "small_",
     "-v2",
     {"/in/a.PNG", ""},
     "/in/small_a-v2.PNG"},
    {"source_into_its_sub_folder",
     OutputType::kSource,
     "done",
     "",
     "_x",
     {"/in/deep/a.png", "deep"},
     "/in/deep/done/a_x.png"},
    {"folder_flat", OutputType::kFolder, "", "", "", {"/elsewhere/a.png", ""}, "/out/a.png"},
    {"folder_keeps_the_searched_tree", OutputType::kFolder, "", "p", "", {"/in/x/y/a.png", "x/y"}, "/out/x/y/pa.png"},
    {"folder_with_sub_path", OutputType::kFolder, "batch/1", "", "", {"/in/x/a.png", "x"}, "/out/batch/1/x/a.png"},
    {"file_is_taken_as_it_is",
     OutputType::kFile,
     "ignored",
     "ignored",
     "ignored",
     {"/in/a.png", ""},
     "/exact/result.any"},
};

// The row's name becomes the test's name, so each name must be unique and made of letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, OutputNamingTest, testing::ValuesIn(kNaming),
                         [](const testing::TestParamInfo<NamingCase>& test) { return test.param.name; });

TEST(OutputPlanTest, ALaterInputWithTheSameOutputFailsInsteadOfOverwriting) {
    BatchDescription d;
    d.outputType = OutputType::kFolder;
    d.outputFolder = "/out";
    std::vector<PlannedFile> plan;
    // Neither x.png has a relative folder, so flat folder output sends both to /out/x.png. The
    // plan as a whole still succeeds with an empty message, and only the later input carries a
    // conflict naming the earlier one.
    ASSERT_EQ(PlanOutputs(d, {{"/a/x.png", ""}, {"/b/x.png", ""}, {"/b/y.png", ""}}, &plan), "");
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].conflict, "");
    EXPECT_EQ(plan[1].output, "/out/x.png");
    EXPECT_NE(plan[1].conflict.find("already the output of /a/x.png"), std::string::npos) << plan[1].conflict;
    EXPECT_EQ(plan[2].conflict, "");
}

// With kFile every input would share the one path, so a second input is refused for the whole
// plan: the message explains why and nothing is planned.
TEST(OutputPlanTest, OneOutputFileTakesOneInputOnly) {
    BatchDescription d;
    d.outputType = OutputType::kFile;
    d.outputFile = "/out/one.png";
    std::vector<PlannedFile> plan;
    EXPECT_EQ(PlanOutputs(d, {{"/a/x.png", ""}}, &plan), "");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].output, "/out/one.png");

    std::vector<PlannedFile> two;
    const std::string problem = PlanOutputs(d, {{"/a/x.png", ""}, {"/a/y.png", ""}}, &two);
    EXPECT_NE(problem.find("writes one file"), std::string::npos) << problem;
    EXPECT_TRUE(two.empty());
}

// Times are set explicitly, a minute apart, so the test does not depend on
// the clock or the file system's time resolution.
class SkipRuleTest : public testing::Test {
protected:
    void SetUp() override {
        input_ = tree_.WriteText("in.png", "i");
        output_ = tree_.WriteText("out.png", "o");
    }
    // Both times are offsets from the same base, so only their difference counts; -1, 0 makes the
    // input a minute older than the output.
    void SetTimes(int inputMinutes, int outputMinutes) {
        const auto base = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(input_, base + std::chrono::minutes(inputMinutes));
        std::filesystem::last_write_time(output_, base + std::chrono::minutes(outputMinutes));
    }
    // Only the two flags are set. The output path is passed on its own so that a path that does
    // not exist can be tried beside the written one.
    SkipDecision Decide(bool skipIfExists, bool processIfUpdated, const std::string& output) {
        BatchDescription d;
        d.skipIfExists = skipIfExists;
        d.processIfUpdated = processIfUpdated;
        return DecideSkip(d, input_, output);
    }
    qfconsole_test::ScratchTree tree_;
    std::string input_;
    std::string output_;
};

TEST_F(SkipRuleTest, ExistingOutputs) {
    SetTimes(-1, 0);
    EXPECT_EQ(Decide(false, false, output_), SkipDecision::kProcess);
    EXPECT_EQ(Decide(true, false, output_), SkipDecision::kOutputExists);
    // A missing output is processed even with both flags on, since there is no output time to
    // compare with.
    EXPECT_EQ(Decide(true, false, tree_.Path("missing.png")), SkipDecision::kProcess);
    EXPECT_EQ(Decide(true, true, tree_.Path("missing.png")), SkipDecision::kProcess);
}

TEST_F(SkipRuleTest, ProcessIfUpdatedComparesModificationTimes) {
    SetTimes(1, 0);  // the input changed after the output was written
    EXPECT_EQ(Decide(true, true, output_), SkipDecision::kProcess);
    EXPECT_EQ(Decide(true, false, output_), SkipDecision::kOutputExists);
    SetTimes(0, 0);  // as RetainTimeStamp leaves them
    // Equal times count as up to date, so the input must be strictly newer to be processed again.
    EXPECT_EQ(Decide(true, true, output_), SkipDecision::kOutputUpToDate);
    SetTimes(-1, 0);
    EXPECT_EQ(Decide(true, true, output_), SkipDecision::kOutputUpToDate);
    // Without SkipIfExists every file is processed anyway.
    EXPECT_EQ(Decide(false, true, output_), SkipDecision::kProcess);
}

}  // namespace
}  // namespace qfconsole
