/*
 * Answers the studio's HTTP routes and WebSocket messages on the network thread. Handle serves the
 * page, the state and the embedded assets on GET, and save and upload on POST. Save checks the
 * target against existing files and the document's digest, writes through a copy and commits it
 * only on success. Upload keeps each body in its own numbered subfolder under an id that a later
 * "open" message turns back into a path. Socket messages are parsed here and passed to LiveRunner,
 * and a closed socket stops that peer's run.
 */
#include "host/studio/studio_app.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <picojson.h>

#include "host/studio/studio_assets.h"
#include "qfjs/version.h"

namespace qfjs_studio {

namespace {

namespace fs = std::filesystem;

// The page loads only its own files and talks only to the studio; no other
// page may frame it.
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

HttpAnswer Json(int status, const picojson::object& body) {
    return HttpAnswer{status, "application/json", picojson::value(body).serialize(), {}};
}

// Error answers carry their text under "message"; Save adds flags beside it.
HttpAnswer Problem(int status, const std::string& message) {
    picojson::object body;
    body["message"] = picojson::value(message);
    return Json(status, body);
}

std::string AbsolutePath(const std::string& path) {
    // An empty path stays empty, and a path absolute() cannot resolve is returned as given.
    // Normalising makes "./a.js" and "a.js" compare equal in Save.
    if (path.empty()) return path;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A file name from the page made safe to use inside the upload folder: no
// folders, no control characters, no leading dot.
std::string SafeFileName(std::string name) {
    // Worked case: "../../.profile" keeps ".profile" after the last slash or backslash, then loses
    // its leading dot to give "profile". Bytes 0x80 and above stay, so UTF-8 names survive, and a
    // name that ends up empty becomes "picture".
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string safe;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) safe.push_back(c);
    }
    while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
    if (safe.size() > 200) safe.resize(200);
    return safe.empty() ? "picture" : safe;
}

int PercentValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' decodes only when two hex digits follow it; otherwise it stays as it is, and '+' becomes a
// space. So "a%20b+c%zz" gives "a b c%zz".
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = PercentValue(text[i + 1]);
            const int low = PercentValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return out;
}

std::int64_t IntegerOf(const picojson::value& value) {
    // Anything but a number gives 0, which the run handler rejects as an id; fractions are cut
    // toward zero.
    return value.is<double>() ? static_cast<std::int64_t>(value.get<double>()) : 0;
}

}  // namespace

StudioApp::StudioApp(const RequestGuard& guard, LiveRunner& runner, ScriptDocument script, std::string uploadFolder,
                     std::string loadOptions)
    : guard_(guard),
      runner_(runner),
      script_(std::move(script)),
      uploadFolder_(std::move(uploadFolder)),
      loadOptions_(std::move(loadOptions)),
      declared_(uploadFolder_) {}

HttpAnswer StudioApp::Handle(const HttpRequest& request) {
    // Routes match the exact method and path. Any other GET falls through to the embedded assets,
    // and everything else gets a 404.
    if (request.method == "GET" && (request.path == "/" || request.path == "/index.html")) return Page(request);
    if (request.method == "GET" && request.path == "/api/state") return State();
    if (request.method == "POST" && request.path == "/api/save") return Save(request);
    if (request.method == "POST" && request.path == "/api/upload") return Upload(request);
    if (request.method == "GET") {
        if (const StudioAsset* asset = FindStudioAsset(request.path)) {
            return HttpAnswer{200, std::string(asset->contentType), std::string(asset->data), {}};
        }
    }
    return HttpAnswer{404, "text/plain; charset=utf-8", "qfjs studio: nothing at " + request.path + "\n", {}};
}

