/*
 * Turns script values into text in the style of Node's inspection and console formatting.
 * InspectValue creates an Inspector, whose Format sends primitives to FormatPrimitive and objects
 * to FormatObject. FormatObject picks a header and a body by object kind and collects one string
 * per entry through the array, entry, typed-array or property formatters. It then hands those
 * strings to Reduce, which joins them on one line or puts one per line. The Inspector's seen_
 * stack detects cycles, circular_ numbers their targets, and indentation_ follows nesting for line
 * breaks. FormatConsoleArguments expands printf-style placeholders in a leading string and
 * inspects the remaining arguments.
 */
#include "engine/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"

namespace qfjsbinding {

using v8::Array;
using v8::Context;

namespace {

// Width limit that both single-line output and column grouping must fit within.
constexpr int kBreakLength = 80;
// An object is tried on one line only when fewer than this many levels were expanded below it;
// four times this value (12) also caps the number of columns.
constexpr int kCompact = 3;
// Entries shown per array, map, set or typed array before a "... N more items" line.
constexpr std::uint32_t kMaxArrayLength = 100;
// Bytes shown of an ArrayBuffer before " ... N more bytes".
constexpr std::size_t kMaxBufferBytes = 50;

// Display width as Node counts it for plain text: one per character.
int Width(const std::string& text) {
    int width = 0;
    for (unsigned char c : text) {
        // Only UTF-8 continuation bytes (10xxxxxx) are skipped, so each code point counts once:
        // the two bytes of "é" give a width of 1.
        if ((c & 0xC0) != 0x80) ++width;
    }
    return width;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A string quoted and escaped as Node shows it inside objects: single
// quotes unless the text holds one (then double quotes, then backticks).
std::string Quote(const std::string& text) {
    char quote = '\'';
    // Text with a ' but no " uses double quotes, so it's becomes "it's". Text holding both uses
    // backticks unless it also has a backtick or "${". In that last case it stays single-quoted
    // and each ' is escaped.
    if (Contains(text, "'")) {
        if (!Contains(text, "\"")) {
            quote = '"';
        } else if (!Contains(text, "`") && !Contains(text, "${")) {
            quote = '`';
        }
    }
    std::string out(1, quote);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default:
                // Only the chosen quote character is escaped; the other two quote characters pass
                // through unchanged.
                if (c == static_cast<unsigned char>(quote)) {
                    out += '\\';
                    out += ch;
                } else if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    out += quote;
    return out;
}

// Keys are shown bare only when they are ASCII letters, underscores and non-leading digits. "a1"
// stays bare, while "1a", "a-b" and "$" are quoted by FormatProperty.
bool IsIdentifier(const std::string& key) {
    if (key.empty()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// A date as ISO 8601 in UTC, from milliseconds since 1970 (proleptic
// Gregorian calendar, as the script language counts).
std::string IsoDate(double ms) {
    if (!std::isfinite(ms)) return "Invalid Date";
    // The value is truncated to whole milliseconds. Division then splits it into days and
    // milliseconds within the day.
    const std::int64_t total = static_cast<std::int64_t>(ms);
    std::int64_t days = total / 86400000;
    std::int64_t rest = total % 86400000;
    // This turns the truncating division into a floor. For ms = -1, days becomes -1 and rest
    // 86399999, which prints 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    // Days to civil date (Howard Hinnant's algorithm).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[48];
    // Years from 0 to 9999 get four digits; others get six digits and a sign, so 10000 gives
    // "+010000" and -1 gives "-000001".
    const char* yearFormat = year >= 0 && year <= 9999 ? "%04lld" : (year < 0 ? "-%06lld" : "+%06lld");
    int n = std::snprintf(text, sizeof text, yearFormat, static_cast<long long>(std::llabs(year)));
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600000),
                  static_cast<long long>(rest / 60000 % 60), static_cast<long long>(rest / 1000 % 60),
                  static_cast<long long>(rest % 1000));
    return text;
}

// kArray entries are shown as values alone; kObject entries are shown as "key: value".
enum class Extras { kObject, kArray };

class Inspector {
public:
    Inspector(Local<Context> context, int depth) : context_(context), isolate_(context->GetIsolate()), depth_(depth) {}

    // Returns false as soon as any conversion or property read fails. Callers then pass the
    // failure up and leave their partial text unused.
    bool Format(Local<Value> value, int recurseTimes, std::string* out) {
        if (!value->IsObject()) return FormatPrimitive(value, out);
        Local<Object> object = value.As<Object>();
        // A proxy shows its target, without running a trap.
        while (object->IsProxy()) {
            Local<Value> target = object.As<v8::Proxy>()->GetTarget();
            if (!target->IsObject()) return FormatPrimitive(target, out);
            object = target.As<Object>();
        }
        // seen_ holds only the objects still being formatted, which are the ancestors of this
        // value. So a reference back to an ancestor is a cycle, while the same object met again in
        // a sibling branch is formatted again in full.
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            if (seen_[i]->StrictEquals(object)) {
                *out = "[Circular *" + std::to_string(CircularIndex(object)) + "]";
                return true;
            }
        }
        return FormatObject(object, recurseTimes, out);
    }

private:
    // Numbers cycle targets from 1 in the order they are first found; later hits on the same
    // target reuse its number. FormatObject checks circular_ after the target's body is done and
    // prefixes the target with "<ref *N>".
    int CircularIndex(Local<Object> object) {
        for (const auto& [target, index] : circular_) {
            if (target->StrictEquals(object)) return index;
        }
        const int index = static_cast<int>(circular_.size()) + 1;
        circular_.emplace_back(object, index);
        return index;
    }

    bool ToText(Local<Value> value, std::string* out) { return js::ToUtf8(isolate_, context_, value, out); }

    bool FormatPrimitive(Local<Value> value, std::string* out) {
        if (value->IsString()) {
            std::string text;
            if (!ToText(value, &text)) return false;
            *out = Quote(text);
            return true;
        }
        if (value->IsSymbol()) return SymbolText(value.As<v8::Symbol>(), out);
        // Undefined, null, booleans, numbers and bigints convert without calling into script code.
        if (!ToText(value, out)) return false;  // numbers, booleans, undefined, null: no script code
        if (value->IsBigInt()) *out += 'n';
        // Converting -0 to a string gives "0", so the sign is restored here.
        if (value->IsNumber() && value.As<v8::Number>()->Value() == 0 &&
            std::signbit(value.As<v8::Number>()->Value())) {
            *out = "-0";
        }
        return true;
    }

    // A symbol without a description gives "Symbol()"; a description is shown unquoted, as in
    // Symbol(x).
    bool SymbolText(Local<v8::Symbol> symbol, std::string* out) {
        std::string description;
        Local<Value> text = symbol->Description(isolate_);
        if (!text->IsUndefined() && !ToText(text, &description)) return false;
        *out = "Symbol(" + description + ")";
        return true;
    }

    bool FunctionBase(Local<v8::Function> function, std::string* out) {
        std::string name;
        if (!ToText(function->GetName(), &name)) return false;
        // A class shows as such: its source text starts with the keyword.
        Local<String> source;
        // Only the first five bytes of the source text are read, enough to test for the class
        // keyword.
        if (function->FunctionProtoToString(context_).ToLocal(&source)) {
            char start[6] = {};
            source->WriteUtf8(isolate_, start, 5, nullptr, String::NO_NULL_TERMINATION);
            if (std::string(start, 5) == "class") {
                *out = name.empty() ? "[class (anonymous)]" : "[class " + name + "]";
                return true;
            }
        }
        // An anonymous async arrow gives "[AsyncFunction (anonymous)]"; an async generator named g
        // gives "[AsyncGeneratorFunction: g]".
        const char* kind = "Function";
        if (function->IsAsyncFunction()) kind = "AsyncFunction";
        if (function->IsGeneratorFunction())
            kind = function->IsAsyncFunction() ? "AsyncGeneratorFunction" : "GeneratorFunction";
        *out = std::string("[") + kind + (name.empty() ? " (anonymous)]" : ": " + name + "]");
        return true;
    }

    // The own enumerable keys (strings and symbols) an object shows.
    bool Keys(Local<Object> object, bool skipIndices, Local<Array>* keys) {
        // Index keys are skipped for arrays, typed arrays and String objects, because their
        // elements are shown by their own body or by the primitive. kConvertToString turns the
        // remaining integer keys into strings.
        return object
            ->GetPropertyNames(context_, v8::KeyCollectionMode::kOwnOnly, v8::PropertyFilter::ONLY_ENUMERABLE,
                               skipIndices ? v8::IndexFilter::kSkipIndices : v8::IndexFilter::kIncludeIndices,
                               v8::KeyConversionMode::kConvertToString)
            .ToLocal(keys);
    }

    // "key: value" of one own property, or the value alone for array
    // elements. Accessors are named, not called.
    bool FormatProperty(Local<Object> object, Local<Value> key, int recurseTimes, Extras extras, std::string* out) {
        Local<Value> descriptor;
        // A property removed since the keys were read has an undefined descriptor, so it shows as
        // "undefined".
        if (!object->GetOwnPropertyDescriptor(context_, key.As<v8::Name>()).ToLocal(&descriptor)) return false;
        std::string text = "undefined";
        if (descriptor->IsObject()) {
            Local<Object> d = descriptor.As<Object>();
            Local<Value> getter;
            Local<Value> setter;
            Local<Value> value;
            if (!d->Get(context_, js::Name(isolate_, "get")).ToLocal(&getter) ||
                !d->Get(context_, js::Name(isolate_, "set")).ToLocal(&setter) ||
                !d->Get(context_, js::Name(isolate_, "value")).ToLocal(&value)) {
                return false;
            }
            if (!getter->IsUndefined()) {
                text = setter->IsUndefined() ? "[Getter]" : "[Getter/Setter]";
            } else if (!setter->IsUndefined()) {
                text = "[Setter]";
            } else {
                // Nested values are indented two more spaces, so that ErrorBase and Reduce pad
                // their continuation lines to match.
                indentation_ += 2;
                const bool ok = Format(value, recurseTimes, &text);
                indentation_ -= 2;
                if (!ok) return false;
            }
        }
        if (extras == Extras::kArray) {
            *out = std::move(text);
            return true;
        }
        std::string name;
        if (key->IsSymbol()) {
            if (!SymbolText(key.As<v8::Symbol>(), &name)) return false;
            name = "[" + name + "]";
        } else {
            if (!ToText(key, &name)) return false;
            // A non-identifier key is quoted like a string value, so "a-b" prints as 'a-b': 1.
            if (!IsIdentifier(name)) name = Quote(name);
        }
        *out = name + ": " + text;
        return true;
    }

    // Each present element counts as one shown entry, and so does each run of holes, up to
    // kMaxArrayLength. For [1, , , 4], index 0 gives "1". The hole at index 1 finds the next own
    // index key 3 (non-index keys such as "length" are skipped) and emits "<2 empty items>". Then
    // "4" is added.
    bool FormatArrayElements(Local<Object> object, std::uint32_t length, int recurseTimes,
                             std::vector<std::string>* output) {
        Local<Array> indices;  // own keys, read once the array turns out to be sparse
        std::uint32_t shown = 0;
        std::uint32_t i = 0;
        while (i < length && shown < kMaxArrayLength) {
            bool present = false;
            if (!object->HasOwnProperty(context_, i).To(&present)) return false;
            if (present) {
                std::string text;
                if (!FormatProperty(object, v8::Integer::NewFromUnsigned(isolate_, i), recurseTimes, Extras::kArray,
                                    &text)) {
                    return false;
                }
                output->push_back(std::move(text));
                ++i;
            } else {
                // A run of holes up to the next element that exists.
                if (indices.IsEmpty() && !object->GetOwnPropertyNames(context_).ToLocal(&indices)) return false;
                std::uint32_t next = length;
                for (std::uint32_t k = 0; k < indices->Length(); ++k) {
                    Local<Value> key;
                    std::uint32_t index = 0;
                    if (!indices->Get(context_, k).ToLocal(&key)) return false;
                    Local<v8::Uint32> asIndex;
                    if (!key->ToArrayIndex(context_).ToLocal(&asIndex)) continue;
                    index = asIndex->Value();
                    // When no index key lies beyond i, next stays at length, so holes at the end
                    // run to the array's end.
                    if (index > i && index < next) next = index;
                }
                const std::uint32_t holes = next - i;
                output->push_back("<" + std::to_string(holes) + " empty item" + (holes > 1 ? "s" : "") + ">");
                i = next;
            }
            ++shown;
        }
        // The remainder counts indices, not shown entries: 150 elements give 100 entries and "...
        // 50 more items".
        if (i < length) {
            const std::uint32_t remaining = length - i;
            output->push_back("... " + std::to_string(remaining) + " more item" + (remaining > 1 ? "s" : ""));
        }
        return true;
    }

    // A Map's AsArray is flat: key, value, key, value. A Set's holds only values, so pairs reads
    // two slots per entry. A map entry prints as 'a' => 1.
    bool FormatEntries(Local<Array> entries, bool pairs, int recurseTimes, std::vector<std::string>* output) {
        const std::uint32_t step = pairs ? 2 : 1;
        const std::uint32_t count = entries->Length() / step;
        indentation_ += 2;
        for (std::uint32_t i = 0; i < count && i < kMaxArrayLength; ++i) {
            Local<Value> key;
            std::string text;
            if (!entries->Get(context_, i * step).ToLocal(&key) || !Format(key, recurseTimes, &text)) return false;
            if (pairs) {
                Local<Value> value;
                std::string valueText;
                if (!entries->Get(context_, i * step + 1).ToLocal(&value) || !Format(value, recurseTimes, &valueText)) {
                    return false;
                }
                text += " => " + valueText;
            }
            output->push_back(std::move(text));
        }
        indentation_ -= 2;
        if (count > kMaxArrayLength) {
            const std::uint32_t remaining = count - kMaxArrayLength;
            output->push_back("... " + std::to_string(remaining) + " more item" + (remaining > 1 ? "s" : ""));
        }
        return true;
    }

    // Typed array elements are always numbers or bigints, so they go straight to FormatPrimitive
    // without recursion or a depth check.
    bool FormatTypedArray(Local<v8::TypedArray> array, std::vector<std::string>* output) {
        const std::size_t length = array->Length();
        for (std::size_t i = 0; i < length && i < kMaxArrayLength; ++i) {
            Local<Value> element;
            std::string text;
            if (!array->Get(context_, static_cast<std::uint32_t>(i)).ToLocal(&element) ||
                !FormatPrimitive(element, &text)) {
                return false;
            }
            output->push_back(std::move(text));
        }
        if (length > kMaxArrayLength) {
            const std::size_t remaining = length - kMaxArrayLength;
            output->push_back("... " + std::to_string(remaining) + " more item" + (remaining > 1 ? "s" : ""));
        }
        return true;
    }

    // Bytes are shown as lower-case hex separated by spaces: bytes 1, 2, 255 give
    // "[Uint8Contents]: <01 02 ff>", and 60 bytes end with " ... 10 more bytes".
    std::string BufferContents(Local<v8::ArrayBuffer> buffer) {
        std::shared_ptr<v8::BackingStore> store = buffer->GetBackingStore();
        const std::size_t length = store->ByteLength();
        const auto* bytes = static_cast<const unsigned char*>(store->Data());
        std::string text = "[Uint8Contents]: <";
        for (std::size_t i = 0; i < length && i < kMaxBufferBytes; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", bytes[i]);
            text += hex;
        }
        if (length > kMaxBufferBytes) text += " ... " + std::to_string(length - kMaxBufferBytes) + " more bytes";
        return text + ">";
    }

    bool ErrorBase(Local<Object> error, std::string* out) {
        Local<Value> stack;
        if (!error->Get(context_, js::Name(isolate_, "stack")).ToLocal(&stack)) return false;
        std::string text;
        // A string stack is preferred; otherwise the error's string conversion is used.
        if (stack->IsString()) {
            if (!ToText(stack, &text)) return false;
        } else {
            if (!ToText(error, &text)) return false;
        }
        // An error without frames shows in brackets, as Node prints it.
        if (!Contains(text, "\n    at ")) text = "[" + text + "]";
        // Each line after the first gets indentation_ spaces, so a stack nested inside an object
        // lines up under its property.
        if (indentation_ != 0) {
            const std::string pad(static_cast<std::size_t>(indentation_), ' ');
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
                text.insert(at + 1, pad);
            }
        }
        *out = std::move(text);
        return true;
    }

