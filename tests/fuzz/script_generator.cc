/*
 * Turns fuzzer bytes into a JavaScript program for the filter engine. GenerateScript first
 * declares the fixture paths as quoted variables, then appends the prelude of helper functions,
 * then has a Generator emit statements that call those helpers. The Generator takes every choice
 * from the shared ByteReader in a fixed order, so the same bytes always give the same script.
 * ByteReader::Next keeps answering with zero once the input is used up, so generation always
 * completes. The extended flag adds six statement kinds (promise jobs, async functions, Quit, the
 * array-buffer budget used up, special files) and five argument texts.
 */
#include "tests/fuzz/script_generator.h"

#include <string>
#include <vector>

namespace qfjs_fuzz {

namespace {

// Helpers the statements call. Every pool index is taken modulo the pool's
// size, every member index modulo the member count, so any number works.
const char kPrelude[] = R"JS(
// The file writers, aimed at special files only (a named pipe nobody opens,
// a device, a directory): each must refuse at once, never wait or write.
var special = (function (saveText, saveBinary, copy) {
    var paths = [FIXFIFO, '/dev/zero', '/dev/null', FIXDIR, '/proc/self/fd/0'];
    var writable = [FIXFIFO, '/dev/null', FIXDIR];
    var existing = ['/dev/null', FIXFIFO];
    return function (k, arg) {
        var path = paths[k % paths.length];
        switch ((k >> 3) % 7) {
            case 0: return add(LoadTextFile(path, arg));
            case 1: return add(LoadBinaryFile(path));
            case 2: return saveText(writable[k % 3], arg, (k & 1) === 1);
            case 3: return saveBinary(writable[k % 3], new Uint8Array(k & 15), (k & 1) === 1);
            case 4: return copy.call(System, path, existing[k % 2], (k & 1) === 1);
            case 5: return [System.Exists(path), System.IsDirectory(path)];
            default: return add(LoadTextFile(path));
        }
    };
})(SaveTextFile, SaveBinaryFile, System.CopyFile);
var DENY = ['Execute', 'Spawn', 'DeleteFile', 'MoveFile', 'CopyFile', 'GenerateTemp'];
(function () {
    for (var holder of [System, Path, Object.getPrototypeOf(System), Object.getPrototypeOf(Path)]) {
        for (var name of DENY) delete holder[name];
    }
    for (var name of DENY) {
        if (System[name] !== undefined || Path[name] !== undefined) throw 'qfjs-fuzz: cannot remove ' + name;
    }
    for (var name of ['SaveTextFile', 'SaveBinaryFile', 'SavePicture']) {
        delete globalThis[name];
        if (globalThis[name] !== undefined) throw 'qfjs-fuzz: cannot remove ' + name;
    }
})();
var CLASSES = ['Picture', 'Layer', 'AniFrame', 'Bitmap', 'ColorObject', 'Document', 'System', 'Path',
               'Image', 'Pixel', 'PaletteEntry', 'Color'];
var GLOBALS = ['CreatePicture', 'CreateBitmap', 'CreateBitmapLayer', 'CreateFolderLayer',
               'CreateLayerFromBitmap', 'LoadPicture', 'LoadTextFile', 'LoadBinaryFile', 'Print',
               'MessageBox', 'SetProgress', 'SetStatus', 'SetProcessOption', 'ValueClip', 'ByteClip',
               'SetVersion'];
var O = [SourcePicture, ResultPicture, Document, System, Path, Image];
function add(v) {
    try {
        if (v !== null && typeof v === 'object' && O.length < 96 &&
            CLASSES.indexOf(v.constructor && v.constructor.name) >= 0) O.push(v);
    } catch (e) {}
    return v;
}
function P(i) { return O[i % O.length]; }
function methods(o) {
    var names = [];
    for (var p = Object.getPrototypeOf(o); p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
        for (var n of Object.getOwnPropertyNames(p)) {
            var d = Object.getOwnPropertyDescriptor(p, n);
            if (n !== 'constructor' && d && typeof d.value === 'function' && DENY.indexOf(n) < 0) names.push(n);
        }
    }
    return names;
}
function props(o) { return Object.getOwnPropertyNames(o); }
function method(i, k) { var m = methods(P(i)); return m.length ? P(i)[m[k % m.length]] : undefined; }
function prop(i, k) { var n = props(P(i)); return n.length ? n[k % n.length] : 'constructor'; }
function callM(i, k, args) { var f = method(i, k); if (f) return add(f.apply(P(i), args)); }
function borrow(i, k, receiver, args) { var f = method(i, k); if (f) return add(f.apply(receiver, args)); }
function getP(i, k) { return add(P(i)[prop(i, k)]); }
function setP(i, k, v) { P(i)[prop(i, k)] = v; }
function getR(i, k, receiver) { return add(Reflect.get(P(i), prop(i, k), receiver)); }
function setR(i, k, v, receiver) { return Reflect.set(P(i), prop(i, k), v, receiver); }
function viaProto(i, k) { return add(Object.create(P(i))[prop(i, k)]); }
function callG(k, receiver, args) { return add(globalThis[GLOBALS[k % GLOBALS.length]].apply(receiver, args)); }
function ctor(i, args, construct) {
    var c = P(i).constructor;
    return add(construct ? Reflect.construct(c, args) : c.apply(undefined, args));
}
function mutate(k) { try { callM(k, k >> 3, [k & 7, P(k >> 2), k & 3]); } catch (e) {} }
// Uses up the context's array-buffer budget (kept in HOG when k is odd, so
// later statements run under it too), then asks for what the engine or the
// members need small or large buffers for.
var HOG = [];
function exhaust(k) {
    var hog = [];
    for (var size of [256 << 20, 16 << 20, 1 << 20, 4096]) {
        try { for (;;) hog.push(new Uint8Array(size)); } catch (e) {}
    }
    var found = [];
    try { found.push(new Uint8Array(k & 63).buffer.byteLength); } catch (e) {}
    try { found.push(new DataView(new Float64Array(2).buffer).byteLength); } catch (e) {}
    try { found.push(add(LoadBinaryFile(FIXTXT))); } catch (e) {}
    try { found.push(add(P(k).GetImageData())); } catch (e) {}
    try { found.push(new ArrayBuffer(k)); } catch (e) {}
    if (k & 1) HOG.push(hog); else HOG.length = 0;
    return found.length;
}
)JS";

// Hostile argument expressions; "K" becomes a number from the input.
const char* const kArguments[] = {
    "0",
    "1",
    "-1",
    "2",
    "3",
    "7",
    "8",
    "15",
    "16",
    "100",
    "255",
    "256",
    "-255",
    "0.5",
    "-0.5",
    "1.5",
    "-0",
    "NaN",
    "Infinity",
    "-Infinity",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "4294967301",
    "30000",
    "30001",
    "9999",
    "10000",
    "65535",
    "65536",
    "1e308",
    "-1e308",
    "9007199254740993",
    "5e-324",
    "''",
    "'0'",
    "'12'",
    "'-1'",
    "'abc'",
    "'INDEX8'",
    "'RGB24'",
    "'RGBA32'",
    "'SINGLE'",
    "'LAYER'",
    "'ANIMATION'",
    "'BITMAP'",
    "'FOLDER'",
    "'nearest'",
    "'bilinear'",
    "'box'",
    "'NEAREST'",
    "'Invert'",
    "'Grayscale'",
    "'Threshold'",
    "'{\"Alpha\":true}'",
    "'{\"Level\":300}'",
    "'{\"Weights\":[1,2]}'",
    "'{\"IndexColor\":true}'",
    "'{\"Frame\":99}'",
    "'{'",
    "'[]'",
    "'Bitmap.GetPixel.Clip'",
    "'\\0'",
    "'a\\0b'",
    "'\\uD800'",
    "'\\u00e9\\u4e2d\\uD83D\\uDE00'",
    "'x'.repeat(70000)",
    "'HOME'",
    "'DOCUMENT'",
    "'DESKTOP'",
    "'TEMP'",
    "'PATH'",
    "'/'",
    "'.'",
    "'..'",
    "'/nonexistent/dir/file.png'",
    "'shift_jis'",
    "'utf-16'",
    "'ibm-1047'",
    "FIXPNG",
    "FIXTXT",
    "null",
    "undefined",
    "true",
    "false",
    "{}",
    "[]",
    "[1, 2, 3]",
    "Symbol('s')",
    "10n",
    "function () {}",
    "new Date(0)",
    "/x/g",
    "new Uint8Array(4)",
    "new ArrayBuffer(8)",
    "new Proxy({}, {})",
    "new Proxy({}, { get: function () { throw 2; } })",
    "globalThis",
    "{ valueOf: function () { throw new Error('valueOf'); } }",
    "{ toString: function () { throw 7; } }",
    "{ valueOf: function () { return 2 ** 31; } }",
    "{ [Symbol.toPrimitive]: function () { return Symbol(); } }",
    "{ valueOf: function () { mutate(K); return K; } }",
    "{ toString: function () { mutate(K); return 'K'; } }",
    "Object.create(P(K))",
    "Object.setPrototypeOf({}, Object.getPrototypeOf(P(K)))",
    "{ constructor: P(K).constructor }",
    "{ constructor: { name: 'Bitmap' } }",
    "{ __proto__: null }",
    "P(K)",
    "P(K)",
    "P(K)",
    "P(K)",
    "P(K)",
    "P(K)",
};
// Derived from the array itself, so adding or removing argument texts keeps Argument's pick range
// correct without further edits.
constexpr unsigned kArgumentCount = sizeof kArguments / sizeof kArguments[0];

// More arguments of the second set: special files.
const char* const kExtendedArguments[] = {"FIXFIFO", "FIXDIR", "'/dev/zero'", "'/dev/null'", "'/proc/self/fd/0'"};
// The extended texts are indexed after the main ones, so this count only widens the range that
// Argument passes to Next.
constexpr unsigned kExtendedArgumentCount = sizeof kExtendedArguments / sizeof kExtendedArguments[0];

// Holds only a reference to the reader, so the ByteReader must outlive the Generator. Each call
// below consumes bytes, and the order of the calls is part of the mapping from input to script.
class Generator {
public:
    Generator(ByteReader& reader, bool extended) : in_(reader), extended_(extended) {}

