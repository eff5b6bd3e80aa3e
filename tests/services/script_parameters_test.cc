// Parameters declared in the header ("//qfjs-param"): QFJS_GetScriptParameters
// in the language of the environment, and Params as a script sees it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qfjs/qfjs.h"
#include "tests/support/script_harness.h"
#include "tests/tools/test_util.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScopedEnv;
using qfjs_test::ScriptContext;
using qfjs_test::TakeText;
using qfjs_test::TempDir;

// One declaration of each type: a name, a type, an optional range "lo..hi", an optional "step", "=
// default" and ": label". Localised lines give only a name and a new label for an earlier
// declaration. The code line ends the header.
const char kHeader[] =
    "//qfjs:Soft blur\n"
    "//qfjs(de_de):Weichzeichner\n"
    "//qfjs-param radius integer 1..50 = 5 : Radius in pixels\n"
    "//qfjs-param(de_de) radius : Radius in Pixel\n"
    "//qfjs-param amount number 0..2 step 0.1 = 1 : Amount\n"
    "//qfjs-param mode choice soft|hard = soft : Edges\n"
    "//qfjs-param(de_de) mode : Kanten\n"
    "//qfjs-param tint color = #ff8800 : Tint\n"
    "//qfjs-param keepAlpha bool = true : Keep transparency\n"
    "//qfjs-param note text = : Note\n"
    "SetVersion(8);\n";

// Expected JSON for kHeader, with the two localisable labels filled in. Fields follow declaration
// order. An integer reports Step 1 although none is written, a choice lists Choices, a color
// default stays text, and the bool default is JSON true.
std::string Declarations(const std::string& radiusLabel, const std::string& modeLabel) {
    return R"([{"Name":"radius","Type":"integer","Min":1,"Max":50,"Step":1,"Default":5,"Label":")" + radiusLabel +
           R"("},{"Name":"amount","Type":"number","Min":0,"Max":2,"Step":0.1,"Default":1,"Label":"Amount"},)"
           R"({"Name":"mode","Type":"choice","Choices":["soft","hard"],"Default":"soft","Label":")" +
           modeLabel +
           R"("},{"Name":"tint","Type":"color","Default":"#ff8800","Label":"Tint"},)"
           R"({"Name":"keepAlpha","Type":"bool","Default":true,"Label":"Keep transparency"},)"
           R"({"Name":"note","Type":"text","Default":"","Label":"Note"}])";
}

TEST(ScriptParameters, EveryTypeWithLabelsInTheUsersLanguage) {
    TempDir dir;
    const std::string file = dir.Write("blur.js", kHeader);
    // Clearing LC_ALL and LC_MESSAGES lets LANG alone pick which labels are used.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    {
        ScopedEnv lang("LANG", "en_US.UTF-8");
        EXPECT_EQ(TakeText(QFJS_GetScriptParameters(file.c_str())), Declarations("Radius in pixels", "Edges"));
    }
    {
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        // The German lines replace only the labels of radius and mode; amount, tint, keepAlpha and
        // note keep their default labels.
        EXPECT_EQ(TakeText(QFJS_GetScriptParameters(file.c_str())), Declarations("Radius in Pixel", "Kanten"));
        // The description reader keeps ignoring the parameter lines.
        EXPECT_EQ(TakeText(QFJS_GetScriptDescription(file.c_str())), "Weichzeichner");
    }
}

TEST(ScriptParameters, UnreadableFilesAndScriptsWithoutDeclarations) {
    TempDir dir;
    // A missing file and a null path give null.
    EXPECT_EQ(TakeText(QFJS_GetScriptParameters(dir.File("missing.js").c_str())), std::nullopt);
    EXPECT_EQ(TakeText(QFJS_GetScriptParameters(nullptr)), std::nullopt);
    const std::string plain = dir.Write("plain.js", "//qfjs:Only a description\nPrint(1);\n");
    // A readable file without declarations gives "[]" rather than null.
    EXPECT_EQ(TakeText(QFJS_GetScriptParameters(plain.c_str())), "[]");
}

struct HeaderCase {
    const char* name;
    const char* header;
    const char* json;
};