    bool FormatObject(Local<Object> object, int recurseTimes, std::string* out) {
        std::string constructor;
        if (!ToText(object->GetConstructorName(), &constructor)) return false;
        // A null prototype replaces the constructor name both in the header and in the depth-limit
        // summary.
        const bool nullPrototype = object->GetPrototype()->IsNull();

        std::string base;
        std::string open = "{";
        std::string close = "}";
        Extras extras = Extras::kObject;
        bool keysSkipIndices = false;
        enum class Body { kProperties, kArray, kTypedArray, kMap, kSet } body = Body::kProperties;
        std::vector<std::string> output;

        if (object->IsArray()) {
            const std::uint32_t length = object.As<Array>()->Length();
            // Plain arrays open with a bare "["; an Array subclass Foo of length 3 opens with
            // "Foo(3) [".
            open = (constructor == "Array" ? std::string() : constructor + "(" + std::to_string(length) + ") ") + "[";
            close = "]";
            extras = Extras::kArray;
            keysSkipIndices = true;
            body = Body::kArray;
        } else if (object->IsTypedArray()) {
            const std::size_t length = object.As<v8::TypedArray>()->Length();
            open = constructor + "(" + std::to_string(length) + ") [";
            close = "]";
            extras = Extras::kArray;
            keysSkipIndices = true;
            body = Body::kTypedArray;
        } else if (object->IsMap()) {
            open = constructor + "(" + std::to_string(object.As<v8::Map>()->Size()) + ") {";
            body = Body::kMap;
        } else if (object->IsSet()) {
            open = constructor + "(" + std::to_string(object.As<v8::Set>()->Size()) + ") {";
            body = Body::kSet;
        } else if (object->IsFunction()) {
            if (!FunctionBase(object.As<v8::Function>(), &base)) return false;
        } else if (object->IsRegExp()) {
            Local<v8::RegExp> regexp = object.As<v8::RegExp>();
            std::string source;
            if (!ToText(regexp->GetSource(), &source)) return false;
            std::string flags;
            const int f = regexp->GetFlags();
            // Flags are always listed in this fixed order, whatever order the script wrote them
            // in, so a regular expression ab with flags i and g prints "/ab/gi".
            const std::pair<int, char> kFlags[] = {{v8::RegExp::kHasIndices, 'd'}, {v8::RegExp::kGlobal, 'g'},
                                                   {v8::RegExp::kIgnoreCase, 'i'}, {v8::RegExp::kLinear, 'l'},
                                                   {v8::RegExp::kMultiline, 'm'},  {v8::RegExp::kDotAll, 's'},
                                                   {v8::RegExp::kUnicode, 'u'},    {v8::RegExp::kSticky, 'y'}};
            for (const auto& [bit, letter] : kFlags) {
                if (f & bit) flags += letter;
            }
            base = "/" + source + "/" + flags;
        } else if (object->IsDate()) {
            base = IsoDate(object.As<v8::Date>()->ValueOf());
        } else if (object->IsNativeError()) {
            if (!ErrorBase(object, &base)) return false;
        } else if (object->IsNumberObject() || object->IsStringObject() || object->IsBooleanObject() ||
                   object->IsBigIntObject() || object->IsSymbolObject()) {
            Local<Value> primitive;
            const char* kind = "Number";
            if (object->IsNumberObject()) {
                primitive = v8::Number::New(isolate_, object.As<v8::NumberObject>()->ValueOf());
            } else if (object->IsStringObject()) {
                kind = "String";
                primitive = object.As<v8::StringObject>()->ValueOf();
                // The characters already show in the primitive, so new String("ab") prints
                // "[String: 'ab']" without index keys.
                keysSkipIndices = true;
            } else if (object->IsBooleanObject()) {
                kind = "Boolean";
                primitive = v8::Boolean::New(isolate_, object.As<v8::BooleanObject>()->ValueOf());
            } else if (object->IsBigIntObject()) {
                kind = "BigInt";
                primitive = object.As<v8::BigIntObject>()->ValueOf();
            } else {
                kind = "Symbol";
                primitive = object.As<v8::SymbolObject>()->ValueOf();
            }
            std::string text;
            if (!FormatPrimitive(primitive, &text)) return false;
            base = std::string("[") + kind + ": " + text + "]";
        } else if (object->IsArrayBuffer()) {
            open = "ArrayBuffer {";
            // The contents and byteLength go in as ready-made entries, while the body stays
            // kProperties for any own keys.
            output.push_back(BufferContents(object.As<v8::ArrayBuffer>()));
            output.push_back("byteLength: " + std::to_string(object.As<v8::ArrayBuffer>()->ByteLength()));
        } else if (object->IsPromise()) {
            open = "Promise {";
            Local<v8::Promise> promise = object.As<v8::Promise>();
            if (promise->State() == v8::Promise::kPending) {
                output.push_back("<pending>");
            } else {
                std::string text;
                indentation_ += 2;
                // The settled value is formatted one level deeper than the promise, which counts
                // toward the depth limit.
                const bool ok = Format(promise->Result(), recurseTimes + 1, &text);
                indentation_ -= 2;
                if (!ok) return false;
                output.push_back(promise->State() == v8::Promise::kRejected ? "<rejected> " + text : text);
            }
        } else if (object->IsWeakMap() || object->IsWeakSet()) {
            open = constructor + " {";
            output.push_back("<items unknown>");
        } else if (nullPrototype) {
            open = "[Object: null prototype] {";
        } else if (constructor != "Object") {
            open = constructor + " {";
        }

        Local<Array> keys;
        if (!Keys(object, keysSkipIndices, &keys)) return false;
        // Objects with nothing to show print as open plus close, such as "{}", "[]" or "Map(0)
        // {}". Objects that have a base, such as a function without properties, print the base
        // alone, as in "[Function: f]".
        if (keys->Length() == 0 && output.empty()) {
            bool nothing = true;
            switch (body) {
                case Body::kArray: nothing = object.As<Array>()->Length() == 0; break;
                case Body::kTypedArray: nothing = object.As<v8::TypedArray>()->Length() == 0; break;
                case Body::kMap: nothing = object.As<v8::Map>()->Size() == 0; break;
                case Body::kSet: nothing = object.As<v8::Set>()->Size() == 0; break;
                case Body::kProperties: break;
            }
            if (nothing) {
                *out = base.empty() ? open + close : base;
                return true;
            }
        }
        // recurseTimes is 0 for the top value. With depth 2, levels 0 to 2 are expanded, and an
        // object at level 3 prints as "[Object]", "[Array]" or "[Foo]".
        if (recurseTimes > depth_) {
            *out = object->IsArray()
                       ? "[Array]"
                       : "[" + (nullPrototype ? std::string("Object: null prototype") : constructor) + "]";
            return true;
        }
        ++recurseTimes;
        // Pushed before the body and popped after it, so only ancestors count as cycles.
        seen_.push_back(object);
        // Every expanded descendant overwrites this value. When Reduce runs, currentDepth_ minus
        // recurseTimes is therefore how far the most recently expanded branch reached below this
        // object.
        currentDepth_ = recurseTimes;

        bool ok = true;
        switch (body) {
            case Body::kArray:
                ok = FormatArrayElements(object, object.As<Array>()->Length(), recurseTimes, &output);
                break;
            case Body::kTypedArray: ok = FormatTypedArray(object.As<v8::TypedArray>(), &output); break;
            case Body::kMap: ok = FormatEntries(object.As<v8::Map>()->AsArray(), true, recurseTimes, &output); break;
            case Body::kSet: ok = FormatEntries(object.As<v8::Set>()->AsArray(), false, recurseTimes, &output); break;
            case Body::kProperties: break;
        }
        for (std::uint32_t i = 0; ok && i < keys->Length(); ++i) {
            Local<Value> key;
            std::string text;
            ok = keys->Get(context_, i).ToLocal(&key) &&
                 FormatProperty(object, key, recurseTimes, Extras::kObject, &text);
            if (ok) output.push_back(std::move(text));
        }
        seen_.pop_back();
        if (!ok) return false;

        // After a cycle back to this object, o = {}; o.self = o prints "<ref *1> { self: [Circular
        // *1] }".
        for (const auto& [target, index] : circular_) {
            if (target->StrictEquals(object)) {
                const std::string reference = "<ref *" + std::to_string(index) + ">";
                base = base.empty() ? reference : reference + " " + base;
                break;
            }
        }
        *out =
            Reduce(output, base, open, close,
                   extras == Extras::kArray && body == Body::kArray ? object : Local<Object>(), extras, recurseTimes);
        return true;
    }