HttpAnswer StudioApp::Page(const HttpRequest& request) const {
    // When the address carries the token, the answer is only a redirect to "/" that sets the
    // cookie; the page itself is served on the next request.
    if (guard_.TokenInTarget(request.target)) {
        // The cookie carries the token from now on; the address without it
        // is what stays in the browser's history.
        return HttpAnswer{
            303, "text/plain; charset=utf-8", "", {{"Set-Cookie", guard_.CookieHeader()}, {"Location", "/"}}};
    }
    const StudioAsset* page = FindStudioAsset("/index.html");
    if (!page) return HttpAnswer{500, "text/plain; charset=utf-8", "qfjs studio: the page is missing\n", {}};
    return HttpAnswer{200,
                      std::string(page->contentType),
                      std::string(page->data),
                      {{"Content-Security-Policy", kPagePolicy}, {"X-Frame-Options", "DENY"}}};
}

HttpAnswer StudioApp::State() const {
    picojson::object state;
    state["script"] = picojson::value(script_.text);
    state["path"] = picojson::value(AbsolutePath(script_.path));
    // The name is the file name alone, and it is empty while the document has no path.
    state["name"] = picojson::value(script_.path.empty() ? std::string() : fs::path(script_.path).filename().string());
    state["fromTemplate"] = picojson::value(script_.fromTemplate);
    state["version"] = picojson::value(QFJS_VERSION_STRING);
    return Json(200, state);
}

HttpAnswer StudioApp::Save(const HttpRequest& request) {
    picojson::value body;
    if (!picojson::parse(body, request.body).empty() || !body.get("text").is<std::string>()) {
        return Problem(400, "Save wants a JSON object with the script's \"text\"");
    }
    std::string path = script_.path;
    const picojson::value& named = body.get("path");
    // A non-empty path in the body names the target; otherwise the document's own file is used.
    if (named.is<std::string>() && !named.get<std::string>().empty()) path = named.get<std::string>();
    if (path.empty()) {
        picojson::object answer;
        answer["message"] = picojson::value("the script has no file yet: give it a name");
        answer["needsPath"] = picojson::value(true);
        return Json(400, answer);
    }
    std::error_code error;
    // another is true when the target differs from the document's file once both are absolute,
    // which includes the first save of a template that has no path.
    const bool another = AbsolutePath(path) != AbsolutePath(script_.path);
    const bool overwrite = body.get("overwrite").is<bool>() && body.get("overwrite").get<bool>();
    if (fs::is_directory(path, error)) return Problem(400, path + " is a folder");
    // Saving over a different existing file needs overwrite; the exists flag lets the page ask the
    // author and send the request again.
    if (!overwrite && another && fs::exists(path, error)) {
        picojson::object answer;
        answer["message"] = picojson::value(path + " exists already");
        answer["exists"] = picojson::value(true);
        return Json(409, answer);
    }
    // Another editor may have changed the file since the studio read it:
    // nothing it wrote is lost without the author saying so.
    if (!overwrite && !another && ChangedOnDisk(script_, path)) {
        picojson::object answer;
        answer["message"] = picojson::value(path + " changed on disk since the studio read or saved it");
        answer["changed"] = picojson::value(true);
        return Json(409, answer);
    }
    // Writing goes through a copy, so a failed save leaves script_'s style and digest as they
    // were.
    ScriptDocument saved = script_;
    const std::string problem = SaveScriptDocument(&saved, path, body.get("text").get<std::string>());
    if (!problem.empty()) return Problem(500, problem);
    script_ = std::move(saved);
    // SaveScriptDocument records only the digest, so the text and the template flag are updated
    // here.
    script_.text = body.get("text").get<std::string>();
    script_.fromTemplate = false;
    if (another) {
        script_.path = path;
        // The runner learns the new path only when the file changed, which keeps its script path
        // in step with script_.
        runner_.SetScriptPath(path);
    }
    picojson::object answer;
    answer["path"] = picojson::value(AbsolutePath(path));
    answer["name"] = picojson::value(fs::path(path).filename().string());
    return Json(200, answer);
}

