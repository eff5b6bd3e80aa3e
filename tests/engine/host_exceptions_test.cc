// A host whose code throws: its interface operations and the callbacks of a
// request. The host is built apart from the library; an exception from it
// must neither unwind into the script engine nor end the host, and the
// script sees the failure as it sees the host's null or false answer.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/script_harness.h"

namespace {

using qfjs_test::Outcome;
using qfjs_test::Recorder;
using qfjs_test::Request;
using qfjs_test::ScriptContext;

// Throws either a standard exception or something that is none.
enum class Thrown { kStdException, kInteger };

[[noreturn]] void Throw(Thrown what) {
    if (what == Thrown::kStdException) throw std::runtime_error("host failure");
    throw 42;
}

class ThrowingDocument final : public IQFDocument {
public:
    explicit ThrowingDocument(Thrown what) : what_(what) {}
    void ReservedObject0() override {}
    bool Equals(IQFObject*) override { Throw(what_); }
    std::string Jsonize() override { Throw(what_); }
    std::string GetFilePath() override { Throw(what_); }
    void ReservedDocument0() override {}
    void ReservedDocument1() override {}
    bool IsSelected(int, int) override { Throw(what_); }
    void GetCurrentColor(double&, double&, double&, double&, int&) override { Throw(what_); }

private:
    Thrown what_;
};

// Every operation throws but GetDocument, which hands out the throwing
// document.
class ThrowingFactory final : public IQFJSFactory {
public:
    explicit ThrowingFactory(Thrown what) : what_(what), document_(what) {}
    int releases = 0;
    void Release() override {
        ++releases;
        Throw(what_);
    }
    IQFBitmap* CreateBitmap(int, int, int, int) override { Throw(what_); }
    void ReservedFactory0() override {}
    IQFLayer* CreateLayer() override { Throw(what_); }
    IQFDocument* GetDocument(const void*) override { return &document_; }
    IQFPicture* CreatePicture(IQFBitmap*) override { Throw(what_); }
    IQFPicture* GetPicture(const void*) override { Throw(what_); }
    IQFPicture* LoadPicture(const char*, const char*) override { Throw(what_); }
    bool SavePicture(IQFPicture*, const char*, const char*) override { Throw(what_); }

private:
    Thrown what_;
    ThrowingDocument document_;
};

// Request callbacks that throw (host data: a Thrown).
struct ThrowingCallbacks {
    static bool Progress(const void* hostData, int, int) { Throw(*static_cast<const Thrown*>(hostData)); }
    static void Message(const void* hostData, const char*) { Throw(*static_cast<const Thrown*>(hostData)); }
    static bool Bitmap(const void* hostData, const void*, void**, void**) {
        Throw(*static_cast<const Thrown*>(hostData));
    }
};

// Every member on the host's code answers as for a refusal and the script
// goes on; its findings come back as the run's error message.
const char kScript[] = R"(
SetVersion(8);
Print('message');
SetStatus('status');
var seen = [SetProgress(1, 2), Document.FilePath, Document.IsSelected(1, 1), Document.Jsonize(),
            Document.Equals(Document), Document.CurrentColor, SourcePicture.Type, ResultPicture.Jsonize(),
            CreateBitmap(4, 4), CreatePicture(), LoadPicture('/x.png'), Image.GetInLayer(0)];
ErrorMessage = seen.map(function (v) { return v === null ? 'null' : String(v); }).join();
Result = 1;
)";

TEST(HostExceptions, AreTheHostsFailureAnswersAndTheRunGoesOn) {
    for (const Thrown what : {Thrown::kStdException, Thrown::kInteger}) {
        SCOPED_TRACE(what == Thrown::kStdException ? "std::runtime_error" : "int");
        ThrowingFactory factory(what);
        {
            ScriptContext context(&factory);
            Recorder unused;
            Request request(&unused);
            request.SetPointer("HostData", &what)
                .SetPointer("ProgressProc", reinterpret_cast<const void*>(&ThrowingCallbacks::Progress))
                .SetPointer("ShowMessage", reinterpret_cast<const void*>(&ThrowingCallbacks::Message))
                .SetPointer("SetStatus", reinterpret_cast<const void*>(&ThrowingCallbacks::Message))
                .SetPointer("GetV7Bitmap", reinterpret_cast<const void*>(&ThrowingCallbacks::Bitmap))
                .SetPointer("Document", &factory)
                .Set("SourcePicture",
                     picojson::value(picojson::object{
                         {"Type", picojson::value("SINGLE")},
                         {"Bitmap", picojson::value(picojson::object{{"Handle", picojson::value("1")}})}}));
            const Outcome outcome = context.Run(kScript, request);
            ASSERT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.text,
                      R"({"ErrorMessage":"Script result code 1\nfalse,null,null,null,null,null,null,null,)"
                      R"(null,null,null,null","ScriptResult":1104})");
        }
        // Its release threw too, and the context went all the same.
        EXPECT_EQ(factory.releases, 1);
    }
}

}  // namespace
