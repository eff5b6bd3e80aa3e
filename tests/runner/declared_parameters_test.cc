// qfjs and the parameters a script declares: --describe in the user's
// language, --set checked against the declarations, and console output on
// the streams of its level.
#include <stdlib.h>

#include "runner_process.h"

namespace runner_test {
namespace {

// Declares one parameter of each kind. Only the description and the radius label have German
// forms, so under a German locale the other labels stay English.
const char kDeclaring[] =
    "//qfjs: Soft blur\n"
    "//qfjs(de_de): Weichzeichner\n"
    "//qfjs-param radius integer 1..50 = 5 : Radius in pixels\n"
    "//qfjs-param(de_de) radius : Radius in Pixel\n"
    "//qfjs-param amount number 0..2 step 0.1 = 1 : Amount\n"
    "//qfjs-param mode choice soft|hard = soft : Edges\n"
    "//qfjs-param tint color = #ff8800 : Tint\n"
    "//qfjs-param keepAlpha bool = true : Keep transparency\n"
    "//qfjs-param note text = : Note\n"
    "console.log(Params);\n";

class Declared : public RunnerTest {
protected:
    // Runs qfjs with LANG set for the child only (and LC_ALL unset).
    Finished RunIn(const char* lang, const std::vector<std::string>& args) {
        // Both values are copied before they change, because the pointers getenv returns may not
        // stay valid after setenv or unsetenv.
        const char* lc = getenv("LC_ALL");
        const char* old = getenv("LANG");
        const std::string savedAll = lc ? lc : "";
        const std::string saved = old ? old : "";
        // LC_ALL would override LANG, so it is removed for the child to use LANG.
        unsetenv("LC_ALL");
        setenv("LANG", lang, 1);
        // The environment is put back right after the child starts and before waiting, so the test
        // process keeps its own locale.
        const pid_t pid = Start(args);
        if (old) {
            setenv("LANG", saved.c_str(), 1);
        } else {
            unsetenv("LANG");
        }
        if (lc) setenv("LC_ALL", savedAll.c_str(), 1);
        return Wait(pid);
    }
};

TEST_F(Declared, DescribeInTwoLanguages) {
    Script("blur.js", kDeclaring);
    const std::string table =
        "  #  NAME       TYPE     RANGE          DEFAULT  LABEL\n"
        "  0  radius     integer  1..50          5        RADIUS\n"
        "  1  amount     number   0..2 step 0.1  1        Amount\n"
        "  2  mode       choice   soft|hard      soft     Edges\n"
        "  3  tint       color                   #ff8800  Tint\n"
        "  4  keepAlpha  bool                    true     Keep transparency\n"
        "  5  note       text                             Note\n";
    // Builds the expected --describe output in which only the radius label changes with the
    // language; 6 is the length of the RADIUS placeholder.
    auto expected = [&](const std::string& description, const std::string& radius) {
        std::string text = table;
        text.replace(text.find("RADIUS"), 6, radius);
        return description + "\n\nParameters (set with --set NAME=VALUE; # is the UserParam index):\n" + text;
    };
    Finished english = RunIn("en_US.UTF-8", {"--describe", "blur.js"});
    EXPECT_EQ(english.exitStatus, 0) << english.err;
    EXPECT_EQ(english.out, expected(" Soft blur", "Radius in pixels"));
    // The arguments are swapped here, so --describe must also be accepted after the script name.
    Finished german = RunIn("de_DE.UTF-8", {"blur.js", "--describe"});
    EXPECT_EQ(german.exitStatus, 0) << german.err;
    EXPECT_EQ(german.out, expected(" Weichzeichner", "Radius in Pixel"));

    Script("plain.js", "Print(1);");
    // A script without declaration lines gets the fixed text for no description and no parameters.
    EXPECT_EQ(Run({"--describe", "plain.js"}).out, "(no description)\n\nNo declared parameters.\n");
    Finished missing = Run({"--describe", "missing.js"});
    // Exit status 2 marks a usage error, as with an unreadable script here and every rejected
    // --set below.
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "qfjs: cannot read the script missing.js\n");
}

TEST_F(Declared, SetIsCheckedAgainstTheDeclarations) {
    Script("blur.js", kDeclaring);
    struct Case {
        const char* setting;
        const char* err;
    } const cases[] = {
        {"radius=99", "qfjs: --set radius=99: radius takes a whole number from 1 to 50\n"},
        {"radius=2.5", "qfjs: --set radius=2.5: radius takes a whole number from 1 to 50\n"},
        {"amount=-1", "qfjs: --set amount=-1: amount takes a number from 0 to 2\n"},
        {"mode=medium", "qfjs: --set mode=medium: mode takes one of soft, hard\n"},
        {"tint=orange", "qfjs: --set tint=orange: tint takes a colour #rrggbb, #rrggbbaa or R,G,B[,A]\n"},
        {"keepAlpha=maybe", "qfjs: --set keepAlpha=maybe: keepAlpha takes true or false\n"},
        {"size=3",
         "qfjs: --set size=3: the script declares no parameter size (it declares radius, amount, mode, "
         "tint, keepAlpha, note)\n"},
    };
    // Each bad value must be rejected before the script runs, since the script would otherwise
    // print Params to stdout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Finished done = Run({"blur.js", "--set", c.setting});
        EXPECT_EQ(done.exitStatus, 2);
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err, c.err);
    }
    Finished malformed = Run({"blur.js", "--set", "radius"});
    EXPECT_EQ(malformed.exitStatus, 2);
    // Only the start of stderr is compared, so anything written after that first line is not
    // checked.
    EXPECT_EQ(malformed.err.rfind("qfjs: --set wants NAME=VALUE, not \"radius\"\n", 0), 0u) << malformed.err;
}

