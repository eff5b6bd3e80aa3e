// The execution request: which keys are required, how they are read, the
// statuses a failing request returns, pointer strings, and the JSON texts the
// call hands back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/test_factory.h"
#include "tests/support/script_harness.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;

// Marks the result pointer so a test sees whether the call wrote it.
char kUntouched[] = "untouched";

// Returns a reference into the request's own JSON, so edits change the request. The key must
// already hold an object, as SelColor does in every Request here and Selection does after
// FullRequest. Otherwise operator[] inserts a null that get<picojson::object>() cannot read as an
// object.
picojson::object& Member(Request& request, const char* key) {
    return request.object()[key].get<picojson::object>();
}

// picojson stores every number as a double; this wrapper only keeps the case table short.
picojson::value Number(double value) {
    return picojson::value(value);
}

// A request with every required key and a selection, so that each row can
// break exactly one thing.
Request FullRequest(Recorder* recorder) {
    // Adding Selection with all four members lets each Selection row fail on exactly one missing
    // or mistyped member.
    Request request(recorder);
    picojson::object selection;
    selection["Left"] = Number(1);
    selection["Top"] = Number(2);
    selection["Width"] = Number(3);
    selection["Height"] = Number(4);
    request.Set("Selection", picojson::value(selection));
    return request;
}

// name becomes the test's name suffix, breakIt changes one thing in a full request, and status is
// what QFJS_FilterExecute must return.
struct StatusCase {
    const char* name;
    std::function<void(Request&)> breakIt;
    int status;
};

class RequestStatus : public ::testing::TestWithParam<StatusCase> {};

// Calls QFJS_FilterExecute directly to see the raw result pointer. It must still hold kUntouched,
// meaning nothing was written, and the empty recorder shows that Print('ran') never ran.
TEST_P(RequestStatus, FailsBeforeTheScriptRunsAndLeavesTheResultUntouched) {
    Recorder recorder;
    Request request = FullRequest(&recorder);
    GetParam().breakIt(request);
    ScriptContext context;
    char* result = kUntouched;
    const int status = QFJS_FilterExecute(context.handle(), "Print('ran')", request.Text().c_str(), &result);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(result, kUntouched);
    EXPECT_TRUE(recorder.messages.empty());
}

// These lambdas capture the key and text pointers, not copies of the strings. Every caller here
// passes string literals, which live for the whole program.
auto Remove(const char* key) {
    return [key](Request& r) { r.Remove(key); };
}
auto SetText(const char* key, const char* text) {
    return [key, text](Request& r) { r.Set(key, picojson::value(text)); };
}
auto SetNumber(const char* key, double value) {
    return [key, value](Request& r) { r.Set(key, Number(value)); };
}
auto RemoveMember(const char* key, const char* member) {
    return [key, member](Request& r) { Member(r, key).erase(member); };
}
auto SetMemberText(const char* key, const char* member, const char* text) {
    return [key, member, text](Request& r) { Member(r, key)[member] = picojson::value(text); };
}

