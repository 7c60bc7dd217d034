#include "host/reply.hpp"

namespace tvrl::shell {

std::string to_frame(const Reply& reply) {
    // Written around the value's text rather than by copying it into a frame object.
    if (reply.ok()) {
        constexpr std::string_view kHead = R"({"ok":true,"value":)";
        const std::string& value = reply.value().text();
        std::string frame;
        frame.reserve(kHead.size() + value.size() + 1);
        frame.append(kHead).append(value).push_back('}');
        return frame;
    }
    // Lossy keeps a failure whose server text has broken UTF-8 deliverable instead of throwing.
    return R"({"ok":false,"error":)" + api::dump_lossy(Json(reply.error())) + "}";
}

}  // namespace tvrl::shell
