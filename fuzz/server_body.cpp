// A request's body and query as the demo server's handlers read them: the first line is the
// query string, the rest the JSON body. Each either gives values or refuses with an HTTP error
// that carries a Russian `detail`.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "demo_server.hpp"

namespace {

using namespace tvrl::demo;

template <typename F>
void refused_or_done(F&& step) {
    try {
        step();
    } catch (const HttpError& e) {
        FUZZ_CHECK(e.status >= 400 && e.status < 500);
        FUZZ_CHECK(e.body.contains("detail") && e.body["detail"].is_string());
        // Written out the way the router writes every refusal (a value the client sent may be
        // quoted in it, invalid UTF-8 included).
        (void)e.body.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto newline = text.find('\n');
    httplib::Request http;
    httplib::detail::parse_query_text(std::string(text.substr(0, newline)), http.params);
    if (newline != std::string_view::npos) http.body = std::string(text.substr(newline + 1));
    http.set_header("Content-Type", "application/json");
    Request request(http, fuzz::backend());
    refused_or_done([&] { (void)fuzz::read_query(request); });
    refused_or_done([&] { (void)parse_body(http.body).dump(); });
    refused_or_done([&] { (void)fuzz::read_form(request); });
    return 0;
}
