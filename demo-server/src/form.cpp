#include "form.hpp"

#include <cmath>
#include <ctime>

#include "catalogue.hpp"
#include "http.hpp"

namespace tvrl::demo {
namespace {

// Limits count characters as people do, not the bytes of UTF-8 (Cyrillic takes two).
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes, which have the form 10xxxxxx, so "Имя" is 6 bytes and counts
    // as 3.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string quoted(std::string_view label) {
    return "«" + std::string(label) + "»";
}

// Reads `count` digits at `at` into `out`; false when any is not a digit.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    // The length is checked before any digit is read, so callers may pass a position at or past
    // the end and simply get false. After a false result `out` may hold a partial number and must
    // not be used.
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Turns an ISO 8601 date and time with a zone into Unix seconds, or nothing if any part is off.
// "2024-05-01T10:30+03:00" has an offset of 180 minutes and gives the moment 07:30 UTC. Seconds
// are optional, the zone is not.
std::optional<std::int64_t> parse_instant(std::string_view t) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size test stands ahead of the direct indexing of t[4] to t[13]: 16 characters are the
    // shortest date with hours and minutes. Moving it later in the chain would allow reads past
    // the end.
    if (!read_digits(t, 0, 4, year) || t.size() < 16 || t[4] != '-' ||
        !read_digits(t, 5, 2, month) || t[7] != '-' || !read_digits(t, 8, 2, day) ||
        (t[10] != 'T' && t[10] != ' ') || !read_digits(t, 11, 2, hour) || t[13] != ':' ||
        !read_digits(t, 14, 2, minute)) {
        return std::nullopt;
    }
    std::size_t at = 16;
    if (at < t.size() && t[at] == ':') {
        if (!read_digits(t, at + 1, 2, second)) return std::nullopt;
        at += 3;
        if (at < t.size() && t[at] == '.') {  // fractions of a second are dropped
            ++at;
            const std::size_t first = at;
            while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
            if (at == first) return std::nullopt;
        }
    }
    int offset_minutes = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int oh = 0, om = 0;
        if (!read_digits(t, at + 1, 2, oh)) return std::nullopt;
        std::size_t next = at + 3;
        // The colon in the zone is optional, so "+03:00" and "+0300" read the same. A zone of
        // hours alone is refused, since two minute digits must follow.
        if (next < t.size() && t[next] == ':') ++next;
        if (!read_digits(t, next, 2, om) || oh > 14 || om > 59) return std::nullopt;
        offset_minutes = (oh * 60 + om) * (t[at] == '-' ? -1 : 1);
        at = next + 2;
    } else {
        return std::nullopt;  // a local time names no moment
    }
    // Anything left after the zone makes the text invalid. Hour 24 and second 60 are refused as
    // well.
    if (at != t.size() || year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    static constexpr int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked just above, so the index stays within the table. 29 February passes
    // for 2024 and fails for 2023.
    if (day > days_in_month[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever the server's own time zone. The offset is subtracted
    // because a zone ahead of UTC reaches the same clock time earlier; 1970-01-01T00:00+03:00
    // therefore gives -10800.
    return static_cast<std::int64_t>(timegm(&tm)) - offset_minutes * 60;
}

}  // namespace

std::string digits_of(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// A Russian number may be written with a leading 7 or 8. Eleven digits starting with either give
// both spellings, the given one first: "79000000000" also yields "89000000000". Other input comes
// back alone.
std::vector<std::string> same_number_digits(std::string_view digits) {
    std::vector<std::string> spellings{std::string(digits)};
    if (digits.size() == 11 && (digits.front() == '7' || digits.front() == '8')) {
        spellings.push_back((digits.front() == '7' ? "8" : "7") + std::string(digits.substr(1)));
    }
    return spellings;
}

std::optional<std::int64_t> Form::instant(std::string_view key, std::string_view label) {
    const json* v = present(key);
    // An empty string counts as a field left blank, not as a malformed date, so no error is
    // recorded.
    if (v == nullptr || (v->is_string() && v->get<std::string>().empty())) return std::nullopt;
    auto moment = v->is_string() ? parse_instant(v->get<std::string>()) : std::nullopt;
    if (!moment) {
        error(key, label, "дата и время в формате ISO 8601 с часовым поясом");
        return std::nullopt;
    }
    return moment;
}

// A null value is treated as a missing key, so clients may send either. The pointer leads into
// body_ and holds only while the body is unchanged.
const json* Form::present(std::string_view key) const {
    auto it = body_.find(key);
    if (it == body_.end() || it->is_null()) return nullptr;
    return &*it;
}

void Form::error(std::string_view key, std::string_view label, std::string message) {
    // The message is copied into the summary before it is moved into errors_ below; in the other
    // order the summary could lose its text.
    summary_.push_back(quoted(label) + " — " + message);
    labels_.emplace_back(label);
    errors_.push_back({{"field", key}, {"message", std::move(message)}});
}

// Takes over the errors of a form read from a nested object, so that one finish() reports both.
// With the prefix "client", the field "phone" becomes "client.phone", and its label is put before
// the message.
void Form::adopt(const Form& nested, std::string_view prefix) {
    for (std::size_t i = 0; i < nested.labels_.size(); ++i) {
        const json& e = nested.errors_[i];
        summary_.push_back(nested.summary_[i]);
        labels_.push_back(nested.labels_[i]);
        errors_.push_back(
            {{"field", std::string(prefix) + "." + e["field"].get<std::string>()},
             {"message", nested.labels_[i] + " — " + e["message"].get<std::string>()}});
    }
}

std::optional<std::string> Form::text(std::string_view key, std::string_view label,
                                      std::size_t max_length) {
    const json* v = present(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) {
        error(key, label, "должно быть строкой");
        return std::nullopt;
    }
    std::string s = v->get<std::string>();
    auto first = s.find_first_not_of(" \t\r\n");
    // Text of nothing but whitespace counts as absent and records no error; required_text turns
    // that into one.
    if (first == std::string::npos) return std::nullopt;
    s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    // The limit applies after trimming, so surrounding spaces do not count against it.
    if (utf8_length(s) > max_length) {
        error(key, label, "не длиннее " + std::to_string(max_length) + " символов");
        return std::nullopt;
    }
    return s;
}

std::string Form::required_text(std::string_view key, std::string_view label,
                                std::size_t max_length) {
    // The error count tells two empty results apart: if text already recorded a wrong type or
    // length, "обязательное поле" is not added, and the field gets one error only.
    auto before = errors_.size();
    auto value = text(key, label, max_length);
    if (!value && errors_.size() == before) error(key, label, "обязательное поле");
    return value.value_or("");
}

std::optional<std::string> Form::email(std::string_view key, std::string_view label) {
    auto value = text(key, label, 254);
    if (!value) return value;
    auto at = value->find('@');
    bool ok = at != std::string::npos && at > 0 && value->find('@', at + 1) == std::string::npos &&
              value->find('.', at) != std::string::npos && value->back() != '.' &&
              value->find_first_of(" \t") == std::string::npos;
    if (!ok) {
        error(key, label, "неверный адрес электронной почты");
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> Form::phone(std::string_view key, std::string_view label) {
    auto value = text(key, label, 40);
    if (!value) return value;
    int digits = 0;
    bool ok = true;
    for (char c : *value) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (std::string_view("+()- ").find(c) == std::string_view::npos) {
            ok = false;
        }
    }
    // Only digits are counted, 10 to 15 of them, and the value is returned as typed, punctuation
    // included. digits_of is there for comparing numbers.
    if (!ok || digits < 10 || digits > 15) {
        error(key, label, "неверный номер телефона");
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> Form::id(std::string_view key, std::string_view label) {
    const json* v = present(key);
    if (v == nullptr) return std::nullopt;
    // The type is tested before get, and ids start at 1, so 0, negative numbers, 1.5 and "7" are
    // all refused.
    if (!v->is_number_integer() || v->get<std::int64_t>() < 1) {
        error(key, label, "должно быть идентификатором записи");
        return std::nullopt;
    }
    return v->get<std::int64_t>();
}

std::optional<double> Form::number(std::string_view key, std::string_view label, double min,
                                   double max) {
    const json* v = present(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_number() || !std::isfinite(v->get<double>())) {
        error(key, label, "должно быть числом");
        return std::nullopt;
    }
    double d = v->get<double>();
    // Both bounds are inclusive.
    if (d < min || d > max) {
        error(key, label, "вне допустимого диапазона");
        return std::nullopt;
    }
    return d;
}

bool Form::flag(std::string_view key, std::string_view label, bool fallback) {
    const json* v = present(key);
    if (v == nullptr) return fallback;
    if (!v->is_boolean()) {
        error(key, label, "должно быть true или false");
        return fallback;
    }
    return v->get<bool>();
}

std::string Form::code(std::string_view key, std::string_view label,
                       std::span<const std::string_view> allowed, std::string_view fallback) {
    const json* v = present(key);
    // An empty fallback marks the field as required. With a fallback given, a missing, null or
    // empty value quietly takes it, but a value outside the allowed list is always an error.
    if (v == nullptr || (v->is_string() && v->get<std::string>().empty())) {
        if (fallback.empty()) error(key, label, "обязательное поле");
        return std::string(fallback);
    }
    if (!v->is_string() || !codes::contains(allowed, v->get<std::string>())) {
        error(key, label, "недопустимое значение");
        return std::string(fallback);
    }
    return v->get<std::string>();
}

// Must be called once all fields are read and before the values are used. The detail joins the
// summaries into one sentence for a person, while errors keeps field and message apart so that a
// client can place each at its input.
void Form::finish() const {
    if (errors_.empty()) return;
    std::string detail = "Проверьте поля: ";
    for (std::size_t i = 0; i < summary_.size(); ++i) {
        if (i > 0) detail += "; ";
        detail += summary_[i];
    }
    detail += ".";
    throw HttpError(422, json{{"detail", detail}, {"errors", errors_}});
}

}  // namespace tvrl::demo
