// Where the events of runs go: the WebSocket of the page that asked. Called
// on the runner's thread; an implementation hands the message over to the
// network thread and returns at once.
#ifndef QFJS_HOST_STUDIO_RUN_LISTENER_H
#define QFJS_HOST_STUDIO_RUN_LISTENER_H

#include <string>

#include "host/studio/picture_view.h"

namespace qfjs_studio {

class RunListener {
public:
    virtual ~RunListener() = default;
    // A JSON text. A message with a non-empty `replaces` key takes the place
    // of an earlier one with the same key that has not been sent yet (a
    // newer progress report makes the older one pointless).
    virtual void SendText(std::string json, const std::string& replaces = std::string()) = 0;
    // An image message (picture_view.h), with the same replacement rule.
    virtual void SendImage(ImageMessage image, const std::string& replaces = std::string()) = 0;
};

}  // namespace qfjs_studio

#endif
