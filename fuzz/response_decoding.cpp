// A whole answer of the server read as the client reads it: a value whose text is valid UTF-8
// JSON, or an error whose display text is valid UTF-8; never a crash, whatever the status and body.
#include <cstdint>
#include <string>

#include "api/api_client.hpp"
#include "api/content_types.hpp"
#include "api/text.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    tvrl::api::HttpResponse response;
    response.status = 100 + (data[0] | (data[1] << 8)) % 500;
    response.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto result = tvrl::api::read_json_response(response);
    if (result) {
        // What the page gets is valid UTF-8 and reads back as one JSON value.
        const std::string& text = result.value().text();
        FUZZ_CHECK(tvrl::api::to_valid_utf8(text) == text);
        FUZZ_CHECK(!result.value().tree().is_discarded());
    } else {
        const std::string text = result.error().display_text();
        FUZZ_CHECK(tvrl::api::to_valid_utf8(text) == text);
    }
    const auto method = tvrl::api::read_method(response.body);
    if (method) FUZZ_CHECK(!method.value().empty());
    FUZZ_CHECK(!tvrl::api::content_type_for(response.body).empty());
    return 0;
}
