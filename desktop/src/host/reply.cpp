#include "host/reply.hpp"

namespace tvrl::desktop {

std::string to_frame(std::string_view call_id, const Reply& reply) {
    // Written around the value's text rather than by copying it into a frame object.
    std::string frame = R"({"id":)" + api::dump_lossy(Json(call_id));
    if (reply.ok()) {
        constexpr std::string_view kOk = R"(,"ok":true,"value":)";
        const std::string& value = reply.value().text();
        frame.reserve(frame.size() + kOk.size() + value.size() + 1);
        frame.append(kOk).append(value).push_back('}');
        return frame;
    }
    // Lossy keeps a failure whose server text has broken UTF-8 deliverable instead of throwing.
    return frame + R"(,"ok":false,"error":)" + api::dump_lossy(Json(reply.error())) + "}";
}

}  // namespace tvrl::desktop