    std::string Statements() {
        std::string out;
        // Stops after 64 top-level statements or when the input runs out. Loops can still add
        // nested statements, and once the input is empty those are built from zeros (kind 0, a
        // plain callM) and do not recurse.
        for (int count = 0; count < 64 && !in_.Done(); ++count) out += Statement(0);
        return out;
    }

private:
    // Ranges above 256 take two bytes. Number(4096), for example, reads two bytes, while
    // Number(256) reads one.
    std::string Number(unsigned range) { return std::to_string(in_.Next(range)); }

    std::string Argument() {
        // In extended mode the range grows by the five special-file texts. For example, pick ==
        // kArgumentCount yields "FIXFIFO" and pick == kArgumentCount + 4 yields the /proc path.
        const unsigned pick = in_.Next(kArgumentCount + (extended_ ? kExtendedArgumentCount : 0));
        std::string text = pick < kArgumentCount ? kArguments[pick] : kExtendedArguments[pick - kArgumentCount];
        // Each placeholder gets its own number, so a text with two K's, such as the mutating
        // valueOf object, may receive two different values.
        for (std::size_t at = text.find('K'); at != std::string::npos; at = text.find('K', at + 1)) {
            // Only the placeholder: no other argument text has a capital K.
            const std::string k = Number(4096);
            text.replace(at, 1, k);
            // Moves past the inserted digits: a K at position 10 replaced by "123" leaves at = 12,
            // and the next search starts at 13.
            at += k.size() - 1;
        }
        return text;
    }