// A missing key and a key of the wrong type share a status, and a pointer text that does not parse
// gets the next one. For example, HostData gives 51 when missing or a number, and 52 for "abc".
// SourcePicture must be an object, so text and an array both give 101. Each SelColor member has
// its own status, from 112 for R to 116 for I, and null counts as missing.
const StatusCase kStatusCases[] = {
    {"FileNameMissing", Remove("FileName"), 50},
    {"FileNameNumber", SetNumber("FileName", 1), 50},
    {"HostDataMissing", Remove("HostData"), 51},
    {"HostDataNumber", SetNumber("HostData", 4096), 51},
    {"HostDataUnparsable", SetText("HostData", "abc"), 52},
    {"SourcePictureMissing", Remove("SourcePicture"), 101},
    {"SourcePictureText", SetText("SourcePicture", "{}"), 101},
    {"SourcePictureArray", [](Request& r) { r.Set("SourcePicture", picojson::value(picojson::array{})); }, 101},
    {"SourcePicturePtrMissing", Remove("SourcePicturePtr"), 103},
    {"SourcePicturePtrUnparsable", SetText("SourcePicturePtr", "x1"), 104},
    {"TargetPicturePtrMissing", Remove("TargetPicturePtr"), 105},
    {"TargetPicturePtrEmpty", SetText("TargetPicturePtr", ""), 106},
    {"SelColorMissing", Remove("SelColor"), 111},
    {"SelColorNumber", SetNumber("SelColor", 0), 111},
    {"SelColorRMissing", RemoveMember("SelColor", "R"), 112},
    {"SelColorRText", SetMemberText("SelColor", "R", "1"), 112},
    {"SelColorGMissing", RemoveMember("SelColor", "G"), 113},
    {"SelColorBMissing", RemoveMember("SelColor", "B"), 114},
    {"SelColorAMissing", RemoveMember("SelColor", "A"), 115},
    {"SelColorIMissing", RemoveMember("SelColor", "I"), 116},
    {"SelColorINull", [](Request& r) { Member(r, "SelColor")["I"] = picojson::value(); }, 116},
    {"SelectionLeftMissing", RemoveMember("Selection", "Left"), 122},
    {"SelectionTopMissing", RemoveMember("Selection", "Top"), 123},
    {"SelectionWidthMissing", RemoveMember("Selection", "Width"), 124},
    {"SelectionHeightMissing", RemoveMember("Selection", "Height"), 125},
    {"SelectionHeightText", SetMemberText("Selection", "Height", "7"), 125},
    {"Parameters257",
     [](Request& r) { r.Set("Parameters", picojson::value(picojson::array(257, picojson::value("p")))); }, 132},
    {"ProgressProcMissing", Remove("ProgressProc"), 141},
    {"ProgressProcUnparsable", SetText("ProgressProc", "proc"), 142},
    {"ShowMessageMissing", Remove("ShowMessage"), 143},
    {"ShowMessageUnparsable", SetText("ShowMessage", "-1"), 144},
    {"SetStatusMissing", Remove("SetStatus"), 145},
    {"SetStatusUnparsable", SetText("SetStatus", " "), 146},
    {"GetV7BitmapMissing", Remove("GetV7Bitmap"), 147},
    {"GetV7BitmapUnparsable", SetText("GetV7Bitmap", "nil"), 148},
    {"GetV7LayerDataMissing", Remove("GetV7LayerData"), 149},
    {"GetV7LayerDataUnparsable", SetText("GetV7LayerData", "#1"), 150},
    {"DocumentMissing", Remove("Document"), 161},
    {"DocumentUnparsable", SetText("Document", "doc"), 162},
    // Keys are read in a fixed order: the first failing key decides.
    {"FirstFailureWins",
     [](Request& r) {
         // Document (161), HostData (52) and SelColor.I (116) all fail here. 52 wins, so HostData
         // is read before the other two.
         r.Remove("Document");
         r.Set("HostData", picojson::value("bad"));
         Member(r, "SelColor").erase("I");
     },
     52},
    {"SelColorBeforeSelection",
     [](Request& r) {
         // SelColor.A (115) wins over Selection.Left (122), so SelColor is checked before
         // Selection.
         Member(r, "Selection").erase("Left");
         Member(r, "SelColor").erase("A");
     },
     115},
};

