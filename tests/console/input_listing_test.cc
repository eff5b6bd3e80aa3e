// Listing the input files: folders with and without subfolders, list files
// and numbered series.
#include "host/console/input_listing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_test_support.h"

namespace qfconsole {
namespace {

using qfconsole_test::ScratchTree;

// Pixel content does not matter for listing, so every picture is one flat grey.
qfhost::Rgba Grey(int, int) {
    return qfhost::Rgba{128, 128, 128, 255};
}

// The listed paths relative to the tree, with each one's relative folder.
std::vector<std::string> Relative(const ScratchTree& tree, const std::vector<InputFile>& inputs) {
    // Strips the root and its slash, then appends the relative folder in brackets, e.g.
    // "in/sub/c.png [sub]"; top-level files carry an empty relative folder.
    std::vector<std::string> names;
    for (const InputFile& input : inputs) {
        std::string name = input.path.substr(tree.root().size() + 1);
        if (!input.relativeFolder.empty()) name += " [" + input.relativeFolder + "]";
        names.push_back(name);
    }
    return names;
}

class FolderListingTest : public testing::Test {
protected:
    void SetUp() override {
        // Seven PNGs, including files under "out" and "done" folders used by the exclusion test,
        // plus a text file and a .psd that must never be listed.
        for (const char* name : {"in/b.png", "in/a.PNG", "in/sub/c.png", "in/sub/deeper/d.png", "in/out/old.png",
                                 "in/sub/done/e.png", "in/done/f.png"}) {
            tree_.WritePng(name, 1, 1, Grey);
        }
        tree_.WriteText("in/notes.txt", "not a picture");
        tree_.WriteText("in/sub/picture.psd", "not a format the host reads");
    }
    ScratchTree tree_;
};

TEST_F(FolderListingTest, TopFolderOnlyWithoutSubfolders) {
    std::vector<InputFile> inputs;
    ASSERT_EQ(ListFolder(tree_.Path("in"), false, "", "", &inputs), "");
    // Without subfolders only the top level is listed; the uppercase .PNG counts, and notes.txt
    // does not.
    EXPECT_EQ(Relative(tree_, inputs), (std::vector<std::string>{"in/a.PNG", "in/b.png"}));
}

TEST(FolderListingFormats, EveryReadableExtensionOrTheChosenFormatOnly) {
    ScratchTree tree;
    for (const char* name : {"in/a.png", "in/b.JPEG", "in/c.jpg", "in/d.tif", "in/e.TIFF", "in/f.webp", "in/g.gif",
                             "in/h.ora", "in/i.bmp", "in/j.psd", "in/k"}) {
        // The content is not a picture, so listing goes by the extension alone and decodes
        // nothing.
        tree.WriteText(name, "listed by the extension alone");
    }
    std::vector<InputFile> inputs;
    ASSERT_EQ(ListFolder(tree.Path("in"), false, "", "", &inputs), "");
    // .bmp, .psd and the extensionless k are left out, and extensions match in any case.
    EXPECT_EQ(Relative(tree, inputs), (std::vector<std::string>{"in/a.png", "in/b.JPEG", "in/c.jpg", "in/d.tif",
                                                                "in/e.TIFF", "in/f.webp", "in/g.gif", "in/h.ora"}));
    inputs.clear();
    // The format argument restricts the listing to that format's extensions, so both .JPEG and
    // .jpg stay.
    ASSERT_EQ(ListFolder(tree.Path("in"), false, "", "", &inputs, qfhost::FileFormat::kJpeg), "");
    EXPECT_EQ(Relative(tree, inputs), (std::vector<std::string>{"in/b.JPEG", "in/c.jpg"}));
}

TEST_F(FolderListingTest, SubfoldersKeepTheirRelativeFolder) {
    std::vector<InputFile> inputs;
    // A trailing slash on the folder is accepted, and each file records its folder relative to the
    // input root.
    ASSERT_EQ(ListFolder(tree_.Path("in") + "/", true, "", "", &inputs), "");
    EXPECT_EQ(Relative(tree_, inputs),
              (std::vector<std::string>{"in/a.PNG", "in/b.png", "in/done/f.png [done]", "in/out/old.png [out]",
                                        "in/sub/c.png [sub]", "in/sub/deeper/d.png [sub/deeper]",
                                        "in/sub/done/e.png [sub/done]"}));
}

// A batch that writes into the folder tree it reads must not take its own
// outputs of an earlier run as inputs.
TEST_F(FolderListingTest, OutputFoldersInsideTheInputTreeAreLeftOut) {
    std::vector<InputFile> inputs;
    // The output folder lies inside the input tree, so in/out/old.png is left out: 7 files minus 1
    // leaves 6.
    ASSERT_EQ(ListFolder(tree_.Path("in"), true, tree_.Path("in/out/"), "", &inputs), "");
    EXPECT_EQ(Relative(tree_, inputs).size(), 6u);
    for (const InputFile& input : inputs) EXPECT_EQ(input.path.find("/out/"), std::string::npos) << input.path;

    // Outputs beside each source in its sub-folder "done".
    inputs.clear();
    // A sub-path of "done" skips every folder of that name at any depth, dropping in/done/f.png
    // and in/sub/done/e.png; "out" is kept because no output folder is given.
    ASSERT_EQ(ListFolder(tree_.Path("in"), true, "", "done", &inputs), "");
    EXPECT_EQ(Relative(tree_, inputs),
              (std::vector<std::string>{"in/a.PNG", "in/b.png", "in/out/old.png [out]", "in/sub/c.png [sub]",
                                        "in/sub/deeper/d.png [sub/deeper]"}));
}

TEST_F(FolderListingTest, AMissingFolderIsAnError) {
    std::vector<InputFile> inputs;
    const std::string problem = ListFolder(tree_.Path("nothing"), true, "", "", &inputs);
    EXPECT_NE(problem.find("does not exist"), std::string::npos) << problem;
    // A path that names a file instead of a folder is an error too.
    EXPECT_NE(ListFolder(tree_.Path("in/b.png"), true, "", "", &inputs), "");
}

TEST(ListFileTest, ReadsPathsRelativeToTheListsFolder) {
    ScratchTree tree;
    // The list covers the byte order mark, CRLF, blank lines, padding spaces, a tab-only line, an
    // absolute path, "../" and a repeated entry. Relative lines resolve against the list's own
    // folder, so "../up.png" becomes the tree's up.png.
    const std::string list = tree.WriteText("lists/batch.txt",
                                            "\xEF\xBB\xBF"
                                            "a.png\r\n\n   sub/b.png  \r\n" +
                                                tree.Path("abs.png") + "\n\t\n../up.png\na.png");
    std::vector<InputFile> inputs;
    ASSERT_EQ(ReadListFile(list, &inputs), "");
    std::vector<std::string> paths;
    for (const InputFile& input : inputs) paths.push_back(input.path);
    // ListInputs drops the repeated a.png; the reader keeps every line.
    EXPECT_EQ(paths, (std::vector<std::string>{tree.Path("lists/a.png"), tree.Path("lists/sub/b.png"),
                                               tree.Path("abs.png"), tree.Path("up.png"), tree.Path("lists/a.png")}));

    BatchDescription d;
    d.inputType = InputType::kList;
    d.listFile = list;
    inputs.clear();
    ASSERT_EQ(ListInputs(d, &inputs), "");
    // 5 read lines less the repeated a.png leaves 4.
    EXPECT_EQ(inputs.size(), 4u);

    d.listFile = tree.Path("lists/missing.txt");
    // The missing list is reported as a list that cannot be opened.
    EXPECT_NE(ListInputs(d, &inputs).find("cannot open the list file"), std::string::npos);
}

struct SerialCase {
    const char* name;
    const char* first;
    std::vector<std::string> expected;
};

class SerialListingTest : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialListingTest, TakesTheFollowingNumbersOfTheSameName) {
    ScratchTree tree;
    // Near misses for each series: another extension, a suffix after the number, another prefix,
    // and padded and unpadded forms of the same number.
    for (const char* name : {"shot6.png", "shot7.png", "shot8.png", "shot10.png", "shot12.png", "shot007.png",
                             "shot9.jpg", "shot8b.png", "xshot9.png", "scan_001.png", "scan_002.png", "scan_2.png",
                             "scan_0010.png", "scan_010.png", "take2_v3.png", "take2_v4.png", "take3_v3.png"}) {
        tree.WriteText("s/" + std::string(name), "");
    }
    std::vector<InputFile> inputs;
    // ListSerial takes the full path of the first file of the series.
    ASSERT_EQ(ListSerial(tree.Path("s/") + GetParam().first, &inputs), "");
    std::vector<std::string> names;
    for (const InputFile& input : inputs) names.push_back(input.path.substr(tree.Path("s/").size()));
    EXPECT_EQ(names, GetParam().expected);
}

const SerialCase kSerial[] = {
    {"unpadded_numbers_in_numeric_order", "shot7.png", {"shot7.png", "shot8.png", "shot10.png", "shot12.png"}},
    {"padded_numbers_keep_their_width", "scan_001.png", {"scan_001.png", "scan_002.png", "scan_010.png"}},
    {"the_last_number_of_the_name_counts", "take2_v3.png", {"take2_v3.png", "take2_v4.png"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SerialListingTest, testing::ValuesIn(kSerial),
                         [](const testing::TestParamInfo<SerialCase>& test) { return test.param.name; });

TEST(SerialListingErrorTest, NeedsAnExistingFirstFileWithANumber) {
    ScratchTree tree;
    tree.WriteText("plain.png", "");
    std::vector<InputFile> inputs;
    // A first file without any digits cannot start a series.
    EXPECT_NE(ListSerial(tree.Path("plain.png"), &inputs).find("has no number"), std::string::npos);
    EXPECT_NE(ListSerial(tree.Path("shot1.png"), &inputs).find("does not exist"), std::string::npos);
    // Both failures leave the output list untouched.
    EXPECT_TRUE(inputs.empty());
}

}  // namespace
}  // namespace qfconsole
