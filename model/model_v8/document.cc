// The version 8 "Document" class: the host document the filter runs in (its
// file path, current colour and selection), read from the host on every
// access.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "model/model_v8/classes_v8.h"
#include "model/model_v8/color_object.h"
#include "model/model_v8/host_wrap.h"

namespace qfjsbinding {

namespace {

enum DocumentMember : int { kFilePath, kCurrentColor };

// Serves both accessors, picking the member from the number stored as the accessor's data; a
// wrapper without a host document reads null through HostOrNull.
void Document_GetMember(Local<Name>, const PropertyCallbackInfo<Value>& info) {
    IQFDocument* document = HostOrNull<IQFDocument>(info);
    if (!document) return;
    Isolate* isolate = info.GetIsolate();
    switch (MemberOf(info.Data())) {
        case kFilePath: {
            // Paths reach scripts with forward slashes only; nothing else changes.
            std::string path = document->GetFilePath();
            std::replace(path.begin(), path.end(), '\\', '/');
            Local<v8::String> text;
            if (js::NewHostString(isolate, path, &text)) info.GetReturnValue().Set(text);
            return;
        }
        case kCurrentColor: {
            double red = 0, green = 0, blue = 0, alpha = 0;
            int index = 0;
            // The host fills the five values through references; any it leaves alone stay zero.
            document->GetCurrentColor(red, green, blue, alpha, index);
            Local<v8::Object> color;
            // Builds a detached colour value from the host's numbers, so the script gets a fresh
            // object on every read. If making it fails, the return value is left unset.
            if (!NewValueColorObject(isolate->GetCurrentContext(), ContextOf(isolate), red, green, blue, alpha, index,
                                     &color)) {
                return;
            }
            info.GetReturnValue().Set(color);
            return;
        }
    }
}

void Document_IsSelected(const FunctionCallbackInfo<Value>& info) {
    IQFDocument* document = HostOf<IQFDocument>(info);
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Reads two Int32 coordinates; a missing host document counts as a refusal, and OrNull then
    // leaves null as the result.
    if (!Args(info, 2, document != nullptr).Int32(&x).Int32(&y).OrNull()) return;
    // The Args check has already ruled out a null document here.
    info.GetReturnValue().Set(document->IsSelected(x, y));
}

// The members Document shares with other classes.
constexpr MethodCallback Document_Jsonize = HostJsonize<IQFDocument>;
constexpr MethodCallback Document_Equals = HostEquals<IQFDocument, &TJSFilterContext::documentTemplate>;

}  // namespace

// The accessor and method tables are static, so every build of the class reads the same rows;
// member numbers in kAccessors must match DocumentMember.
Local<v8::FunctionTemplate> NewDocumentClass(Isolate* isolate) {
    static constexpr AccessorRow kAccessors[] = {
        ReadOnly<Document_GetMember>("FilePath", kFilePath),
        ReadOnly<Document_GetMember>("CurrentColor", kCurrentColor),
    };
    static constexpr MethodRow kMethods[] = {
        Method<Document_IsSelected>("IsSelected"),
        Method<Document_Jsonize>("Jsonize"),
        Method<Document_Equals>("Equals"),
    };
    return BuildClass(isolate, {"Document", 2, kAccessors, kMethods});
}

}  // namespace qfjsbinding