// Naming each instance after its case shows the broken key in the report, e.g.
// Keys/RequestStatus.FileNameMissing, instead of an index.
INSTANTIATE_TEST_SUITE_P(Keys, RequestStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Handle 0, a null script, a null request and a null result pointer each give 1. The result is
// checked after the first three calls; the fourth has no result pointer to write.
TEST(ExecutionRequest, NullArgumentsReturnOne) {
    Recorder recorder;
    ScriptContext context;
    const std::string request = Request(&recorder).Text();
    char* result = kUntouched;
    EXPECT_EQ(QFJS_FilterExecute(0, "", request.c_str(), &result), 1);
    EXPECT_EQ(QFJS_FilterExecute(context.handle(), nullptr, request.c_str(), &result), 1);
    EXPECT_EQ(QFJS_FilterExecute(context.handle(), "", nullptr, &result), 1);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(QFJS_FilterExecute(context.handle(), "", request.c_str(), nullptr), 1);
}

// The cases are an unclosed object, empty text, a missing value, trailing text, and two objects in
// a row.
TEST(ExecutionRequest, InvalidJsonReturnsTwoWithTheParserMessage) {
    Recorder recorder;
    ScriptContext context;
    const std::string valid = Request(&recorder).Text();
    for (const std::string& text :
         {std::string("{"), std::string(""), std::string("{\"FileName\":}"), valid + " x", valid + valid}) {
        SCOPED_TRACE(text);
        Outcome outcome = context.Run("Print('ran')", text);
        EXPECT_EQ(outcome.status, 2);
        // ASSERT rather than EXPECT, because the lines after it read the object's members.
        ASSERT_TRUE(outcome.json.is<picojson::object>());
        const picojson::object& object = outcome.json.get<picojson::object>();
        ASSERT_EQ(object.size(), 1u);
        ASSERT_TRUE(outcome.json.get("message").is<std::string>());
        EXPECT_FALSE(outcome.json.get("message").get<std::string>().empty());
    }
    // No case got as far as running its script.
    EXPECT_TRUE(recorder.messages.empty());
    // White space around the object is not trailing text.
    EXPECT_EQ(context.Run("", " \n" + valid + "\n\t ").status, 0);
}

// Nesting is bounded (100 levels of arrays and objects together): a request
// nested 100,000 levels deep is refused with status 2 and a message instead of
// overflowing the stack, and the context goes on.
TEST(ExecutionRequest, DeepNestingReturnsTwo) {
    Recorder recorder;
    ScriptContext context;
    const std::string valid = Request(&recorder).Text();
    // nested wraps "1" in levels copies of open and close; for example, nested("[", "]", 2) is
    // "[[1]]".
    auto nested = [](const std::string& open, const std::string& close, int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += "1";
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    const std::string tooDeep = "The request nests arrays and objects more than 100 levels deep";
    // The third case alternates arrays and objects, so 50,000 pairs make 100,000 levels. The
    // spliced cases drop valid's closing brace and insert "Extra"; 100 nested objects plus the
    // request make 101 levels, which is refused.
    struct Case {
        std::string text;
        int status;
    } const cases[] = {
        {nested("{\"a\":", "}", 100000), 2},
        {nested("[", "]", 100000), 2},
        {nested("[{\"a\":", "}]", 50000), 2},
        {valid.substr(0, valid.size() - 1) + ",\"Extra\":" + nested("{\"a\":", "}", 100) + "}", 2},
        // The request itself is one level; 99 more fit.
        {valid.substr(0, valid.size() - 1) + ",\"Extra\":" + nested("{\"a\":", "}", 99) + "}", 0},
        {valid.substr(0, valid.size() - 1) + ",\"Extra\":" + nested("[", "]", 99) + "}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Outcome outcome = context.Run("Print('ran')", c.text);
        // ASSERT stops the loop at the first wrong status. Only the two accepted texts run the
        // script, which accounts for exactly two "ran" entries.
        ASSERT_EQ(outcome.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(outcome.text, R"({"message":")" + tooDeep + R"("})");
        }
    }
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"ran", "ran"}));
}

TEST(ExecutionRequest, JsonThatIsNotAnObjectReturnsTwo) {
    ScriptContext context;
    // An array, a number, a string and null all parse as JSON but are refused with one fixed
    // message.
    for (const char* text : {"[]", "42", "\"FileName\"", "null"}) {
        SCOPED_TRACE(text);
        Outcome outcome = context.Run("", text);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.text, R"({"message":"The request is not a JSON object"})");
    }
}

