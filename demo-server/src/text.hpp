#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvrl::demo {

// Text folded for searching as people expect: Latin and Cyrillic letters in lower case and ё as е,
// so "Ёлочная", "ЕЛОЧНАЯ" and "елочная" are the same word. Everything else is kept as it is.
std::string fold_text(std::string_view text);

// The folded words of a text: runs of letters and digits (punctuation such as "ул." or "д. 5,"
// separates words).
std::vector<std::string> folded_words(std::string_view text);

}  // namespace tvrl::demo
