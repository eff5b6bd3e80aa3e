// What the studio answers: the page and its files, the script (state and
// Save), uploaded pictures, and the page's WebSocket messages, which start
// runs and ask for images (docs/qfjs.md lists them).
#ifndef QFJS_HOST_STUDIO_STUDIO_APP_H
#define QFJS_HOST_STUDIO_STUDIO_APP_H

#include <map>
#include <memory>
#include <string>

#include "host/studio/http_server.h"
#include "host/studio/live_runner.h"
#include "host/studio/request_guard.h"
#include "host/studio/script_document.h"
#include "host/studio/script_parameters.h"

namespace qfjs_studio {

class StudioApp final : public StudioHandler {
public:
    // Uploaded pictures are kept in `uploadFolder` (which the caller
    // removes at the end) and read with `loadOptions`.
    StudioApp(const RequestGuard& guard, LiveRunner& runner, ScriptDocument script, std::string uploadFolder,
              std::string loadOptions);

    HttpAnswer Handle(const HttpRequest& request) override;
    void OnSocketMessage(const std::shared_ptr<SocketPeer>& peer, const std::string& text) override;
    void OnSocketClosed(const std::shared_ptr<SocketPeer>& peer) override;

private:
    HttpAnswer Page(const HttpRequest& request) const;
    HttpAnswer State() const;
    HttpAnswer Save(const HttpRequest& request);
    HttpAnswer Upload(const HttpRequest& request);

    const RequestGuard& guard_;
    LiveRunner& runner_;
    // Touched on the network thread only.
    ScriptDocument script_;
    std::string uploadFolder_;
    std::string loadOptions_;
    int uploadCount_ = 0;
    std::map<std::string, std::string> uploads_;  // id -> path
    DeclaredParameters declared_;
};

}  // namespace qfjs_studio

#endif