TEST(ExecutionRequest, OptionalKeysOfTheWrongTypeCountAsAbsent) {
    Recorder recorder;
    Request request(&recorder);
    // Set returns the request, so the wrong-typed keys chain. All five are ignored and the run
    // succeeds; UserParam[0] === '' shows that the text "a,b" did not fill any entry.
    request.Set("V7Layers", picojson::value(picojson::object{}))
        .Set("Selection", Number(5))
        .Set("Parameters", picojson::value("a,b"))
        .Set("ScriptFile", Number(1))
        .Set("V7ActiveLayerIndex", picojson::value("2"));
    ScriptContext context;
    Outcome outcome = context.Run("Print(UserParam[0] === '')", request);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"true"});
}

// ---------------------------------------------------------------------------
// Pointer strings, seen through "HostData": the callbacks receive the parsed
// value as their first argument.

struct HostDataProbe {
    // Records the hostData argument of every ShowMessage call. The test clears it before each run
    // and expects Print('x') to cause exactly one call.
    static inline std::vector<std::uintptr_t> seen;
    static void ShowMessage(const void* hostData, const char*) {
        seen.push_back(reinterpret_cast<std::uintptr_t>(hostData));
    }
};

struct PointerCase {
    const char* text;
    int status;            // of QFJS_FilterExecute
    std::uintptr_t value;  // hostData received, when the status is 0
};

class PointerString : public ::testing::TestWithParam<PointerCase> {};

// ShowMessage is set to the probe, so the parsed HostData value comes back as the callback's first
// argument. A failing text must stop the run before any call is made.
TEST_P(PointerString, ParsesLeadingUnsignedDecimal) {
    Recorder recorder;
    Request request(&recorder);
    request.Set("HostData", picojson::value(GetParam().text));
    request.SetPointer("ShowMessage", reinterpret_cast<const void*>(&HostDataProbe::ShowMessage));
    HostDataProbe::seen.clear();
    ScriptContext context;
    Outcome outcome = context.Run("Print('x')", request);
    ASSERT_EQ(outcome.status, GetParam().status);
    if (GetParam().status == 0) {
        EXPECT_EQ(HostDataProbe::seen, std::vector<std::uintptr_t>{GetParam().value});
    } else {
        EXPECT_TRUE(HostDataProbe::seen.empty());
    }
}

// Leading spaces, tabs and newlines are skipped, then digits are read up to the first non-digit.
// So "4096abc" gives 4096, "12 34" gives 12 and "0x10" gives 0. A leading zero does not switch
// away from decimal ("007" is 7), and a plus sign is allowed. 18446744073709551615 is 2^64 - 1,
// and one more overflows. Overflow fails with HostData's status 52, as do texts with no digit
// after the white space and texts with a minus sign.
const PointerCase kPointerCases[] = {
    {"0", 0, 0},
    {"4096", 0, 4096},
    {"  4096", 0, 4096},
    {"\t\n 17", 0, 17},
    {"4096abc", 0, 4096},
    {"12 34", 0, 12},
    {"0x10", 0, 0},
    {"007", 0, 7},
    {"+7", 0, 7},
    {"18446744073709551615", 0, UINTPTR_MAX},
    {"", 52, 0},
    {"   ", 52, 0},
    {"abc", 52, 0},
    {"-5", 52, 0},
    {"x12", 52, 0},
    // Beyond the range of a pointer: not a pointer at all.
    {"18446744073709551616", 52, 0},
};

// Without a name generator the cases are named by their index.
INSTANTIATE_TEST_SUITE_P(Texts, PointerString, ::testing::ValuesIn(kPointerCases));

// ---------------------------------------------------------------------------
// "Parameters"