HttpAnswer StudioApp::Upload(const HttpRequest& request) {
    // The id is taken before the folder exists, so a failed upload still uses up its number.
    const std::string id = std::to_string(++uploadCount_);
    const fs::path folder = fs::path(uploadFolder_) / id;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return Problem(500, "cannot keep the picture: " + error.message());
    // Each upload gets its own folder named by its id, so two pictures with the same name do not
    // overwrite each other.
    const fs::path path = folder / SafeFileName(PercentDecode(QueryValue(request.target, "name")));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || std::fwrite(request.body.data(), 1, request.body.size(), file.get()) != request.body.size() ||
        std::fclose(file.release()) != 0) {
        return Problem(500, "cannot keep the picture " + path.string());
    }
    // Only uploads that were written completely get an id that an "open" message can name.
    uploads_[id] = path.string();
    picojson::object answer;
    answer["upload"] = picojson::value(id);
    return Json(200, answer);
}

void StudioApp::OnSocketMessage(const std::shared_ptr<SocketPeer>& peer, const std::string& text) {
    picojson::value message;
    // Text that is not JSON, or that has no string type, is dropped without an answer.
    if (!picojson::parse(message, text).empty() || !message.get("type").is<std::string>()) return;
    const std::string& type = message.get("type").get<std::string>();
    if (type == "run") {
        RunRequest run;
        run.id = static_cast<std::uint64_t>(IntegerOf(message.get("id")));
        // A run needs a non-zero id and a script text; 0 is what a missing or non-numeric id
        // gives.
        if (!message.get("script").is<std::string>() || run.id == 0) return;
        run.script = message.get("script").get<std::string>();
        if (message.get("params").is<picojson::array>()) {
            for (const picojson::value& p : message.get("params").get<picojson::array>()) {
                // At most kMaxParameters values are taken, and non-strings are passed as their
                // JSON text.
                if (run.parameters.size() == qfjs_runner::kMaxParameters) break;
                run.parameters.push_back(p.is<std::string>() ? p.get<std::string>() : p.to_str());
            }
        }
        if (message.get("scale").is<double>()) run.viewScale = message.get("scale").get<double>();
        run.debug = message.get("debug").is<bool>() && message.get("debug").get<bool>();
        // Declarations come from the cache, so rerunning unchanged text neither rewrites the file
        // nor asks the engine again.
        run.declarations = declared_.For(run.script);
        // The page that sent the run is the one that receives its events.
        run.listener = peer;
        runner_.Run(std::move(run));
    } else if (type == "stop") {
        runner_.Stop(peer.get());
    } else if (type == "source") {
        runner_.SendSource(peer);
    } else if (type == "full") {
        runner_.SendFullResult(peer, static_cast<std::uint64_t>(IntegerOf(message.get("id"))));
    } else if (type == "frames") {
        runner_.SendFrames(peer, static_cast<std::uint64_t>(IntegerOf(message.get("id"))));
    } else if (type == "layer" && message.get("path").is<std::string>()) {
        runner_.SendLayer(peer, static_cast<std::uint64_t>(IntegerOf(message.get("id"))),
                          message.get("path").get<std::string>(),
                          static_cast<std::int32_t>(IntegerOf(message.get("tag"))));
    } else if (type == "open" && message.get("uploads").is<picojson::array>()) {
        std::vector<std::string> paths;
        for (const picojson::value& id : message.get("uploads").get<picojson::array>()) {
            // Ids that are not among this studio's uploads are skipped, and nothing is opened when
            // none are found.
            const auto found = uploads_.find(id.is<std::string>() ? id.get<std::string>() : id.to_str());
            if (found != uploads_.end()) paths.push_back(found->second);
        }
        if (!paths.empty()) runner_.OpenPictures(peer, std::move(paths), loadOptions_);
    }
}

void StudioApp::OnSocketClosed(const std::shared_ptr<SocketPeer>& peer) {
    // A page that goes away stops its run, just as a stop message would.
    runner_.Stop(peer.get());
}

}  // namespace qfjs_studio