// Malformed declarations are skipped as any unknown header line is; the
// header's own rules (contiguous lines at the start) hold for them too.
const HeaderCase kHeaders[] = {
    {"UnknownType", "//qfjs-param a float = 1 : A\n", "[]"},
    {"NoEquals", "//qfjs-param a integer 5 : A\n", "[]"},
    {"BadName", "//qfjs-param 1a integer = 1 : A\n//qfjs-param a-b integer = 1 : A\n", "[]"},
    {"NoBlankAfterMarker", "//qfjs-paramx integer = 1 : A\n", "[]"},
    {"RangeUpsideDown", "//qfjs-param a integer 9..1 = 5 : A\n", "[]"},
    {"UnreadableDefault", "//qfjs-param a integer = many : A\n//qfjs-param b color = red : B\n", "[]"},
    {"EmptyChoice", "//qfjs-param a choice x||y = x : A\n", "[]"},
    {"DefaultNotAChoice", "//qfjs-param a choice x|y = z : A\n", "[]"},
    {"StepMustBePositive", "//qfjs-param a number 0..1 step 0 = 0 : A\n", "[]"},
    {"AfterTheHeader", "//qfjs:x\n\n//qfjs-param a integer = 1 : A\n", "[]"},
    {"RepeatedNameKeepsTheFirst", "//qfjs-param a integer = 1 : First\n//qfjs-param a text = x : Second\n",
     R"([{"Name":"a","Type":"integer","Step":1,"Default":1,"Label":"First"}])"},
    {"DefaultClampedIntoRange", "//qfjs-param a integer 1..10 = 99 : A\n",
     R"([{"Name":"a","Type":"integer","Min":1,"Max":10,"Step":1,"Default":10,"Label":"A"}])"},
    {"NumberWithoutRangeOrLabel", "  //qfjs-param a number = -0.5\n",
     R"([{"Name":"a","Type":"number","Default":-0.5,"Label":""}])"},
    {"ColorForms", "//qfjs-param a color = #abc : A\n//qfjs-param b color = 1,2,3,4 : B\n",
     R"([{"Name":"a","Type":"color","Default":"#aabbcc","Label":"A"},)"
     R"({"Name":"b","Type":"color","Default":"#01020304","Label":"B"}])"},
    {"LocalisedLineForAnUnknownName", "//qfjs-param(en_us) zz : Nothing\n//qfjs-param a bool = no : A\n",
     R"([{"Name":"a","Type":"bool","Default":false,"Label":"A"}])"},
    {"TextDefaultKeepsInnerBlanks", "//qfjs-param a text =  two words  : A\n",
     R"([{"Name":"a","Type":"text","Default":"two words","Label":"A"}])"},
};

class ParameterHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(ParameterHeaders, Declarations) {
    TempDir dir;
    const std::string file = dir.Write("s.js", GetParam().header);
    // LC_ALL is fixed to English so the default labels are expected whatever the machine's locale
    // is.
    ScopedEnv all("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(TakeText(QFJS_GetScriptParameters(file.c_str())), GetParam().json);
}

// Instances are named after each case's name field.
INSTANTIATE_TEST_SUITE_P(Headers, ParameterHeaders, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HeaderCase>& c) { return c.param.name; });

// Params as the script sees it for the UserParam texts a host passes.
std::string ParamsFor(const picojson::array& parameters) {
    // The Recorder collects what the script prints, and a fresh context and request are used for
    // every call.
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    // Entries are matched by position to kHeader's declarations (radius, amount, mode, tint,
    // keepAlpha, note); a shorter array leaves the rest at their defaults.
    request.Set("Parameters", picojson::value(parameters));
    Outcome outcome = context.Run(std::string(kHeader) + "Print(JSON.stringify(Params));", request);
    EXPECT_EQ(outcome.scriptResult(), 0) << outcome.errorMessage();
    // Only the first printed line is returned; with nothing printed the result is empty, so a
    // failing script shows up as a mismatch.
    return recorder.messages.empty() ? std::string() : recorder.messages.front();
}

TEST(Params, DefaultsForEmptyEntries) {
    // With no entries every default applies. The color "#ff8800" becomes R 255, G 136, B 0, since
    // ff = 255, 88 = 136 and 00 = 0, and A is 255 when no alpha is written.
    EXPECT_EQ(ParamsFor({}), R"({"radius":5,"amount":1,"mode":"soft","tint":{"R":255,"G":136,"B":0,"A":255},)"
                             R"("keepAlpha":true,"note":""})");
}

TEST(Params, TypedValuesClampedIntoTheirRange) {
    using picojson::value;
    // "#10203040" gives R 16, G 32, B 48 and A 64, from hex 10, 20, 30 and 40. Step 0.1 lets "1.5"
    // stand as written, and "false" and "hi" pass as they are.
    EXPECT_EQ(ParamsFor({value("12"), value("1.5"), value("hard"), value("#10203040"), value("false"), value("hi")}),
              R"({"radius":12,"amount":1.5,"mode":"hard","tint":{"R":16,"G":32,"B":48,"A":64},)"
              R"("keepAlpha":false,"note":"hi"})");
    // Numbers a host passes as JSON numbers arrive as "99.000000".
    EXPECT_EQ(ParamsFor({value(99.0), value("-3"), value(" soft "), value("0,0,255"), value(0.0), value(" x ")}),
              R"({"radius":50,"amount":0,"mode":"soft","tint":{"R":0,"G":0,"B":255,"A":255},)"
              R"("keepAlpha":false,"note":" x "})");
}

TEST(Params, UnreadableValuesGiveTheDefault) {
    using picojson::value;
    // None of these reads as its type: "medium" is not a choice and "#12" is no color form, so
    // each gets its default. The missing sixth entry leaves note at "".
    EXPECT_EQ(ParamsFor({value("ten"), value("NaN"), value("medium"), value("#12"), value("perhaps")}),
              R"({"radius":5,"amount":1,"mode":"soft","tint":{"R":255,"G":136,"B":0,"A":255},)"
              R"("keepAlpha":true,"note":""})");
    // "7.6" rounds to 8 for the integer. "1e400" lies beyond the range of a double, so amount
    // keeps its default 1; only the prefix through "amount":1 is compared.
    EXPECT_EQ(ParamsFor({value("7.6"), value("1e400")}).substr(0, 24), R"({"radius":8,"amount":1,")");
}

TEST(Params, IsEmptyWithoutDeclarationsAndNamesAreOwnProperties) {
    Recorder recorder;
    // Print writes its arguments with no separator, so "{}true" means an empty object whose
    // prototype is Object.prototype.
    Outcome outcome = qfjs_test::RunScript(
        "Print(JSON.stringify(Params), Object.getPrototypeOf(Params) === Object.prototype)", &recorder);
    EXPECT_EQ(outcome.scriptResult(), 0);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"{}true"}));
    // A parameter named __proto__ is a property, not the prototype.
    recorder.messages.clear();
    // A parameter declared as __proto__ must become an own property with value 3 while the
    // prototype stays Object.prototype.
    outcome = qfjs_test::RunScript(
        "//qfjs-param __proto__ integer = 3 : P\nPrint(Params.__proto__, Object.getPrototypeOf(Params) === Object.prototype)",
        &recorder);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"3true"}));
}

}  // namespace
