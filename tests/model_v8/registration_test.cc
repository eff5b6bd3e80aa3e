// The version 8 environment as a script sees it: the ready-made globals and
// the factory calls behind them, the shape of every class (accessors as own
// properties in table order, methods on the prototype), read-only members,
// the common Equals and Jsonize, wrapper identity and the result picture.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model_v8/v8_fixture.h"

namespace qfjs_v8test {
namespace {

using qfhost::PixelFormat;

// The fixture adds no state of its own until SetUpPictures runs. Tests that skip it run without
// document, source or target handles, which the null-request test relies on.
class RegistrationTest : public V8ModelTest {
protected:
    // A document, a layer picture with one bitmap layer as the source and an
    // animation picture with one frame as the target.
    void SetUpPictures() {
        // This path is checked again after the read-only assignments, so it must match the
        // expected value there.
        document_ = factory_.NewDocument("C:\\pictures\\cat.png");
        source_ = factory_.NewLayerPicture(8, 6);
        // The 8 by 6 size is what the delete test reads back as bmp.Height ("6") and what the
        // assignment test checks as the width.
        bitmap_ = NewBitmap(8, 6, PixelFormat::kRgba32);
        layer_ = factory_.NewBitmapLayer("Background", bitmap_);
        // The source holds exactly one layer. GetLayer(0) in every script and the layer count of 1
        // checked after the assignments both depend on this.
        ASSERT_TRUE(source_->AppendLayer(layer_));
        target_ = factory_.NewAnimationPicture(8, 6);
        // The target needs at least one frame so that ResultPicture.CurrentAniFrame yields an
        // AniFrame wrapper for the shape and delete tests.
        ASSERT_NE(target_->AppendFrame(NewBitmap(8, 6, PixelFormat::kRgba32)), nullptr);
        SetDocument(document_);
        SetSource(source_);
        SetTarget(target_);
    }