    std::string Arguments() {
        // Between zero and seven arguments; zero gives the empty array "[]", so apply receives no
        // arguments.
        const unsigned count = in_.Next(8);
        std::string out = "[";
        for (unsigned i = 0; i < count; ++i) {
            if (i) out += ", ";
            out += Argument();
        }
        return out + "]";
    }

    // depth counts enclosing loops and job bodies; it limits how deeply statements can nest.
    std::string Statement(int depth) {
        // i and k are read for every statement, even for kinds that ignore them, so every
        // statement begins by consuming the same two bytes.
        const std::string i = Number(256);
        const std::string k = Number(256);
        std::string body;
        // The second set takes the places 22 to 27; loops come after.
        const unsigned extra = extended_ ? 6 : 0;
        // At depth 0 or 1 the base range includes 22 and 23, which select the loop; from depth 2
        // it stops at 21, so loops nest at most two deep. In extended mode the range is 30 or 28:
        // 22 to 27 are the extended kinds, and loops move to 28 and 29.
        const unsigned kind = in_.Next((depth < 2 ? 24 : 22) + extra);
        // For example, extended mode at depth 0 with a drawn kind of 25 gives
        // ExtendedStatement(3), which is a call to exhaust.
        if (extended_ && kind >= 22 && kind < 28) {
            body = ExtendedStatement(kind - 22, depth);
            // One time in 32 the statement is left unwrapped, so a throw escapes and ends the
            // script, as in the base kinds.
            if (in_.Next(32) == 0) return body + "\n";
            return "try { " + body + " } catch (e) {}\n";
        }
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:
            // Five of the 22 base kinds share this case, which makes method calls the most
            // frequent statement.
            case 4: body = "callM(" + i + ", " + k + ", " + Arguments() + ");"; break;
            case 5: body = "borrow(" + i + ", " + k + ", " + Argument() + ", " + Arguments() + ");"; break;
            case 6:
            case 7: body = "getP(" + i + ", " + k + ");"; break;
            case 8:
            case 9: body = "setP(" + i + ", " + k + ", " + Argument() + ");"; break;
            case 10: body = "getR(" + i + ", " + k + ", " + Argument() + ");"; break;
            case 11: body = "setR(" + i + ", " + k + ", " + Argument() + ", " + Argument() + ");"; break;
            case 12: body = "viaProto(" + i + ", " + k + ");"; break;
            case 13:
            case 14:
                // One call in four gets an argument text as its receiver; the others pass
                // undefined.
                body = "callG(" + k + ", " + (in_.Next(4) == 0 ? Argument() : std::string("undefined")) + ", " +
                       Arguments() + ");";
                break;
            case 15: body = "ctor(" + i + ", " + Arguments() + ", " + (in_.Next(2) ? "true" : "false") + ");"; break;
            case 16:
                // Cases 0 to 4 each take one value out of six, and the default takes only the
                // value 5.
                switch (in_.Next(6)) {
                    case 0: body = "Result = " + Argument() + ";"; break;
                    case 1: body = "ErrorMessage = " + Argument() + ";"; break;
                    case 2: body = "UserParam[" + Number(300) + "] = " + Argument() + ";"; break;
                    case 3: body = "add(UserParam[" + Argument() + "]);"; break;
                    case 4: body = std::string("SetVersion(") + (in_.Next(2) ? "7" : "8") + ");"; break;
                    default: body = "System.SetOption('Bitmap.GetPixel.Clip', " + Argument() + ");"; break;
                }
                break;
            case 17:
                // Let wrappers die and the collector run in the middle of things.
                body = "O.length = Math.min(O.length, 6 + " + Number(8) +
                       "); var junk = []; for (var z = 0; z < 5000; z++) junk.push({ z: z });";
                break;
            case 18: body = "mutate(" + Number(4096) + ");"; break;
            case 19:
                switch (in_.Next(16)) {
                    // Values 0 to 2 end the script on purpose and return before the try wrapper.
                    // The other 13 of the 16 values serialise a pooled object.
                    case 0: return "Quit(" + Argument() + ");\n";
                    case 1: return "throw " + Argument() + ";\n";
                    case 2: return "while (true) {}\n";  // the watchdog stops it, as a host would
                    default: body = "add(P(" + i + ").Jsonize());"; break;
                }
                break;
            case 20:
            case 21: body = "add(P(" + i + ").Equals(" + Argument() + "));"; break;
            // Reached with kinds 22 and 23, or 28 and 29 in extended mode.
            default: {
                // A loop around one or two statements.
                static const char* const kCounts[] = {"3", "30", "500"};
                // One value out of the three iteration counts; 500 iterations of a heavy statement
                // is the case the watchdog may have to stop.
                const std::string count = kCounts[in_.Next(3)];
                std::string inner = Statement(depth + 1);
                if (in_.Next(2)) inner += Statement(depth + 1);
                // The counter is named after the depth (n0, n1). A var is function-scoped, so a
                // shared name would let an inner loop reset the outer loop's counter.
                return "for (var n" + std::to_string(depth) + " = 0; n" + std::to_string(depth) + " < " + count +
                       "; n" + std::to_string(depth) + "++) {\n" + inner + "}\n";
            }
        }
        // Most statements catch what they throw, so one failure does not end
        // the script; now and then an exception is left to end it.
        if (in_.Next(32) == 0) return body + "\n";
        return "try { " + body + " } catch (e) {}\n";
    }

