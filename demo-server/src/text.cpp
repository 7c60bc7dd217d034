/*
 * Brings text into its search form one code point at a time: next_code_point decodes and moves the
 * index, fold maps the letter, and append_utf8 encodes it again. A byte that does not decode
 * travels as a value from 0x110000 up, beyond Unicode, so fold leaves it alone and it cannot count
 * as part of a word.
 */
#include "text.hpp"

namespace tvrl::demo {
namespace {

// Decodes one UTF-8 sequence at `i` (advancing it); malformed bytes come back as themselves.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return s[i++];
    int length = (lead & 0xE0) == 0xC0   ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    // Only one byte is consumed, so decoding resumes at the next one. The mark keeps the byte in
    // its low bits: 0xFF becomes 0x1100FF.
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) return byte(i++) | 0x110000;
    // Keeps the payload bits of the lead byte, five for a length of 2. For Ё, bytes D0 81, that
    // leaves 0x10, and the loop makes it 0x10 << 6 | 1 = 0x401.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) return byte(i++) | 0x110000;
        cp = (cp << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp >= 0x110000) {  // a malformed byte, passed through
        out += static_cast<char>(cp & 0xFF);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t fold(char32_t cp) {
    if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
    // А to Я is one block, 0x20 below the small letters. Ё lies outside it and needs the line
    // below.
    if (cp >= U'А' && cp <= U'Я') cp += 0x20;
    if (cp == U'Ё' || cp == U'ё') return U'е';
    return cp;
}

// Expects a folded code point: capitals and ё are not in these ranges, so an unfolded one would
// split a word.
bool word_character(char32_t cp) {
    return (cp >= U'0' && cp <= U'9') || (cp >= U'a' && cp <= U'z') || (cp >= U'а' && cp <= U'я');
}

}  // namespace

std::string fold_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) append_utf8(out, fold(next_code_point(text, i)));
    return out;
}

std::vector<std::string> folded_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = fold(next_code_point(text, i));
        if (word_character(cp)) {
            append_utf8(word, cp);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            word.clear();
        }
    }
    // A text that ends inside a word has no separator to push it.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace tvrl::demo