    // These stay null until SetUpPictures; tests turn them into expected host-call text through
    // L() and At().
    qfhost::Document* document_ = nullptr;
    qfhost::Picture* source_ = nullptr;
    qfhost::Picture* target_ = nullptr;
    qfhost::Bitmap* bitmap_ = nullptr;
    qfhost::Layer* layer_ = nullptr;
};

// The log is cleared before each of the two runs, so the second run must show all three factory
// calls again rather than values kept from the first execution.
TEST_F(RegistrationTest, EveryExecutionAsksTheFactoryForDocumentSourceAndTargetInOrder) {
    SetUpPictures();
    for (int run = 0; run < 2; ++run) {
        factory_.log().Clear();
        // An empty script still triggers the factory calls, so they happen while the environment
        // is set up, not when a global is first read.
        Run("");
        EXPECT_EQ(factory_.log().Entries(),
                  (Calls{"Factory.GetDocument(" + L(document_) + ")", "Factory.GetPicture(" + L(source_) + ")",
                         "Factory.GetPicture(" + L(target_) + ")"}))
            << "run " << run;
    }
}

// No SetUpPictures here, so the request has no handles and the factory is still asked three times,
// each with null.
TEST_F(RegistrationTest, RequestWithoutHandlesStillAsksTheFactoryWithNull) {
    factory_.log().Clear();
    Run("");
    EXPECT_EQ(factory_.log().Entries(),
              (Calls{"Factory.GetDocument(null)", "Factory.GetPicture(null)", "Factory.GetPicture(null)"}));
}

// Each global prints as its class name in brackets. The descriptor check needs writable,
// enumerable and configurable on each of the five, and writability is what lets scripts assign
// ResultPicture later.
TEST_F(RegistrationTest, GlobalsAreInstancesAndGlobalFunctionsExist) {
    SetUpPictures();
    Run(R"JS(
      probe('Document', () => Document);
      probe('SourcePicture', () => SourcePicture);
      probe('ResultPicture', () => ResultPicture);
      probe('System', () => System);
      probe('Path', () => Path);
      probe('functions', () => ['CreatePicture', 'CreateBitmap', 'CreateBitmapLayer', 'CreateFolderLayer',
          'CreateLayerFromBitmap', 'LoadPicture', 'SavePicture', 'LoadTextFile', 'LoadBinaryFile',
          'SaveTextFile', 'SaveBinaryFile'].map(n => typeof globalThis[n]).join(','));
      probe('enumerable', () => ['System', 'Path', 'Document', 'SourcePicture', 'ResultPicture']
          .map(n => Object.getOwnPropertyDescriptor(globalThis, n))
          .every(d => d && d.writable && d.enumerable && d.configurable));
    )JS");
    EXPECT_EQ(Value("Document"), "[Document]");
    EXPECT_EQ(Value("SourcePicture"), "[Picture]");
    EXPECT_EQ(Value("ResultPicture"), "[Picture]");
    EXPECT_EQ(Value("System"), "[System]");
    EXPECT_EQ(Value("Path"), "[Path]");
    // Eleven entries, one per name in the script's list, in the same order.
    EXPECT_EQ(Value("functions"),
              "\"function,function,function,function,function,function,function,function,function,function,"
              "function\"");
    EXPECT_EQ(Value("enumerable"), "true");
}

// The script uses eval(name), so a missing binding throws inside the probe rather than failing the
// whole script at compile time.
TEST_F(RegistrationTest, ClassNamesAreNotGlobals) {
    Run(R"JS(
      for (const name of ['Picture', 'Bitmap', 'Layer', 'AniFrame', 'ColorObject'])
        probe(name, () => eval(name));
    )JS");
    for (const char* name : {"Picture", "Bitmap", "Layer", "AniFrame", "ColorObject"}) {
        // A probe that throws records "throws " followed by the error's name and message, and the
        // lookup failure reaches no host call.
        EXPECT_EQ(Value(name), std::string("throws ReferenceError: ") + name + " is not defined");
        EXPECT_TRUE(CallsOf(name).empty());
    }
}

// Accessors are own properties of every wrapper, in table order; methods
// live on the prototype, in table order.
TEST_F(RegistrationTest, ClassShapesFollowTheMemberTables) {
    SetUpPictures();
    // Each list is comma-joined in table order; an empty methods string means the class has no
    // prototype methods.
    struct Shape {
        const char* name;
        const char* accessors;
        const char* methods;
    };
    const Shape shapes[] = {
        {"Document", "FilePath,CurrentColor", "IsSelected,Jsonize,Equals"},
        {"Picture",
         "Type,Bitmap,CanvasWidth,CanvasHeight,AniFrameCount,LayerCount,CurrentLayer,CurrentAniFrame,IsLayer,"
         "IsSingle,IsAnimation,MipmapLevel,PixelType",
         "Equals,Jsonize,Duplicate,GetAniFrame,GetLayer,RemoveLayer,AddLayer,InsertLayer,ApplyFilter,"
         "GetParentLayer,GetMipmap,RemoveAniFrame,AddAniFrame,InsertAniFrame"},
        {"AniFrame", "Type,Bitmap,TimeSecNumerator,TimeSecDenominator,TimeFpsNumerator,TimeFpsDenominator,Time", ""},
        {"Layer", "Type,Bitmap,Name,X,Y,Opacity,Hidden,ChildCount,IsFolder,IsBitmap",
         "Equals,Jsonize,GetChild,RemoveChild,InsertChild,AddChild"},
        {"Bitmap", "Width,Height,PixelType,PaletteCount,IsIndexColor,HasAlpha",
         "Equals,Jsonize,Duplicate,GetPixel,GetPaletteEntry,SetPaletteEntry,SetPixel,GetPixelR,GetPixelG,"
         "GetPixelB,GetPixelA,GetPixelI,Overlay,Resize,Clip,GetImageData,PutImageData"},
        {"ColorObject", "R,G,B,A,I", "Equals"},
    };
    // One instance per class; the ColorObject comes from GetPixel and the AniFrame from the
    // target's current frame.
    Run(R"JS(
      const bmp = SourcePicture.GetLayer(0).Bitmap;
      const instances = {
        Document: Document, Picture: SourcePicture, AniFrame: ResultPicture.CurrentAniFrame,
        Layer: SourcePicture.GetLayer(0), Bitmap: bmp, ColorObject: bmp.GetPixel(0, 0),
      };
      for (const name in instances) {
        const o = instances[name];
        probe(name + ' class', () => o);
        probe(name + ' accessors', () => Object.keys(o).join(','));
        probe(name + ' own names', () => Object.getOwnPropertyNames(o).join(','));
        probe(name + ' methods', () => Object.getOwnPropertyNames(Object.getPrototypeOf(o))
            .filter(n => n !== 'constructor').join(','));
      }
    )JS");
    for (const Shape& shape : shapes) {
        const std::string name = shape.name;
        EXPECT_EQ(Value(name + " class"), "[" + name + "]");
        // Keys and own names both equal the accessor list, which shows every own property is
        // enumerable and no method sits on the wrapper itself.
        EXPECT_EQ(Value(name + " accessors"), Js(shape.accessors)) << name;
        EXPECT_EQ(Value(name + " own names"), Js(shape.accessors)) << name;
        // The prototype's constructor is filtered out, so only the table's methods are compared.
        EXPECT_EQ(Value(name + " methods"), Js(shape.methods)) << name;
        // Listing members never asks the host.
        EXPECT_TRUE(CallsOf(name + " accessors").empty()) << name;
    }
}

// Members without a setter never reach the host, in sloppy and strict code.
TEST_F(RegistrationTest, AssigningReadOnlyMembersCallsNoHostOperation) {
    SetUpPictures();
    const std::vector<std::string> assignments = {
        "SourcePicture.LayerCount = 5",
        "SourcePicture.AniFrameCount = 5",
        "SourcePicture.CurrentLayer = null",
        "SourcePicture.IsLayer = false",
        "SourcePicture.MipmapLevel = 3",
        "SourcePicture.PixelType = 'X'",
        "ResultPicture.CurrentAniFrame = 1",
        "Document.FilePath = 'x'",
        "Document.CurrentColor = 1",
        "layer.ChildCount = 4",
        "layer.IsFolder = true",
        "layer.IsBitmap = false",
        "frame.Time = 9",
        "bmp.Width = 5",
        "bmp.Height = 5",
        "bmp.PixelType = 'INDEX8'",
    };
    // The layer, bitmap and frame are bound once so the assignment strings can name them.
    std::string script =
        "const layer = SourcePicture.GetLayer(0), bmp = layer.Bitmap, frame = ResultPicture.CurrentAniFrame;\n";
    for (const std::string& a : assignments) {
        // The sloppy probe returns 1 only if the assignment completes without throwing.
        script += "probe(" + Js(a) + ", () => { " + a + "; return 1; });\n";
        // The strict probe returns 2 if the assignment throws; only its host calls are checked,
        // not its value.
        script += "probe(" + Js("strict " + a) + ", () => { 'use strict'; try { " + a +
                  "; } catch (e) { return 2; } return 1; });\n";
    }
    Run(script);
    for (const std::string& a : assignments) {
        // Value is the JSON of the probe's result, so "1" means the sloppy assignment was silently
        // ignored.
        EXPECT_EQ(Value(a), "1") << a;
        EXPECT_TRUE(CallsOf(a).empty()) << a;
        EXPECT_TRUE(CallsOf("strict " + a).empty()) << a;
    }
    // The host objects themselves are unchanged: still one layer, width 8 and the original path.
    EXPECT_EQ(source_->layers().size(), 1u);
    EXPECT_EQ(bitmap_->width(), 8);
    EXPECT_EQ(document_->file_path(), "C:\\pictures\\cat.png");
}

// No member can be deleted from a wrapper: delete answers false (a
// TypeError in strict code), calls no host operation, and the member still
// reads the host's value.
TEST_F(RegistrationTest, MembersCannotBeDeletedFromWrappers) {
    SetUpPictures();
    // For every own key of each wrapper, System included, delete must answer false and the key
    // must remain.
    Run(R"JS(
      const bmp = SourcePicture.GetLayer(0).Bitmap;
      const instances = [System, Document, SourcePicture, ResultPicture.CurrentAniFrame,
                         SourcePicture.GetLayer(0), bmp, bmp.GetPixel(0, 0)];
      probe('sloppy', () => instances.every(o => Object.keys(o).every(k => !delete o[k] && k in o)));
      probe('strict', () => { 'use strict'; try { delete bmp.Height; return 'deleted'; }
                                            catch (e) { return e.constructor.name; } });
      probe('after', () => bmp.Height);
    )JS");
    EXPECT_EQ(Value("sloppy"), "true");
    EXPECT_TRUE(CallsOf("sloppy").empty());
    EXPECT_EQ(Value("strict"), Js("TypeError"));
    // "6" is the bitmap height set up in SetUpPictures, read from the host after the delete.
    EXPECT_EQ(Value("after"), "6");
}

// Two reads never give the same wrapper object, yet Equals still matches, because it compares host
// objects.
TEST_F(RegistrationTest, EveryAccessMakesANewWrapper) {
    SetUpPictures();
    Run(R"JS(
      probe('layer identity', () => SourcePicture.GetLayer(0) === SourcePicture.GetLayer(0));
      probe('layer equals', () => SourcePicture.GetLayer(0).Equals(SourcePicture.GetLayer(0)));
      probe('bitmap identity', () => SourcePicture.Bitmap === SourcePicture.Bitmap);
      probe('document colour identity', () => Document.CurrentColor === Document.CurrentColor);
    )JS");
    EXPECT_EQ(Value("layer identity"), "false");
    EXPECT_EQ(Value("layer equals"), "true");
    // The exact calls: two GetLayer(0) calls and then one Equals on the layer, whose argument is
    // that same layer host object.
    EXPECT_EQ(CallsOf("layer equals"),
              (Calls{At(source_, "GetLayer(0)"), At(source_, "GetLayer(0)"), At(layer_, "Equals(" + L(layer_) + ")")}));
    EXPECT_EQ(Value("bitmap identity"), "false");
    EXPECT_EQ(Value("document colour identity"), "false");
}

// Equals of Document, Picture, Layer and Bitmap: false without an argument
// or for another class (no host call), a TypeError for null and undefined,
// otherwise the host's answer for the argument's host object.
TEST_F(RegistrationTest, EqualsOfEveryWrapperClass) {
    // The "named like it" case builds a plain function with the class's name, showing the class
    // check does not go by constructor name.
    SetUpPictures();
    Run(R"JS(
      const layer = SourcePicture.GetLayer(0), bmp = layer.Bitmap;
      const same = {
        Document: [Document, Document], Picture: [SourcePicture, SourcePicture],
        Layer: [layer, SourcePicture.GetLayer(0)], Bitmap: [bmp, SourcePicture.GetLayer(0).Bitmap],
      };
      const other = { Document: SourcePicture, Picture: layer, Layer: bmp, Bitmap: Document };
      for (const name in same) {
        const [a, b] = same[name];
        probe(name + ' same', () => a.Equals(b));
        probe(name + ' none', () => a.Equals());
        probe(name + ' plain', () => a.Equals({}));
        probe(name + ' number', () => a.Equals(5));
        probe(name + ' other class', () => a.Equals(other[name]));
        probe(name + ' named like it', () => a.Equals(new (Function('return function ' + name + '(){}')())()));
        probe(name + ' null', () => a.Equals(null));
        probe(name + ' undefined', () => a.Equals(undefined));
        probe(name + ' extra arguments', () => a.Equals(b, null, {}));
      }
      const copy = SourcePicture.Duplicate();
      probe('Picture copy', () => SourcePicture.Equals(copy));
      copy.GetLayer(0).Name = 'changed';
      probe('Picture changed copy', () => SourcePicture.Equals(copy));
    )JS");
    // Each receiver's host object, used to build the one Equals call expected on it.
    const std::vector<std::pair<std::string, const IQFObject*>> receivers = {
        {"Document", document_}, {"Picture", source_}, {"Layer", layer_}, {"Bitmap", bitmap_}};
    for (const auto& [name, host] : receivers) {
        EXPECT_EQ(Value(name + " same"), "true") << name;
        EXPECT_EQ(CallsOf(name + " same"), (Calls{At(host, "Equals(" + L(host) + ")")})) << name;
        // Extra arguments are ignored, so the call matches the single-argument one exactly.
        EXPECT_EQ(CallsOf(name + " extra arguments"), (Calls{At(host, "Equals(" + L(host) + ")")})) << name;
        for (const char* failing : {" none", " plain", " number", " other class", " named like it"}) {
            EXPECT_EQ(Value(name + failing), "false") << name << failing;
            EXPECT_TRUE(CallsOf(name + failing).empty()) << name << failing;
        }
        for (const char* nullish : {" null", " undefined"}) {
            // rfind with position 0 returns 0 only when the value starts with "throws TypeError".
            EXPECT_EQ(Value(name + nullish).rfind("throws TypeError", 0), 0u)
                << name << nullish << ": " << Value(name + nullish);
            EXPECT_TRUE(CallsOf(name + nullish).empty()) << name << nullish;
        }
    }
    // The comparison is the host's: an equal copy is equal until it changes.
    EXPECT_EQ(Value("Picture copy"), "true");
    // Renaming a layer of the copy makes the host's comparison answer false.
    EXPECT_EQ(Value("Picture changed copy"), "false");
}

TEST_F(RegistrationTest, JsonizeReturnsTheHostTextUnparsed) {
    SetUpPictures();
    // The expected texts come from the host before the run. Js() quotes them as a JSON string, so
    // the probe must return the text itself, not a parsed object.
    const std::string documentJson = document_->ToJson().serialize();
    const std::string pictureJson = source_->ToJson().serialize();
    const std::string layerJson = layer_->ToJson().serialize();
    const std::string bitmapJson = bitmap_->ToJson().serialize();
    Run(R"JS(
      const layer = SourcePicture.GetLayer(0), bmp = layer.Bitmap;
      probe('Document', () => Document.Jsonize());
      probe('Picture', () => SourcePicture.Jsonize());
      probe('Layer', () => layer.Jsonize());
      probe('Bitmap', () => bmp.Jsonize(1, 2));
      probe('parsed', () => typeof JSON.parse(SourcePicture.Jsonize()));
      probe('ColorObject has none', () => typeof bmp.GetPixel(0, 0).Jsonize);
    )JS");
    EXPECT_EQ(Value("Document"), Js(documentJson));
    EXPECT_EQ(CallsOf("Document"), (Calls{At(document_, "Jsonize()")}));
    EXPECT_EQ(Value("Picture"), Js(pictureJson));
    EXPECT_EQ(CallsOf("Picture"), (Calls{At(source_, "Jsonize()")}));
    EXPECT_EQ(Value("Layer"), Js(layerJson));
    EXPECT_EQ(CallsOf("Layer"), (Calls{At(layer_, "Jsonize()")}));
    // bmp.Jsonize(1, 2) still leads to a single argument-free Jsonize() call on the host.
    EXPECT_EQ(Value("Bitmap"), Js(bitmapJson));
    EXPECT_EQ(CallsOf("Bitmap"), (Calls{At(bitmap_, "Jsonize()")}));
    EXPECT_EQ(Value("parsed"), "\"object\"");
    EXPECT_EQ(Value("ColorObject has none"), "\"undefined\"");
}

// Returns 1 when the outcome is not a JSON object or has no V8ResultPicture key, keeping that
// apart from 0, which the engine reports for "no picture". The key's value is turned into its text
// and read as an unsigned number holding the pointer.
std::uintptr_t ReportedResult(const qfjs_test::Outcome& outcome) {
    if (!outcome.json.is<picojson::object>() || !outcome.json.contains("V8ResultPicture")) return 1;
    return static_cast<std::uintptr_t>(std::stoull(outcome.json.get("V8ResultPicture").to_str()));
}

TEST_F(RegistrationTest, ResultPictureAssignedByTheScriptIsReported) {
    SetUpPictures();
    qfjs_test::Outcome outcome = Run("SetVersion(8); ResultPicture = SourcePicture.Duplicate();");
    const std::uintptr_t reported = ReportedResult(outcome);
    // Zero would mean the engine reported no picture; 1 would mean the key was missing, so the
    // outcome text is printed.
    ASSERT_NE(reported, 0u);
    ASSERT_NE(reported, 1u) << outcome.text;
    // The number is turned back into an interface pointer and must resolve to a host picture.
    auto* picture = qfhost::AsPicture(reinterpret_cast<IQFPicture*>(reported));
    ASSERT_NE(picture, nullptr);
    // The result is a new picture, neither source nor target, with the source's content.
    EXPECT_NE(picture, source_);
    EXPECT_NE(picture, target_);
    EXPECT_TRUE(picture->SameContent(*source_));
}

TEST_F(RegistrationTest, UntouchedResultPictureReportsTheTarget) {
    SetUpPictures();
    qfjs_test::Outcome outcome = Run("SetVersion(8);");
    // The cast through IQFPicture* matches the interface pointer the engine reports for the
    // untouched target.
    EXPECT_EQ(ReportedResult(outcome), reinterpret_cast<std::uintptr_t>(static_cast<IQFPicture*>(target_)));
}

// Only a genuine Picture wrapper is taken as the result.
TEST_F(RegistrationTest, ResultPictureThatIsNoPictureWrapperReportsNoPicture) {
    // A plain object, a layer wrapper, a look-alike constructor, an object inheriting from the
    // picture wrapper, a proxy around it and null must each report 0.
    SetUpPictures();
    for (const char* value : {"{}", "SourcePicture.GetLayer(0)", "new (function Picture(){})()",
                              "Object.create(SourcePicture)", "new Proxy(SourcePicture, {})", "null"}) {
        qfjs_test::Outcome outcome = Run(std::string("SetVersion(8); ResultPicture = ") + value + ";");
        EXPECT_EQ(ReportedResult(outcome), 0u) << value << ": " << outcome.text;
    }
}

}  // namespace
}  // namespace qfjs_v8test
