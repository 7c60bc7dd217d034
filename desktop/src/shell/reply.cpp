#include "shell/reply.hpp"

namespace tvrl::shell {

std::string Reply::to_frame() const {
    Json frame = Json::object();
    frame["ok"] = ok();
    if (ok()) {
        frame["value"] = value();
    } else {
        frame["error"] = error();
    }
    // Replace keeps a reply whose server text has broken UTF-8 deliverable instead of throwing.
    return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tvrl::shell