    // Node's grouping of more than six short array entries into columns.
    std::vector<std::string> GroupArrayElements(const std::vector<std::string>& output, Local<Object> array) {
        std::size_t outputLength = output.size();
        // A trailing "... N more items" line is kept out of the columns and appended after them.
        if (!output.empty() && output.back().compare(0, 4, "... ") == 0) --outputLength;
        const int separatorSpace = 2;
        std::vector<int> dataLength(outputLength);
        int totalLength = 0;
        int maxLength = 0;
        for (std::size_t i = 0; i < outputLength; ++i) {
            dataLength[i] = Width(output[i]);
            totalLength += dataLength[i] + separatorSpace;
            maxLength = std::max(maxLength, dataLength[i]);
        }
        const int actualMax = maxLength + separatorSpace;
        // No grouping happens when three of the widest entries would not fit the break length. It
        // also skips grouping unless the entries are short (at most six wide) or the total width
        // exceeds five times the widest.
        if (actualMax * 3 + indentation_ >= kBreakLength ||
            !(static_cast<double>(totalLength) / actualMax > 5 || maxLength <= 6)) {
            return output;
        }
        const double averageBias =
            std::sqrt(actualMax - static_cast<double>(totalLength) / static_cast<double>(output.size()));
        const double biasedMax = std::max(actualMax - 3 - averageBias, 1.0);
        // Example: elements 1 through 10 have a total width of 31 and actualMax 4. The bias is
        // sqrt(0.9), biasedMax is clamped to 1, and the estimate is round(sqrt(25)) = 5. The
        // limits are 80/4 = 20, then 12 and 15, so 5 columns are used. The rows become "1, 2, 3,
        // 4,  5" and "6, 7, 8, 9, 10".
        const int columns = std::min(
            {static_cast<int>(std::round(std::sqrt(2.5 * biasedMax * static_cast<double>(outputLength)) / biasedMax)),
             (kBreakLength - indentation_) / actualMax, kCompact * 4, 15});
        if (columns <= 1) return output;
        std::vector<int> maxLineLength;
        for (int i = 0; i < columns; ++i) {
            int lineLength = 0;
            for (std::size_t j = static_cast<std::size_t>(i); j < outputLength;
                 j += static_cast<std::size_t>(columns)) {
                lineLength = std::max(lineLength, dataLength[j]);
            }
            // Each column's width is its widest entry plus the separator, measured down every row
            // of that column.
            maxLineLength.push_back(lineLength + separatorSpace);
        }
        // Numbers line up on the right, everything else on the left.
        bool padStart = !array.IsEmpty();
        for (std::size_t i = 0; padStart && i < outputLength; ++i) {
            Local<Value> element;
            if (!array->Get(context_, static_cast<std::uint32_t>(i)).ToLocal(&element) ||
                !(element->IsNumber() || element->IsBigInt())) {
                padStart = false;
            }
        }
        auto pad = [&](const std::string& text, int width, int textWidth) {
            const std::string fill(static_cast<std::size_t>(std::max(0, width - textWidth)), ' ');
            return padStart ? fill + text : text + fill;
        };
        std::vector<std::string> grouped;
        for (std::size_t i = 0; i < outputLength; i += static_cast<std::size_t>(columns)) {
            const std::size_t max = std::min(i + static_cast<std::size_t>(columns), outputLength);
            std::string line;
            std::size_t j = i;
            // Each entry except the last in a row carries its ", " and is padded to its column
            // width; the last is padded only for right alignment.
            for (; j < max - 1; ++j) line += pad(output[j] + ", ", maxLineLength[j - i], dataLength[j] + 2);
            if (padStart) {
                line += pad(output[j], maxLineLength[j - i] - separatorSpace, dataLength[j]);
            } else {
                line += output[j];
            }
            grouped.push_back(std::move(line));
        }
        if (outputLength < output.size()) grouped.push_back(output.back());
        return grouped;
    }

