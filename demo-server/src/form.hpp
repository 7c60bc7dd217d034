#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db.hpp"

namespace tvrl::demo {

// The digits of a phone number alone ("+7 (918) 555-12-34" → "79185551234"): what a search by
// number and the recognition of a returning client compare.
std::string digits_of(std::string_view text);

// The spellings of one Russian number by its digits: a number of 11 digits is dialled from
// abroad with +7 and at home with 8, so "89181234567" and "79181234567" are the same number.
std::vector<std::string> same_number_digits(std::string_view digits);

// Collects the field errors of a submitted form; finish() refuses with 422, a Russian `detail`
// naming every faulty field and `errors`, an array of {field, message}.
class Form {
  public:
    explicit Form(const json& body) : body_(body) {}

    std::string required_text(std::string_view key, std::string_view label,
                              std::size_t max_length = 200);
    std::optional<std::string> text(std::string_view key, std::string_view label,
                                    std::size_t max_length = 4000);
    std::optional<std::string> email(std::string_view key, std::string_view label);
    std::optional<std::string> phone(std::string_view key, std::string_view label);
    // A moment in ISO 8601 with its zone ("2024-03-05T06:30:00.000Z", "…T09:30+03:00"), as
    // seconds since the epoch; text without a zone names no moment and is refused.
    std::optional<std::int64_t> instant(std::string_view key, std::string_view label);
    std::optional<std::int64_t> id(std::string_view key, std::string_view label);
    std::optional<double> number(std::string_view key, std::string_view label, double min,
                                 double max);
    bool flag(std::string_view key, std::string_view label, bool fallback);
    std::string code(std::string_view key, std::string_view label,
                     std::span<const std::string_view> allowed, std::string_view fallback);

    void error(std::string_view key, std::string_view label, std::string message);
    // Takes in the errors of a nested object's form as fields of this one ("attributes.buildYear"),
    // each message naming its field ("Год постройки — вне допустимого диапазона"): the screen
    // shows them under the nested object's heading, where the field alone would say nothing.
    void adopt(const Form& nested, std::string_view prefix);
    void finish() const;

  private:
    const json* present(std::string_view key) const;  // null and absent both give nullptr

    const json& body_;
    json errors_ = json::array();
    std::vector<std::string> summary_;
    std::vector<std::string> labels_;
};

}  // namespace tvrl::demo
