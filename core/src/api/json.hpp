#pragma once
// Reading and writing JSON text from outside the program: bounded nesting on the way in, lossy
// UTF-8 on the way out. Every JSON text the program parses or dumps goes through these two.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tvrl::api {

using Json = nlohmann::ordered_json;

// Deeper values count as unparsable: copying, dumping and destroying a value recurse once per
// level, and a hostile body of a few hundred kilobytes can nest a hundred thousand levels.
inline constexpr std::size_t kMaxJsonDepth = 512;

// True when no array or object in the text nests deeper than `limit` (strings are skipped, so
// brackets inside them do not count). Says nothing else about whether the text is valid JSON.
bool nesting_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The parsed value, or a discarded one (is_discarded()) when the text is not JSON or nests
// deeper than kMaxJsonDepth.
template <class J = Json>
J parse_json(std::string_view text) {
    if (!nesting_within(text)) return J(J::value_t::discarded);
    return J::parse(text, nullptr, false);
}

// Compact text; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
template <class J>
std::string dump_lossy(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace tvrl::api