    std::string Reduce(std::vector<std::string> output, const std::string& base, const std::string& open,
                       const std::string& close, Local<Object> array, Extras extras, int recurseTimes) {
        const std::size_t entries = output.size();
        if (extras == Extras::kArray && entries > 6) output = GroupArrayElements(output, array);
        // One line is tried only within kCompact levels of nesting and only when grouping left the
        // entry count unchanged. Grouped rows always go one per line.
        if (currentDepth_ - recurseTimes < kCompact && entries == output.size()) {
            // On one line when everything fits in the break length.
            const int start = static_cast<int>(output.size()) + indentation_ + Width(open) + Width(base) + 10;
            int total = static_cast<int>(output.size()) + start;
            bool fits = total + static_cast<int>(output.size()) <= kBreakLength;
            for (std::size_t i = 0; fits && i < output.size(); ++i) {
                total += Width(output[i]);
                fits = total <= kBreakLength;
            }
            fits = fits && !Contains(base, "\n");
            if (fits) {
                std::string joined;
                for (std::size_t i = 0; i < output.size(); ++i) joined += (i ? ", " : "") + output[i];
                // An entry with a line break inside, such as a nested multi-line object, forces
                // the one-entry-per-line form.
                if (!Contains(joined, "\n")) {
                    return (base.empty() ? "" : base + " ") + open + " " + joined + " " + close;
                }
            }
        }
        // In the multi-line form, entries sit two spaces deeper than indentation_ and the closing
        // bracket sits at indentation_.
        const std::string indentation = "\n" + std::string(static_cast<std::size_t>(indentation_), ' ');
        std::string text = (base.empty() ? "" : base + " ") + open + indentation + "  ";
        for (std::size_t i = 0; i < output.size(); ++i) text += (i ? "," + indentation + "  " : "") + output[i];
        return text + indentation + close;
    }

