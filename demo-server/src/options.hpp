#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvrl::demo {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;  // 0 lets the system choose a free port
    std::filesystem::path data_dir;
    bool reset = false;
    std::optional<std::uint64_t> seed;  // 1 unless given
    bool hostile = false;               // texts replaced by probes (seed.hpp)
    std::int64_t scale = 1;             // the sample's records times this
    bool log = false;                   // a line per request on stderr
    std::int64_t access_ttl_seconds = 15 * 60;
    // How long a just-rotated refresh token still renews (parallel renewals of one client).
    std::int64_t refresh_grace_seconds = 30;
    // How long a client may take to send a request's line and headers.
    std::int64_t head_timeout_seconds = 10;
    // How long a client may take to send a request's body, once its head is in.
    std::int64_t body_timeout_seconds = 60;
    bool help = false;
};

// Either the parsed options or a Russian message explaining what is wrong with the command line.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

ParsedOptions parse_options(const std::vector<std::string>& args);

// $XDG_DATA_HOME/tvrl-demo, or ~/.local/share/tvrl-demo when XDG_DATA_HOME is unset.
std::filesystem::path default_data_dir();

std::string usage_text();

}  // namespace tvrl::demo