    // Promise jobs, async functions, Quit in jobs and finally blocks, the
    // array-buffer budget used up, file functions on special files.
    std::string ExtendedStatement(unsigned kind, int depth) {
        // Read before the switch, so every extended kind consumes these bytes, including the kinds
        // that do not use k.
        const std::string k = Number(4096);
        // Statements inside jobs nest a few levels at most.
        auto inner = [&] { return depth < 3 ? Statement(depth + 1) : std::string("mutate(" + k + ");\n"); };
        switch (kind) {
            case 0: return "Promise.resolve(" + Argument() + ").then(function (v) {\n" + inner() + "});";
            case 1: return "(async function () { await " + Argument() + ";\n" + inner() + "})();";
            case 2:
                // Four endings: Quit inside a job, an unhandled rejection, Quit in a finally
                // block, and an endless loop inside a job.
                switch (in_.Next(4)) {
                    case 0: return "Promise.resolve().then(function () { Quit(" + Argument() + "); Print('after'); });";
                    case 1: return "Promise.reject(" + Argument() + ");";
                    case 2: return "try {\n" + inner() + "} finally { Quit(" + Argument() + "); }";
                    default: return "Promise.resolve().then(function () { while (true) {} });";
                }
            case 3: return "exhaust(" + k + ");";
            // Kinds 4 and 5 both land here, so the special-file helper has twice the weight of the
            // other extended kinds.
            default: return "add(special(" + k + ", " + Argument() + "));";
        }
    }