    Local<Context> context_;
    Isolate* isolate_;
    int depth_;
    int indentation_ = 0;
    int currentDepth_ = 0;
    std::vector<Local<Object>> seen_;
    std::vector<std::pair<Local<Object>, int>> circular_;
};

// JavaScript's parseInt / parseFloat of a text: the longest number at its
// start, NaN when there is none.
double ParseLeadingNumber(const std::string& text, bool integer) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    char* end = nullptr;
    double value = 0;
    if (integer) {
        const char* digits = begin + (*begin == '-' || *begin == '+' ? 1 : 0);
        const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        // Integer mode reads base 16 after an optional sign and "0x", otherwise base 10. So "42px"
        // gives 42, "0x1A" gives 26 and "42.9" gives 42.
        value = static_cast<double>(std::strtoll(begin, &end, hex ? 16 : 10));
    } else {
        // Float mode takes the longest decimal prefix, so "3.5e2kg" gives 350.
        value = std::strtod(begin, &end);
    }
    // No characters consumed means no number, as for "abc", which gives NaN.
    return end == begin ? std::nan("") : value;
}

std::string NumberText(Isolate* isolate, Local<Context> context, double value) {
    // The sign of -0 is lost in string conversion, so it is written out here.
    if (value == 0 && std::signbit(value)) return "-0";
    std::string text;
    js::ToUtf8(isolate, context, v8::Number::New(isolate, value), &text);
    return text;
}

}  // namespace

