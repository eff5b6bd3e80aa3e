// The declared parameters of the editor's text, read through the engine's
// exported reader: the controls the page makes come from them.
#include "host/studio/script_parameters.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <picojson.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class DeclaredParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.made()); }
    qfjs_test::TempFolder temp_{"qfjs-studio-params"};
    const std::string folder_ = temp_.path().string();
};

TEST_F(DeclaredParametersTest, EachTextGivesItsOwnDeclarations) {
    qfjs_studio::DeclaredParameters declared(folder_);
    const picojson::value& two = declared.For(
        "//qfjs-param level integer 0..255 = 200 : Grey level\n"
        "//qfjs-param mode choice fill|keep = fill : Mode\n"
        "SetVersion(8);\n");
    ASSERT_TRUE(two.is<picojson::array>());
    ASSERT_EQ(two.get<picojson::array>().size(), 2u);
    EXPECT_EQ(two.get(0).get("Name").to_str(), "level");
    EXPECT_EQ(two.get(0).get("Type").to_str(), "integer");
    EXPECT_EQ(two.get(0).get("Max").get<double>(), 255);
    EXPECT_EQ(two.get(0).get("Label").to_str(), "Grey level");
    EXPECT_EQ(two.get(1).get("Choices").serialize(), R"(["fill","keep"])");

    // The next text replaces them; a text without declarations has none.
    EXPECT_EQ(declared.For("SetVersion(8);\n").serialize(), "[]");
    EXPECT_EQ(declared.For("//qfjs-param on bool = true : On\n").get(0).get("Name").to_str(), "on");
}

TEST_F(DeclaredParametersTest, AFolderThatIsGoneGivesNoneAndNoCrash) {
    qfjs_studio::DeclaredParameters declared(folder_ + "/missing");
    EXPECT_EQ(declared.For("//qfjs-param on bool = true : On\n").serialize(), "[]");
    // Tried again once the folder is there.
    fs::create_directory(folder_ + "/missing");
    EXPECT_EQ(declared.For("//qfjs-param on bool = true : On\n").get(0).get("Name").to_str(), "on");
}

}  // namespace