    ByteReader& in_;
    bool extended_;
};

// Escapes only single quotes and backslashes and wraps the result in single quotes; for example,
// /tmp/a'b becomes '/tmp/a\'b'.
std::string JsString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

// A range of 0 or 1 returns 0 without reading a byte. For larger ranges one byte is read, and for
// ranges above 256 a second byte is added as the low byte. For example, the bytes 0x12 0x34 with
// range 4096 give 4660 % 4096 = 564; with only 0x12 left, the result is 18.
unsigned ByteReader::Next(unsigned range) {
    if (range <= 1) return 0;
    unsigned value = 0;
    // Once the input is used up, value stays 0, so every later choice takes its first option.
    if (pos_ < size_) value = data_[pos_++];
    if (range > 256 && pos_ < size_) value = value << 8 | data_[pos_++];
    return value % range;
}

// The fixture variables must come before the prelude, which reads FIXFIFO and FIXDIR when it runs.
// The prelude must come before the statements, which call its helpers. The reader is left advanced
// past every byte the statements used.
std::string GenerateScript(ByteReader& reader, const FixturePaths& fixtures, bool extended) {
    std::string script = "var FIXPNG = " + JsString(fixtures.png) + ";\nvar FIXTXT = " + JsString(fixtures.text) +
                         ";\nvar FIXFIFO = " + JsString(fixtures.fifo) +
                         ";\nvar FIXDIR = " + JsString(fixtures.folder) + ";\n";
    script += kPrelude;
    script += Generator(reader, extended).Statements();
    return script;
}

}  // namespace qfjs_fuzz
