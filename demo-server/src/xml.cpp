/*
 * Builds the document by appending to one string while a stack holds the names of the open
 * elements. open pushes a name and close pops it, and the depth of the stack gives the
 * indentation; element and empty write a complete tag and leave the stack alone. Text and
 * attribute values pass through xml_escape, which decodes UTF-8 to judge each character, but names
 * are written as they come.
 */
#include "xml.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tvrl::demo {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t utf8_length(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as broken.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused. Surrogates pass here and are dropped by allowed_in_xml.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;  // overlong or out of range
    return length;
}

bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_length(text, i, code);
        if (length == 0) {  // a broken byte: skipped alone, the rest still reads
            ++i;
            continue;
        }
        if (allowed_in_xml(code)) {
            switch (code) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&apos;";
                    break;
                case '\r':
                    out += "&#13;";
                    break;  // kept: a literal CR would be normalised away
                default:
                    out.append(text.substr(i, length));
            }
        }
        // Also reached for characters XML does not allow, so they vanish whole, with nothing in
        // their place.
        i += length;
    }
    return out;
}

std::string xml_number(double value) {
    // NaN and the infinities have no decimal form, and converting them to an integer below would
    // be undefined.
    if (!std::isfinite(value)) return "0";
    const double rounded = std::round(value * 100) / 100;
    // 12.004 rounds to 12 and is written without a fraction; -0.001 becomes 0, since the integer
    // has no negative zero. The limit keeps the value well inside the range of int64.
    if (rounded == std::trunc(rounded) && std::fabs(rounded) < 9e15) {
        return std::to_string(static_cast<std::int64_t>(rounded));
    }
    char buffer[64];
    // 12.5 is printed as 12.50 and loses its last zero below.
    std::snprintf(buffer, sizeof buffer, "%.2f", rounded);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    return text;
}

XmlWriter::XmlWriter() : out_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

void XmlWriter::indent() {
    out_.append(open_.size() * 2, ' ');
}

// Leaves the tag unfinished, so that the caller can end it with > or />.
void XmlWriter::start_tag(std::string_view name, Attributes attributes) {
    indent();
    out_ += '<';
    out_ += name;
    for (const auto& [key, value] : attributes) {
        out_ += ' ';
        out_ += key;
        out_ += "=\"";
        out_ += xml_escape(value);
        out_ += '"';
    }
}

void XmlWriter::open(std::string_view name, Attributes attributes) {
    // Written before the name is pushed, so the tag is indented at its parent's depth.
    start_tag(name, attributes);
    out_ += ">\n";
    open_.emplace_back(name);
}

void XmlWriter::close() {
    // A close with nothing open does nothing.
    if (open_.empty()) return;
    const std::string name = std::move(open_.back());
    // Popped before indenting, so the closing tag lines up with its opening one. The name has to
    // be taken out first, as this destroys the entry.
    open_.pop_back();
    indent();
    out_ += "</" + name + ">\n";
}

// Keeps the text on the same line as its tags, so no line break or indentation becomes part of the
// content.
void XmlWriter::element(std::string_view name, std::string_view text, Attributes attributes) {
    start_tag(name, attributes);
    out_ += '>';
    out_ += xml_escape(text);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
}

void XmlWriter::empty(std::string_view name, Attributes attributes) {
    start_tag(name, attributes);
    out_ += "/>\n";
}

// Callable only on an rvalue, as in std::move(writer).finish(), because it moves the text out of
// the writer. Open elements are closed from the innermost outwards.
std::string XmlWriter::finish() && {
    while (!open_.empty()) close();
    return std::move(out_);
}

}  // namespace tvrl::demo