TEST(ExecutionRequest, ParametersFillUserParamByPosition) {
    // Print joins its arguments with no separator. The first run prints "a|2.000000|" because true
    // is neither text nor number, so entry 2 stays empty. The script's UserParam[3] = 'kept'
    // survives in the context into the second run.
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    request.Set("Parameters", picojson::value(picojson::array{picojson::value("a"), Number(2), picojson::value(true)}));
    Outcome first =
        context.Run("UserParam[3] = 'kept'; Print(UserParam[0], '|', UserParam[1], '|', UserParam[2])", request);
    ASSERT_EQ(first.status, 0);

    // A shorter list replaces only its own entries; other entries, and entries
    // whose element is neither text nor number, keep their previous text.
    request.Set("Parameters", picojson::value(picojson::array{picojson::value(), picojson::value("b")}));
    // Entry 0 keeps "a" because its element is null, entry 1 becomes "b", entry 2 stays empty and
    // entry 3 keeps "kept", giving "a|b||kept".
    Outcome second =
        context.Run("Print(UserParam[0], '|', UserParam[1], '|', UserParam[2], '|', UserParam[3])", request);
    ASSERT_EQ(second.status, 0);
    // Without the key every entry stays.
    request.Remove("Parameters");
    Outcome third = context.Run("Print(UserParam[1])", request);
    ASSERT_EQ(third.status, 0);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"a|2.000000|", "a|b||kept", "b"}));
}

// Numbers are written in fixed notation with six decimals. 1/3 becomes 0.333333, 1e20 is spelled
// out in full, and -2.5e-7 rounds to -0.000000 yet keeps its sign.
TEST(ExecutionRequest, NumericParametersHaveSixDecimals) {
    Recorder recorder;
    Request request(&recorder);
    request.Set("Parameters", picojson::value(picojson::array{Number(3), Number(-0.5), Number(1.0 / 3.0),
                                                              Number(1234.5678), Number(1e20), Number(-2.5e-7)}));
    ScriptContext context;
    ASSERT_EQ(context.Run("for (var i = 0; i < 6; i++) Print(UserParam[i])", request).status, 0);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"3.000000", "-0.500000", "0.333333", "1234.567800",
                                                           "100000000000000000000.000000", "-0.000000"}));
}

TEST(ExecutionRequest, NumbersBeyondTheRangeOfADoubleAreAccepted) {
    Recorder recorder;
    Request request(&recorder);
    request.Set("Parameters", picojson::value(picojson::array{Number(123.25), Number(-123.25)}));
    Member(request, "SelColor")["I"] = Number(123.25);
    std::string text = request.Text();
    // picojson cannot write such numbers; put them into the text directly.
    for (std::size_t at = text.find("123.25"); at != std::string::npos; at = text.find("123.25")) {
        text.replace(at, 6, "1e999");
    }
    ASSERT_EQ(text.find("123.25"), std::string::npos);
    ScriptContext context;
    // The printed line joins the length 316, the first six digits, the negative value's last eight
    // characters "8.000000", and its leading "-".
    Outcome outcome = context.Run(
        "Print(UserParam[0].length, UserParam[0].slice(0, 6), UserParam[1].slice(-8), UserParam[1][0])", text);
    ASSERT_EQ(outcome.status, 0);
    // The largest double with six decimals: 309 digits (179769...368), a point
    // and six zeros; the second parameter is its negative.
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"316"
                                                          "179769"
                                                          "8.000000"
                                                          "-"});
}

TEST(ExecutionRequest, ParametersAcceptExactly256Entries) {
    Recorder recorder;
    ScriptContext context;
    Request request(&recorder);
    picojson::array params;
    for (int i = 0; i < 256; ++i) params.emplace_back("p" + std::to_string(i));
    request.Set("Parameters", picojson::value(params));
    // Print(UserParam[0], UserParam[255]) prints "p0p255", so index 255 is the last one filled.
    ASSERT_EQ(context.Run("Print(UserParam[0], UserParam[255])", request).status, 0);

    // 257 entries are refused and change nothing.
    params.emplace_back("extra");
    // Changing entry 0 while adding a 257th entry checks that a refused list is not applied even
    // in part: the next run still prints "p0".
    params[0] = picojson::value("changed");
    request.Set("Parameters", picojson::value(params));
    EXPECT_EQ(context.Run("", request).status, 132);
    request.Remove("Parameters");
    ASSERT_EQ(context.Run("Print(UserParam[0])", request).status, 0);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"p0p255", "p0"}));
}

