#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvrl::demo {

// Builds a well-formed XML 1.0 document. Element and attribute names are the caller's fixed
// literals; every text and attribute value is escaped, and characters XML cannot carry at all
// (control characters, broken UTF-8) are dropped, so stored text cannot change the document's
// structure.
class XmlWriter {
  public:
    using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    XmlWriter();

    void open(std::string_view name, Attributes attributes = {});
    void close();
    // <name>text</name>
    void element(std::string_view name, std::string_view text, Attributes attributes = {});
    // <name/>
    void empty(std::string_view name, Attributes attributes = {});

    // Closes what is still open and hands over the document.
    std::string finish() &&;

  private:
    void start_tag(std::string_view name, Attributes attributes);
    void indent();

    std::string out_;
    std::vector<std::string> open_;
};

// Only the characters XML 1.0 allows, with markup characters escaped.
std::string xml_escape(std::string_view text);

// A number as feeds write it: whole numbers without a fraction, others with a dot and at most two
// decimals.
std::string xml_number(double value);

}  // namespace tvrl::demo
