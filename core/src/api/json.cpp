#include "api/json.hpp"

#include <algorithm>
#include <unordered_map>

namespace tvrl::api {
namespace {

using number_integer_t = Json::number_integer_t;
using number_unsigned_t = Json::number_unsigned_t;
using number_float_t = Json::number_float_t;
using string_t = Json::string_t;
using binary_t = Json::binary_t;

// The events every reader below shares: nesting is counted and anything deeper than the limit
// stops the reading, which then counts as unparsable.
struct Depth {
    std::size_t depth = 0;
    bool enter() { return ++depth <= kMaxJsonDepth; }
    void leave() { --depth; }
};

// Checks a text without keeping any of it.
struct Checker : Depth {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(number_integer_t) { return true; }
    bool number_unsigned(number_unsigned_t) { return true; }
    bool number_float(number_float_t, const string_t&) { return true; }
    bool string(string_t&) { return true; }
    bool binary(binary_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(string_t&) { return true; }
    bool end_object() { return leave(), true; }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(), true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

// Builds the tree in order. An open object with many keys gets an index of them, so placing a
// key costs the same whether it is the fifth or the two hundred thousandth.
class TreeBuilder : Depth {
  public:
    Json take() { return std::move(root_); }

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
    bool string(string_t& value) { return place(Json(std::move(value))); }
    bool binary(binary_t&) { return false; }  // never in JSON text
    bool start_object(std::size_t) { return enter() && open(Json::object()); }
    bool key(string_t& value) {
        key_ = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return enter() && open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    // Below this many keys a look along the members is cheaper than an index.
    static constexpr std::size_t kIndexFrom = 16;

    struct Open {
        Json* node;
        std::unordered_map<std::string, std::size_t> index{};
    };

    // Where the next value goes: the root, the end of the open array, or the open object's
    // member named by the last key (its old place when the key came before).
    Json* slot() {
        if (open_.empty()) return &root_;
        Open& top = open_.back();
        if (top.node->is_array()) {
            top.node->get_ref<Json::array_t&>().emplace_back();
            return &top.node->get_ref<Json::array_t&>().back();
        }
        // The members as the vector they are: the map's own append would look for the key again.
        auto& members =
            static_cast<Json::object_t::Container&>(top.node->get_ref<Json::object_t&>());
        if (members.size() >= kIndexFrom && top.index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
        }
        if (!top.index.empty()) {
            const auto [found, added] = top.index.try_emplace(key_, members.size());
            if (!added) return &members[found->second].second;
        } else {
            const auto found =
                std::find_if(members.begin(), members.end(),
                             [&](const auto& member) { return member.first == key_; });
            if (found != members.end()) return &found->second;
        }
        members.emplace_back(std::move(key_), nullptr);
        return &members.back().second;
    }
    bool place(Json value) {
        *slot() = std::move(value);
        return true;
    }
    bool open(Json container) {
        Json* node = slot();
        *node = std::move(container);
        open_.push_back(Open{node});
        return true;
    }
    bool close() {
        leave();
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Open> open_;
    std::string key_;
};

// The wanted members of a top-level object; every other value is read past and dropped.
class MemberReader : Depth {
  public:
    explicit MemberReader(std::initializer_list<std::string_view> keys) : keys_(keys) {}
    std::vector<std::pair<std::string, Json>> take() { return std::move(members_); }

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
    bool string(string_t& v) { return value(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) {
        // The text must be an object; anything else at the top is no use to the reader.
        if (depth == 0) return enter();
        return value(Json::object()) && enter();
    }
    bool key(string_t& k) {
        if (depth == 1) key_ = std::move(k);
        return true;
    }
    bool end_object() { return leave(), true; }
    bool start_array(std::size_t) { return depth > 0 && value(Json::array()) && enter(); }
    bool end_array() { return leave(), true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    bool value(Json v) {
        if (depth == 0) return false;  // a scalar at the top
        if (depth > 1) return true;
        if (std::find(keys_.begin(), keys_.end(), key_) == keys_.end()) return true;
        const auto found = std::find_if(members_.begin(), members_.end(),
                                        [&](const auto& member) { return member.first == key_; });
        if (found != members_.end()) {
            found->second = std::move(v);
        } else {
            members_.emplace_back(key_, std::move(v));
        }
        return true;
    }

    std::vector<std::string_view> keys_;
    std::vector<std::pair<std::string, Json>> members_;
    std::string key_;
};

template <class Reader>
bool read(std::string_view text, Reader& reader) {
    return Json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
}

}  // namespace

Json parse_json(std::string_view text) {
    TreeBuilder builder;
    if (!read(text, builder)) return Json(Json::value_t::discarded);
    return builder.take();
}

std::optional<std::vector<std::pair<std::string, Json>>> object_members(
    std::string_view text, std::initializer_list<std::string_view> keys) {
    MemberReader reader(keys);
    if (!read(text, reader)) return std::nullopt;
    return reader.take();
}

std::optional<JsonText> JsonText::checked(std::string text) {
    // The reader skips a byte order mark; the page's JSON.parse would not.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.erase(0, kByteOrderMark.size());
    }
    Checker checker;
    if (!read(text, checker)) return std::nullopt;
    return JsonText(std::move(text), 0);
}

}  // namespace tvrl::api
