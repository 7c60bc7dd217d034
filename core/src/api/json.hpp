#pragma once
// Reading and writing JSON text from outside the program. Every text is read in one linear pass
// with bounded nesting; a tree is built only where code reads it. An answer that only travels on
// to the page is checked and handed over as the server wrote it: it costs its own bytes, no tree,
// and no second writing.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tvrl::api {

using Json = nlohmann::ordered_json;

// Deeper values count as unparsable: copying, dumping and destroying a value recurse once per
// level, and a hostile body of a few hundred kilobytes can nest a hundred thousand levels.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The parsed value, or a discarded one (is_discarded()) when the text is not JSON or nests deeper
// than kMaxJsonDepth. Keys keep their order; a repeated key keeps its first place and its last
// value. Linear in the text: the library's own ordered parse looks for every key among all the
// keys before it.
Json parse_json(std::string_view text);

// The members of a top-level object whose key is one of `keys`, in the text's order (a repeated
// key once, with its last value); a member that holds an array or object is given as an empty one
// of its kind. Nothing when the text is not a JSON object within the nesting limit. Builds no
// tree, so a huge body costs no more than its text.
std::optional<std::vector<std::pair<std::string, Json>>> object_members(
    std::string_view text, std::initializer_list<std::string_view> keys);

// Compact text; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
inline std::string dump_lossy(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One JSON value as text, known to be valid JSON within the nesting limit: what the page gets.
class JsonText {
  public:
    // Null.
    JsonText() = default;
    // Written from a tree.
    JsonText(const Json& value) : text_(dump_lossy(value)) {}  // NOLINT: implicit by design
    // The text itself when it is one valid JSON value in valid UTF-8 within the nesting limit
    // (a leading byte order mark is dropped); nothing otherwise.
    static std::optional<JsonText> checked(std::string text);

    const std::string& text() const& { return text_; }
    std::string text() && { return std::move(text_); }
    // The tree, for code that reads the value.
    Json tree() const { return parse_json(text_); }

    friend bool operator==(const JsonText& a, const Json& b) { return a.tree() == b; }
    friend void PrintTo(const JsonText& value, std::ostream* out) { *out << value.text_; }

  private:
    explicit JsonText(std::string text, int) : text_(std::move(text)) {}
    std::string text_ = "null";
};

}  // namespace tvrl::api