bool InspectValue(Local<Context> context, Local<Value> value, int depth, std::string* out) {
    // Each call uses a fresh Inspector, so cycle numbering starts at 1 and indentation at 0.
    Inspector inspector(context, depth);
    return inspector.Format(value, 0, out);
}

bool FormatConsoleArguments(const v8::FunctionCallbackInfo<Value>& info, int first, std::string* out) {
    Isolate* isolate = info.GetIsolate();
    Local<Context> context = isolate->GetCurrentContext();
    const int count = info.Length();
    std::string text;
    int a = first;
    std::string join;
    if (a < count && info[a]->IsString()) {
        std::string format;
        if (!js::ToUtf8(isolate, context, info[a], &format)) return false;
        // A lone format string is returned untouched, including any "%%".
        if (a + 1 == count) {
            *out = std::move(format);
            return true;
        }
        std::size_t lastPos = 0;
        // The scan stops one short of the end, so a trailing '%' stays literal; the character
        // after each '%' is consumed as its directive.
        for (std::size_t i = 0; i + 1 < format.size(); ++i) {
            if (format[i] != '%') continue;
            const char next = format[++i];
            // Placeholders take arguments only while some remain; after that, only "%%" is still
            // collapsed.
            if (a + 1 != count) {
                std::string piece;
                bool placeholder = true;
                switch (next) {
                    case 's': {
                        Local<Value> arg = info[++a];
                        // Objects, symbols, bigints and numbers are inspected with depth 0, so -0
                        // prints "-0" and a bigint 5 prints "5n". Other values use plain string
                        // conversion.
                        if (arg->IsObject()) {
                            if (!InspectValue(context, arg, 0, &piece)) return false;
                        } else if (arg->IsSymbol() || arg->IsBigInt() || arg->IsNumber()) {
                            if (!InspectValue(context, arg, 0, &piece)) return false;
                        } else if (!js::ToUtf8(isolate, context, arg, &piece)) {
                            return false;
                        }
                        break;
                    }
                    case 'd':
                    case 'i':
                    case 'f': {
                        Local<Value> arg = info[++a];
                        if (arg->IsBigInt()) {
                            if (!InspectValue(context, arg, 0, &piece)) return false;
                            break;
                        }
                        if (arg->IsSymbol()) {
                            piece = "NaN";
                            break;
                        }
                        double number = 0;
                        // %d converts the whole value to a number. %i and %f instead parse its
                        // text, so %i of "42.9" gives 42 and %f of "1.5abc" gives 1.5.
                        if (next == 'd') {
                            if (!js::ToNumber(context, arg, &number)) return false;
                        } else {
                            std::string argText;
                            if (!js::ToUtf8(isolate, context, arg, &argText)) return false;
                            number = ParseLeadingNumber(argText, next == 'i');
                        }
                        piece = NumberText(isolate, context, number);
                        break;
                    }
                    case 'j': {
                        v8::TryCatch catcher(isolate);
                        if (!js::Stringify(context, info[++a], &piece)) {
                            // A terminated execution is rethrown so that termination reaches the
                            // caller instead of being printed.
                            if (catcher.HasTerminated()) {
                                catcher.ReThrow();
                                return false;
                            }
                            // Cyclic values print as Node prints them; any
                            // other failure is the script's own error.
                            std::string error;
                            js::ToUtf8(isolate, context, catcher.Exception(), &error);
                            if (error.find("circular") == std::string::npos) {
                                catcher.ReThrow();
                                return false;
                            }
                            piece = "[Circular]";
                        }
                        break;
                    }
                    case 'o':
                        // %o expands four levels of nesting and %O two.
                        if (!InspectValue(context, info[++a], 4, &piece)) return false;
                        break;
                    case 'O':
                        if (!InspectValue(context, info[++a], 2, &piece)) return false;
                        break;
                    // %c consumes its argument and prints nothing.
                    case 'c': ++a; break;
                    case '%':
                        // "%%" copies the text up to and including the first '%' and skips the
                        // second, leaving one '%'.
                        text += format.substr(lastPos, i - lastPos);
                        lastPos = i + 1;
                        placeholder = false;
                        break;
                    // An unknown directive letter stays as literal text and consumes no argument.
                    default: placeholder = false; break;
                }
                if (!placeholder) continue;
                // The literal text before the '%' is copied, then the piece. For "x=%d!" with 7,
                // this gives "x=" then "7", and the tail "!" is added after the scan, giving
                // "x=7!".
                if (lastPos != i - 1) text += format.substr(lastPos, i - 1 - lastPos);
                text += piece;
                lastPos = i + 1;
            } else if (next == '%') {
                text += format.substr(lastPos, i - lastPos);
                lastPos = i + 1;
            }
        }
        // lastPos moves only when a placeholder or "%%" was handled. Then a moves past the last
        // consumed argument, and the rest follow after a space. Otherwise a still points at the
        // format string, which the loop below prints as a plain string.
        if (lastPos != 0) {
            ++a;
            join = " ";
            if (lastPos < format.size()) text += format.substr(lastPos);
        }
    }
    // Remaining string arguments print raw; other values are inspected two levels deep, each
    // separated by one space.
    for (; a < count; ++a) {
        text += join;
        std::string piece;
        if (info[a]->IsString()) {
            if (!js::ToUtf8(isolate, context, info[a], &piece)) return false;
        } else if (!InspectValue(context, info[a], 2, &piece)) {
            return false;
        }
        text += piece;
        join = " ";
    }
    *out = std::move(text);
    return true;
}

}  // namespace qfjsbinding
