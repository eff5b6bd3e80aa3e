/*
 * Fills a DebugRequest from the request's optional keys, checking them in turn and returning the
 * status of the first malformed one. The output is reset first, so an early return leaves defaults
 * for every key not yet read.
 */
#include "engine/debugger/debug_request.h"

#include <cmath>

#include "engine/context/pointer_text.h"

namespace qfjsbinding::inspector {

namespace {

// Returns a pointer into `object` rather than a copy, so it is valid only while the object lives;
// null when the key is absent.
const picojson::value* Find(const picojson::object& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

}  // namespace

int ReadDebugRequest(const picojson::object& request, DebugRequest* out) {
    *out = DebugRequest();

    // Like the other optional keys, "Inspector" of another type is absent;
    // inside it, a member of the wrong type is refused, since the host
    // plainly asked for a debugger.
    const picojson::value* inspector = Find(request, "Inspector");
    if (inspector && inspector->is<picojson::object>()) {
        const picojson::object& options = inspector->get<picojson::object>();
        out->inspect = true;
        if (const picojson::value* port = Find(options, "Port")) {
            if (!port->is<double>()) return kInspectorMalformed;
            const double number = port->get<double>();
            // Only whole numbers from 0 to 65535 pass, so the cast below cannot wrap. For example,
            // 8080 passes, 8080.5 fails the trunc test, and -1 or 70000 fail the range.
            if (number < 0 || number > 65535 || std::trunc(number) != number) return kInspectorMalformed;
            out->port = static_cast<std::uint16_t>(number);
        }
        if (const picojson::value* host = Find(options, "Host")) {
            if (!host->is<std::string>() || host->get<std::string>().empty()) return kInspectorMalformed;
            out->host = host->get<std::string>();
        }
        if (const picojson::value* pause = Find(options, "Break")) {
            if (!pause->is<bool>()) return kInspectorMalformed;
            out->breakOnStart = pause->get<bool>();
        }
    }

    const void* ready = nullptr;
    if (const int status = ReadOptionalPointer(request, "InspectorReady", kInspectorReadyUnparsable, &ready)) {
        return status;
    }
    // Turned into the host's callback type; DebugRun::Begin calls it only when it is non-null.
    out->readyProc = reinterpret_cast<QFJS_InspectorReadyProc>(const_cast<void*>(ready));

    const picojson::value* profile = Find(request, "CpuProfile");
    if (profile && profile->is<std::string>()) {
        // An empty path gets the same status as a file that cannot be written, while a value that
        // is not a string is ignored like an absent key.
        if (profile->get<std::string>().empty()) return kCpuProfileUnwritable;
        out->cpuProfilePath = profile->get<std::string>();
    }
    return 0;
}

}  // namespace qfjsbinding::inspector
