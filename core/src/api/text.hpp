#pragma once

#include <string>
#include <string_view>

namespace tvrl::api {

// Decodes bytes as UTF-8, replacing each malformed sequence with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// True when the (valid UTF-8) text is empty or holds only Unicode white space.
bool is_blank(std::string_view utf8);

// The first `max_chars` code points of the (valid UTF-8) text, with "…" when something was cut.
std::string cut_text(std::string_view utf8, std::size_t max_chars);

}  // namespace tvrl::api