TEST(ExecutionRequest, KeysReadBeforeAFailureAreStored) {
    Recorder recorder;
    ScriptContext context;
    Request failing(&recorder);
    failing.Set("Parameters", picojson::value(picojson::array{picojson::value("from the failed request")}));
    failing.Remove("ProgressProc");
    // Parameters is already stored when ProgressProc is found missing (141). The next request's
    // keys leave entry 0 alone, so the next run prints the failed request's text.
    ASSERT_EQ(context.Run("", failing).status, 141);

    Request next(&recorder);
    ASSERT_EQ(context.Run("Print(UserParam[0])", next).status, 0);
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"from the failed request"});
}

// ---------------------------------------------------------------------------
// Result JSON, byte for byte.

TEST(ResultJson, Version7RunListsItsResultLayers) {
    Recorder recorder;
    ScriptContext context;
    // A successful version 7 run adds V7ResultLayers after the two common keys.
    EXPECT_EQ(context.Run("SetVersion(7)", Request(&recorder)).text,
              R"({"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]})");
}

TEST(ResultJson, Version8RunReportsTheResultPicture) {
    qfjs_test::HandleFactory factory;
    Recorder recorder;
    Request request(&recorder);
    request.Set("SourcePicturePtr", picojson::value("8192")).Set("TargetPicturePtr", picojson::value("4096"));
    {
        ScriptContext context(&factory);
        // With no assignment, the result picture is the target, "4096". Assigning SourcePicture
        // reports its "8192".
        EXPECT_EQ(context.Run("SetVersion(8)", request).text,
                  R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"4096"})");
        EXPECT_EQ(context.Run("ResultPicture = SourcePicture", request).text,
                  R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"8192"})");
        // Anything but a picture is no result picture: the host gets "0", never
        // a picture of an earlier execution.
        EXPECT_EQ(context.Run("ResultPicture = {}", request).text,
                  R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})");
        EXPECT_EQ(context.Run("ResultPicture = 4096", request).text,
                  R"({"ErrorMessage":"","ScriptResult":0,"V8ResultPicture":"0"})");
    }
    // Checked after the inner scope has destroyed the context, at which point the factory has
    // counted one release.
    EXPECT_EQ(factory.releases, 1);
}

TEST(ResultJson, FailedRunHasOnlyStatusAndMessage) {
    Recorder recorder;
    ScriptContext context;
    // A failed run carries only ErrorMessage and ScriptResult, without its version's result key.
    // Version 7 reports -1 and an empty message for a negative Result.
    EXPECT_EQ(context.Run("SetVersion(8); Result = 5", Request(&recorder)).text,
              R"({"ErrorMessage":"Script result code 5","ScriptResult":1105})");
    EXPECT_EQ(context.Run("SetVersion(7); Result = -2", Request(&recorder)).text,
              R"({"ErrorMessage":"","ScriptResult":-1})");
}

TEST(ResultJson, MessageIsEscapedJsonText) {
    Recorder recorder;
    ScriptContext context;
    Outcome outcome = context.Run("Result = 1; ErrorMessage = 'q\"\\\\\\t\\u00e9\\u4e2d'", Request(&recorder));
    EXPECT_EQ(outcome.text,
              "{\"ErrorMessage\":\"Script result code 1\\nq\\\"\\\\\\t\xC3\xA9\xE4\xB8\xAD\","
              "\"ScriptResult\":1104}");
    EXPECT_EQ(outcome.errorMessage(), "Script result code 1\nq\"\\\t\xC3\xA9\xE4\xB8\xAD");
}

}  // namespace