TEST_F(Declared, SetValuesReachParamsBesidePositionalOnes) {
    Script("blur.js", kDeclaring);
    // Positional -p values fill the declared parameters in order (radius, then amount), and --set
    // by name replaces them, so radius ends at 12, not 7. The --set=NAME=VALUE form works too, and
    // only the first '=' splits, so note keeps "a b=c"; a colour given as three values gets A 255.
    Finished done = Run({"blur.js", "-p", "7", "-p", "0.5", "--set", "mode=hard", "--set=tint=0,0,255", "--set",
                         "radius=12", "--set", "note=a b=c"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out,
              "{\n  radius: 12,\n  amount: 0.5,\n  mode: 'hard',\n  tint: { R: 0, G: 0, B: 255, A: 255 },\n"
              "  keepAlpha: true,\n  note: 'a b=c'\n}\n");
}

TEST_F(Declared, ThePosterizeExampleTakesItsLevelsByName) {
    const std::string filter = (ExamplesDir() / "filters" / "posterize.js").string();
    Finished described = RunIn("de_DE.UTF-8", {"--describe", filter});
    EXPECT_EQ(described.exitStatus, 0) << described.err;
    // Row 0 must show the German label of the example's levels parameter.
    EXPECT_NE(described.out.find("  0  levels     integer  2..16  4        Stufen je Kanal\n"), std::string::npos)
        << described.out;

    Finished done = Run({filter, "--set", "levels=2", "-o", "two.png", "--quiet"});
    EXPECT_EQ(done.exitStatus, 0) << done.err;
    EXPECT_EQ(done.out, "posterize: 256x256 to 2 levels per channel\n");
    const qfhost::RgbaImage two = ReadPicture(dir_ / "two.png");
    ASSERT_EQ(two.width, 256);
    std::size_t dark = 0;
    // Every colour byte of the two-level result must be 0 or 255, and every fourth byte (alpha) is
    // skipped. The loop stops at the first failure to avoid one message per byte.
    for (std::size_t i = 0; i < two.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        EXPECT_TRUE(two.pixels[i] == 0 || two.pixels[i] == 255) << "byte " << i;
        if (two.pixels[i] == 0) ++dark;
        if (HasFailure()) break;
    }
    // At least one dark byte shows that the result is not a plain white picture.
    EXPECT_GT(dark, 0u);
    // 17 is one past the declared range 2..16.
    EXPECT_EQ(Run({filter, "--set", "levels=17"}).exitStatus, 2);
}

TEST_F(Declared, ConsoleLevelsGoToTheirStreams) {
    Script("c.js",
           "console.log('log'); console.info('info'); console.debug('debug'); console.warn('warn');"
           "console.error('error', {a: [1]}); Print('print');");
    Finished done = Run({"c.js"});
    EXPECT_EQ(done.exitStatus, 0);
    // log, info and debug go to stdout together with Print, while warn and error go to stderr,
    // with objects written as { a: [ 1 ] }.
    EXPECT_EQ(done.out, "log\ninfo\ndebug\nprint\n");
    EXPECT_EQ(done.err, "warn\nerror { a: [ 1 ] }\n");
}

}  // namespace
}  // namespace runner_test
