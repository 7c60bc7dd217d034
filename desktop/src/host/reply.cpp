#include "host/reply.hpp"

namespace tvrl::shell {

std::string to_frame(const Reply& reply) {
    // Written around the value rather than by copying it into a frame object. Lossy keeps a reply
    // whose server text has broken UTF-8 deliverable instead of throwing.
    if (reply.ok()) return R"({"ok":true,"value":)" + api::dump_lossy(reply.value()) + "}";
    return R"({"ok":false,"error":)" + api::dump_lossy(Json(reply.error())) + "}";
}

}  // namespace tvrl::shell
