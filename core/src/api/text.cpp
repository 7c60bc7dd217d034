/*
 * Repairs, tests and shortens UTF-8 text by walking it one sequence at a time. to_valid_utf8
 * accepts arbitrary bytes and leaves the bounds and range checks to sequence_length. is_blank and
 * cut_text step with decode_at, which checks nothing, so their input must already be valid, for
 * instance because it came out of to_valid_utf8.
 */
#include "api/text.hpp"

#include <cstdint>

namespace tvrl::api {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed sequence at the start of `rest`, or the length of the longest
// malformed prefix (at least 1) as a negative number.
int sequence_length(std::string_view rest) {
    // `rest` must not be empty; the loop condition in to_valid_utf8 sees to that.
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could start only overlong forms, and F5 upwards would pass U+10FFFF, so both fall
    // through to -1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        // E2 82 41 fails at i = 2 and gives -2: one replacement covers E2 82, and 41 is read
        // afresh as "A".
        if (static_cast<std::size_t>(i) >= rest.size()) return -i;
        const auto byte = static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
        const bool fits = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
        if (!fits) return -i;
    }
    return length;
}

std::uint32_t decode_at(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // For three bytes the mask is 0x7F >> 3 = 0x0F, so E2 82 AC builds 0x2, 0x82, then 0x20AC.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        code = (code << 6) |
               (static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]) & 0x3Fu);
    }
    pos += static_cast<std::size_t>(length);
    return code;
}

// The Unicode White_Space property.
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const int length = sequence_length(bytes.substr(pos));
        if (length > 0) {
            out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
        } else {
            out.append(kReplacement);
            pos += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

bool is_blank(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (!is_white_space(decode_at(utf8, pos))) return false;
    }
    return true;
}

std::string cut_text(std::string_view utf8, std::size_t max_chars) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < max_chars && pos < utf8.size(); ++count) {
        decode_at(utf8, pos);
    }
    // Reaching the end means nothing was cut: "abc" with a limit of 3 comes back as it is, with 2
    // it becomes "ab…".
    if (pos >= utf8.size()) return std::string(utf8);
    return std::string(utf8.substr(0, pos)) + "…";
}

}  // namespace tvrl::api
