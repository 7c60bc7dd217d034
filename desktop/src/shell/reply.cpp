#include "shell/reply.hpp"

namespace tvrl::shell {

std::string Reply::to_frame() const {
    // Written around the value rather than by copying it into a frame object. Lossy keeps a reply
    // whose server text has broken UTF-8 deliverable instead of throwing.
    if (ok()) return R"({"ok":true,"value":)" + api::dump_lossy(value()) + "}";
    return R"({"ok":false,"error":)" + api::dump_lossy(Json(error())) + "}";
}

}  // namespace tvrl::shell
