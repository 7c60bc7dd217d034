// The texts a refused answer turns into: whatever the server sends, the error line gets
// non-empty, valid UTF-8.
#include <cstdint>
#include <string>

#include "api/api_error.hpp"
#include "api/text.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const long status = 100 + (data[0] | (data[1] << 8)) % 500;
    const std::string raw(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string body = tvrl::api::to_valid_utf8(raw);
    FUZZ_CHECK(tvrl::api::to_valid_utf8(body) == body);
    (void)tvrl::api::is_blank(body);
    for (const std::string& text : {tvrl::api::server_error_message(status, body),
                                    tvrl::api::download_error_message(status, body)}) {
        FUZZ_CHECK(!text.empty());
        FUZZ_CHECK(tvrl::api::to_valid_utf8(text) == text);
    }
    return 0;
}
