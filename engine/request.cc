/*
 * Turns the host's JSON request text into a filled TJSFilterContext, and a run's outcome back into
 * JSON. ParseRequest checks the whole text. ApplyRequest then reads keys in a fixed order, writing
 * each into the context as soon as it is read and returning the first failing key's status, so a
 * failed request can leave earlier fields set. Pointers arrive as strings decoded by str2ptr and
 * leave as decimal addresses from Address. BuildResultJson reports pictures only for a run status
 * of 0, choosing between the version 8 picture and the version 7 layers by isVersion8.
 */
#include "engine/request.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include "engine/context/filter_context.h"
#include "engine/context/pointer_text.h"
#include "engine/debugger/debug_request.h"
#include "engine/diagnostics.h"
#include "tools/bounded_json.h"

namespace qfjsbinding {

namespace {

// Request statuses: a required key missing or of the wrong type, or present
// but unparsable as a pointer.
struct PointerKey {
    const char* key;
    int missing;
    int unparsable;
};

const picojson::value* Find(const picojson::object& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &it->second;
}

// 0 on success, else the status.
int ReadPointer(const picojson::object& obj, const PointerKey& k, const void** out) {
    // Absence and a non-string value share the `missing` status; only a string that str2ptr
    // rejects gets `unparsable`.
    const picojson::value* v = Find(obj, k.key);
    if (!v || !v->is<std::string>()) return k.missing;
    if (!str2ptr(v->get<std::string>(), out)) return k.unparsable;
    return 0;
}

int ReadNumber(const picojson::object& obj, const char* key, int missing, double* out) {
    const picojson::value* v = Find(obj, key);
    // A number written as a string, or a boolean, counts as missing; picojson holds every JSON
    // number as a double.
    if (!v || !v->is<double>()) return missing;
    *out = v->get<double>();
    return 0;
}

template <typename Proc>
Proc AsProc(const void* p) {
    // const_cast drops const so the address can be reinterpreted as a callback function pointer
    // type.
    return reinterpret_cast<Proc>(const_cast<void*>(p));
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    // Widening to 64 bits makes the sum exact before clamping: Left 2147483000 plus Width 1000
    // gives 2147483647 instead of wrapping.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

std::string Address(const void* p) {
    // Decimal text of the address: a pointer at 0x10 becomes "16".
    return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    // NaN maps to 0; infinities pass the checks below and saturate.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // The range is checked on the double before the cast, because converting an out-of-range
    // double to int32 is undefined. For example, 3e9 gives 2147483647, and -2.7 truncates to -2.
    if (t >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (t <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

std::string ParseRequest(const char* text, picojson::value* out) {
    // The text runs up to its terminating NUL, so nothing after an embedded NUL byte is parsed.
    const char* end = text;
    while (*end) ++end;
    // A number beyond the range of a double (1e999) is valid JSON: it is kept
    // as the largest double of its sign, so that it saturates like any other
    // huge number when it is truncated. Nesting is bounded (bounded_json.h).
    std::string error;
    bool tooDeep = false;
    const char* rest = ParseBoundedJson(text, end, HugeNumbers::kSaturate, out, &error, &tooDeep);
    if (tooDeep)
        return "The request nests arrays and objects more than " + std::to_string(kMaxJsonDepth) + " levels deep";
    if (!error.empty()) return error;
    while (rest != end && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    // Only whitespace may follow the value: "{} x" fails here even though the object itself
    // parsed.
    if (rest != end) return "syntax error: unexpected text after the JSON value";
    return std::string();
}

int ApplyRequest(const picojson::value& request, TJSFilterContext* context) {
    static const picojson::object kEmpty;
    // A request that is not an object is read as an empty object, so it fails on the first
    // required key, FileName, with status 50.
    const picojson::object& obj = request.is<picojson::object>() ? request.get<picojson::object>() : kEmpty;
    int status = 0;

    // 1. FileName
    const picojson::value* fileName = Find(obj, "FileName");
    if (!fileName || !fileName->is<std::string>()) return 50;
    context->fileName = fileName->get<std::string>();

    // 2. HostData
    if ((status = ReadPointer(obj, {"HostData", 51, 52}, &context->hostData))) return status;

    // 3. V7Layers (optional; absent or not an array means none for this run)
    const picojson::value* layers = Find(obj, "V7Layers");
    // The context keeps a pointer into the request's array, so the parsed request must outlive any
    // use of v7LayerHandles.
    context->v7LayerHandles = layers && layers->is<picojson::array>() ? &layers->get<picojson::array>() : nullptr;

    // 4. SourcePicture
    const picojson::value* sourceInfo = Find(obj, "SourcePicture");
    if (!sourceInfo || !sourceInfo->is<picojson::object>()) return 101;
    // Another pointer into the request: the picojson value passed in must stay alive while the
    // context uses sourcePictureInfo.
    context->sourcePictureInfo = &sourceInfo->get<picojson::object>();

    // 5, 6. Picture pointers
    if ((status = ReadPointer(obj, {"SourcePicturePtr", 103, 104}, &context->sourcePicture))) return status;
    if ((status = ReadPointer(obj, {"TargetPicturePtr", 105, 106}, &context->targetPicture))) return status;

    // 7. SelColor
    const picojson::value* selColor = Find(obj, "SelColor");
    if (!selColor || !selColor->is<picojson::object>()) return 111;
    const picojson::object& color = selColor->get<picojson::object>();
    if ((status = ReadNumber(color, "R", 112, &context->selColorR))) return status;
    if ((status = ReadNumber(color, "G", 113, &context->selColorG))) return status;
    if ((status = ReadNumber(color, "B", 114, &context->selColorB))) return status;
    if ((status = ReadNumber(color, "A", 115, &context->selColorA))) return status;
    // "I" is read as a double and truncated: 3.9 gives index 3.
    double index = 0;
    if ((status = ReadNumber(color, "I", 116, &index))) return status;
    context->selColorIndex = TruncateToInt32(index);

    // 8. Selection (optional)
    const picojson::value* selection = Find(obj, "Selection");
    if (selection && selection->is<picojson::object>()) {
        const picojson::object& sel = selection->get<picojson::object>();
        // The optional is reset to a zeroed RECT first, so a failure midway leaves a partly set
        // selection with zeros in the unread edges.
        context->selection = RECT{};
        RECT& rect = *context->selection;
        double value = 0;
        if ((status = ReadNumber(sel, "Left", 122, &value))) return status;
        rect.left = TruncateToInt32(value);
        if ((status = ReadNumber(sel, "Top", 123, &value))) return status;
        rect.top = TruncateToInt32(value);
        if ((status = ReadNumber(sel, "Width", 124, &value))) return status;
        // Width and Height become right and bottom edges: Left 10 with Width 20 gives right 30.
        rect.right = SaturatingAdd(rect.left, TruncateToInt32(value));
        if ((status = ReadNumber(sel, "Height", 125, &value))) return status;
        rect.bottom = SaturatingAdd(rect.top, TruncateToInt32(value));
    }

    // 9. Parameters (optional): the list always has 256 entries.
    context->userParams.resize(256);
    const picojson::value* parameters = Find(obj, "Parameters");
    if (parameters && parameters->is<picojson::array>()) {
        const picojson::array& params = parameters->get<picojson::array>();
        // An array longer than 256 fails with status 132 before any entry is copied.
        if (params.size() > 256) return 132;
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Entries that are neither strings nor numbers (null, booleans, objects) leave their
            // slot untouched.
            if (params[i].is<std::string>()) {
                context->userParams[i] = params[i].get<std::string>();
            } else if (params[i].is<double>()) {
                // Six digits after the point, independent of the host's locale.
                char buffer[512];
                const auto written =
                    std::to_chars(buffer, buffer + sizeof buffer, params[i].get<double>(), std::chars_format::fixed, 6);
                context->userParams[i].assign(buffer, written.ptr);
            }
        }
    }

    // 10-14. Callbacks
    const void* proc = nullptr;
    if ((status = ReadPointer(obj, {"ProgressProc", 141, 142}, &proc))) return status;
    context->progressProc = AsProc<QFJS_ProgressProc>(proc);
    if ((status = ReadPointer(obj, {"ShowMessage", 143, 144}, &proc))) return status;
    context->showMessageProc = AsProc<QFJS_ShowMessageProc>(proc);
    if ((status = ReadPointer(obj, {"SetStatus", 145, 146}, &proc))) return status;
    context->setStatusProc = AsProc<QFJS_SetStatusProc>(proc);
    if ((status = ReadPointer(obj, {"GetV7Bitmap", 147, 148}, &proc))) return status;
    context->getV7BitmapProc = AsProc<QFJS_GetV7BitmapProc>(proc);
    if ((status = ReadPointer(obj, {"GetV7LayerData", 149, 150}, &proc))) return status;
    context->getV7LayerDataProc = AsProc<QFJS_GetV7LayerDataProc>(proc);

    // 15. Document
    if ((status = ReadPointer(obj, {"Document", 161, 162}, &context->document))) return status;

    // 16. ScriptFile (optional), then the script's base directory.
    const picojson::value* scriptFile = Find(obj, "ScriptFile");
    if (scriptFile && scriptFile->is<std::string>()) context->scriptFile = scriptFile->get<std::string>();
    const boost::filesystem::path script(context->scriptFile);
    // A relative or empty ScriptFile makes the process's current folder the base.
    if (script.is_absolute()) {
        context->scriptBaseDir = script.parent_path();
    } else {
        boost::system::error_code ignored;
        context->scriptBaseDir = boost::filesystem::current_path(ignored);
    }

    // 17. V7ActiveLayerIndex (optional)
    const picojson::value* active = Find(obj, "V7ActiveLayerIndex");
    if (active && active->is<double>()) context->v7ActiveLayerIndex = TruncateToInt32(active->get<double>());

    // Extensions, set anew by every request: a host that does not name them
    // gets none of them, whatever an earlier request asked for.
    if ((status = inspector::ReadDebugRequest(obj, &context->debugging.request))) return status;
    if ((status = ReadOptionalPointer(obj, "ConsoleProc", kConsoleProcUnparsable, &proc))) return status;
    context->console.Start(AsProc<QFJS_ConsoleProc>(proc));
    if ((status = ReadOptionalPointer(obj, "BitmapPixels", kBitmapPixelsUnparsable, &proc))) return status;
    context->bitmapPixelsProc = AsProc<QFJS_BitmapPixelsProc>(proc);
    const picojson::value* diagnostics = Find(obj, "Diagnostics");
    // Diagnostics is on only for a JSON true; a string "true" or a number leaves it off.
    context->diagnostics.Start(diagnostics && diagnostics->is<bool>() && diagnostics->get<bool>());

    return 0;
}

std::string BuildResultJson(const TJSFilterContext* context, int runStatus, const std::string& message) {
    picojson::object result;
    if (runStatus == 0) {
        if (context->isVersion8) {
            result["V8ResultPicture"] = picojson::value(Address(context->resultPicture));
        } else {
            picojson::array layers;
            // Layers appear in the iteration order of v7ResultLayers. Optional fields are written
            // only when set, so the host sees absent keys rather than defaults.
            for (const auto& [index, layer] : context->v7ResultLayers) {
                picojson::object entry;
                entry["Index"] = picojson::value(static_cast<std::int64_t>(index));
                entry["Image"] = picojson::value(Address(layer.image));
                entry["Alpha"] = picojson::value(Address(layer.alpha));
                if (layer.name) entry["Name"] = picojson::value(*layer.name);
                if (layer.posX) entry["PosX"] = picojson::value(static_cast<std::int64_t>(*layer.posX));
                if (layer.posY) entry["PosY"] = picojson::value(static_cast<std::int64_t>(*layer.posY));
                if (layer.hidden) entry["Hidden"] = picojson::value(*layer.hidden);
                if (layer.opacity) entry["Opacity"] = picojson::value(static_cast<std::int64_t>(*layer.opacity));
                layers.emplace_back(std::move(entry));
            }
            result["V7ResultLayers"] = picojson::value(std::move(layers));
        }
    }
    // ScriptResult and ErrorMessage are written for every status, success included.
    result["ScriptResult"] = picojson::value(static_cast<std::int64_t>(runStatus));
    result["ErrorMessage"] = picojson::value(message);
    // Only a request that asked for a profile can get this key.
    if (!context->debugging.profileError.empty()) {
        result["CpuProfileError"] = picojson::value(context->debugging.profileError);
    }
    AddErrorDetails(context, runStatus, &result);
    // picojson::object is a std::map, so serialize emits keys in byte order.
    return picojson::value(std::move(result)).serialize();
}

std::string BuildParseFailureJson(const std::string& parserMessage) {
    // Only a "message" key is written: no request was applied, so there is no run status or
    // context to report.
    picojson::object result;
    result["message"] = picojson::value(parserMessage);
    return picojson::value(std::move(result)).serialize();
}

}  // namespace qfjsbinding
