// A filter that requires real CommonJS packages from the npm registry
// (stackblur-canvas and color-convert, with color-convert's own dependency),
// installed with npm beside it, and a module of its own with a deliberate
// error: through qfjs, and through the exported functions without the
// extension keys. The packages come from tests/runner/npm's lock file
// (scripts/install-test-packages.sh, once, then from its cache); without
// npm or the registry the tests are skipped and say why.
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <stdio.h>

#include "host/lib/qfhost.h"
#include "runner_process.h"
#include "tests/support/script_harness.h"

namespace runner_test {
namespace {

// The installed packages' folder, or the reason there is none.
struct Packages {
    fs::path folder;
    std::string problem;
};

const Packages& InstalledPackages() {
    static const Packages packages = [] {
        Packages result;
        const std::string command = std::string(QFJS_SOURCE_DIR) + "/scripts/install-test-packages.sh 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            result.problem = "cannot start " + command;
            return result;
        }
        std::string output;
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        const int status = pclose(pipe);
        const std::size_t lastLine = output.find_last_of('\n', output.size() >= 2 ? output.size() - 2 : 0);
        const std::string folder = output.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        if (status != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            result.problem = "the npm test packages could not be installed: " + output;
        } else {
            result.folder = folder.substr(0, folder.find_last_not_of('\n') + 1);
        }
        return result;
    }();
    return packages;
}

// The filter: blurs ResultPicture's bitmap with StackBlur, logs an object,
// then calls the deliberate error of lib/tint.js (line 4).
const char kFilter[] =
    "//qfjs: Blur, then tint\n"
    "//qfjs-param radius integer 1..50 = 5 : Radius in pixels\n"
    "SetVersion(8);\n"
    "var StackBlur = require('stackblur-canvas');\n"
    "var convert = require('color-convert');\n"
    "var tint = require('./lib/tint');\n"
    "var bitmap = ResultPicture.Bitmap;\n"
    "var image = bitmap.GetImageData();\n"
    "if (UserParam[1] !== '') SaveBinaryFile(UserParam[1], new Uint8Array(image.data.buffer));\n"
    "StackBlur.imageDataRGBA(image, 0, 0, image.width, image.height, Params.radius);\n"
    "bitmap.PutImageData(image);\n"
    "if (UserParam[2] !== '') SaveBinaryFile(UserParam[2], new Uint8Array(image.data.buffer));\n"
    "console.log({ radius: Params.radius, size: [image.width, image.height], tint: convert.rgb.hex(255, 136, 0) });\n"
    "console.warn('tinting');\n"
    "tint.apply(bitmap);\n";

const char kTint[] =
    "// Tints a bitmap with the colour of the day.\n"
    "exports.apply = function (bitmap) {\n"
    "  var colour = undefined;\n"
    "  return colour.R + bitmap.Width;\n"
    "};\n";

class Packaged : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        const Packages& packages = InstalledPackages();
        if (!packages.problem.empty()) GTEST_SKIP() << packages.problem;
        // As `npm install` beside the script leaves it.
        fs::create_symlink(packages.folder / "node_modules", dir_ / "node_modules");
        fs::create_directories(dir_ / "lib");
        filter_ = fs::canonical(Script("filter.js", kFilter));
        tint_ = fs::canonical(Script("lib/tint.js", kTint));
    }

    fs::path filter_;
    fs::path tint_;
};

TEST_F(Packaged, ThroughQfjsTheErrorNamesTheModuleAndConsolePrints) {
    Finished done = Run({"filter.js"});
    EXPECT_EQ(done.exitStatus, 1);
    EXPECT_EQ(done.out, "{ radius: 5, size: [ 256, 256 ], tint: 'FF8800' }\n");
    const std::string tint = tint_.string();
    EXPECT_EQ(done.err,
              "tinting\n"
              "Exception in script\n"
              "Uncaught TypeError: Cannot read properties of undefined (reading 'R')\n"
              "Position: line 4, column 16 \n" +
                  tint + ":4:17\n" + "    at exports.apply (" + tint + ":4:17)\n" + "    at " + filter_.string() +
                  ":15:6\n");
}

TEST_F(Packaged, TheBlurIsNodesToTheByte) {
    // The same package run by Node.js on the same pixels gives the same bytes.
    const fs::path before = dir_ / "before.rgba";
    const fs::path after = dir_ / "after.rgba";
    Finished done = Run({"filter.js", "--set", "radius=9", "-p", "", "-p", before.string(), "-p", after.string()});
    EXPECT_EQ(done.exitStatus, 1) << done.err;
    ASSERT_TRUE(fs::exists(before));
    ASSERT_TRUE(fs::exists(after));
    const std::string node =
        "const fs = require('fs'); const StackBlur = require('stackblur-canvas');"
        "const data = new Uint8ClampedArray(fs.readFileSync(process.argv[2]));"
        "StackBlur.imageDataRGBA({ data, width: 256, height: 256 }, 0, 0, 256, 256, 9);"
        "const ours = fs.readFileSync(process.argv[3]);"
        "process.exit(Buffer.compare(Buffer.from(data.buffer), ours) === 0 && !ours.equals(fs.readFileSync(process.argv[2])) ? 0 : 3);";
    Script("compare.js", node);
    const Finished compared =
        Wait(Start({"node", (dir_ / "compare.js").string(), before.string(), after.string()}, "/usr/bin/env"));
    EXPECT_EQ(compared.exitStatus, 0) << compared.err;
}

TEST_F(Packaged, ThroughTheExportedFunctionsTheResultIsTheDocumentedOne) {
    // No "ConsoleProc", no "Diagnostics": the result JSON is exactly what the
    // documented interface gives, and console output goes nowhere.
    qfhost::Factory factory;
    qfjs_test::ScriptContext context(&factory);
    qfhost::Bitmap* bitmap = factory.MakeBitmap(64, 48, qfhost::PixelFormat::kRgba32, 0);
    ASSERT_NE(bitmap, nullptr);
    qfhost::Picture* source = factory.NewSinglePicture(bitmap);
    qfhost::Picture* target = source->Copy();
    qfjs_test::Recorder recorder;
    qfjs_test::Request request(&recorder);
    request.SetPointer("SourcePicturePtr", source);
    request.SetPointer("TargetPicturePtr", target);
    request.Set("ScriptFile", picojson::value(filter_.string()));
    const qfjs_test::Outcome outcome = context.Run(kFilter, request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.text,
              R"({"ErrorMessage":"Exception in script\nUncaught TypeError: Cannot read properties of undefined )"
              R"((reading 'R')\nPosition: line 4, column 16 ","ScriptResult":1103})");
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(recorder.console.empty());
}

}  // namespace
}  // namespace runner_test
