/*
 * Converts between script values and UTF-8 text for the host: ToUtf8 and Stringify read values out
 * through one shared writer, NewString makes script strings and reports oversize text as a
 * RangeError, and the two host variants cut text at its first NUL byte.
 */
#include "engine/binding/js_convert.h"

#include <limits>

namespace qfjsbinding::js {

namespace {

// Sizes the buffer with Utf8Length, then writes without a terminator, replacing invalid sequences
// such as lone surrogates; an empty string skips the write.
bool StringToUtf8(Isolate* isolate, Local<String> str, std::string* out) {
    const int length = str->Utf8Length(isolate);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0) {
        str->WriteUtf8(isolate, text.data(), length, nullptr,
                       String::NO_NULL_TERMINATION | String::REPLACE_INVALID_UTF8);
    }
    *out = std::move(text);
    return true;
}

}  // namespace

bool ToUtf8(Isolate* isolate, Local<v8::Context> context, Local<v8::Value> value, std::string* out) {
    Local<String> str;
    if (value->IsString()) {
        str = value.As<String>();
    } else if (!value->ToString(context).ToLocal(&str)) {
        return false;
    }
    return StringToUtf8(isolate, str, out);
}

bool ToHostText(Isolate* isolate, Local<v8::Context> context, Local<v8::Value> value, std::string* out) {
    if (!ToUtf8(isolate, context, value, out)) return false;
    // Host text ends at the first NUL: "ab\0c" gives "ab".
    const std::size_t nul = out->find('\0');
    if (nul != std::string::npos) out->resize(nul);
    return true;
}

void ThrowRangeError(Isolate* isolate, const char* message) {
    // While execution is terminating no new exception is thrown.
    if (isolate->IsExecutionTerminating()) return;
    Local<String> text;
    if (!String::NewFromUtf8(isolate, message).ToLocal(&text)) return;
    isolate->ThrowException(v8::Exception::RangeError(text));
}

bool NewString(Isolate* isolate, std::string_view text, Local<String>* out) {
    // The engine refuses strings beyond its maximum length; tell the script.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
             .ToLocal(out)) {
        ThrowRangeError(isolate, "Text too long for a script string");
        return false;
    }
    return true;
}

bool NewHostString(Isolate* isolate, const std::string& text, Local<String>* out) {
    // With no NUL, npos makes substr keep the whole text.
    const std::size_t nul = text.find('\0');
    return NewString(isolate, std::string_view(text).substr(0, nul), out);
}

bool Stringify(Local<v8::Context> context, Local<v8::Value> value, std::string* out) {
    Local<String> json;
    if (!v8::JSON::Stringify(context, value).ToLocal(&json)) return false;
    return StringToUtf8(context->GetIsolate(), json, out);
}

}  // namespace qfjsbinding::js
