/*
 * Supplies the seeding steps with random people and phone numbers, transliteration, day strings
 * and the choice of staff who own records. The random helpers take the shared generator and
 * advance it, so a change in how much they draw shifts everything seeded afterwards; the others
 * depend on their arguments alone.
 */
#include "common.hpp"

#include <utility>

namespace tvrl::demo::seed {
namespace {

// pick() takes the remainder by the list's length, so adding or removing a name changes which
// names a given seed produces.
constexpr std::string_view kMaleNames[] = {
    "Александр", "Дмитрий", "Максим", "Сергей", "Андрей",  "Алексей", "Артём",    "Илья",
    "Кирилл",    "Михаил",  "Никита", "Роман",  "Евгений", "Олег",    "Владимир", "Константин"};
constexpr std::string_view kFemaleNames[] = {
    "Анна", "Мария",  "Елена", "Ольга",     "Наталья", "Татьяна",  "Ирина",  "Светлана",
    "Юлия", "Ксения", "Дарья", "Екатерина", "Алина",   "Виктория", "Полина", "Марина"};
// Surnames whose feminine form adds "а".
constexpr std::string_view kSurnames[] = {
    "Иванов",    "Кузнецов", "Попов",    "Васильев", "Петров",   "Соколов", "Михайлов",
    "Новиков",   "Фёдоров",  "Морозов",  "Волков",   "Алексеев", "Лебедев", "Семёнов",
    "Егоров",    "Павлов",   "Козлов",   "Степанов", "Николаев", "Орлов",   "Андреев",
    "Макаров",   "Никитин",  "Захаров",  "Зайцев",   "Соловьёв", "Борисов", "Яковлев",
    "Григорьев", "Романов",  "Воробьёв", "Сергеев",  "Фролов",   "Беляев",  "Тарасов"};

}  // namespace

// Compares UTF-8 text letter by letter and moves on by the matched letter's byte length, two for
// Cyrillic. Capitals become lower case and the soft sign vanishes: "Наталья" gives "natalya".
std::string translit(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"а", "a"},  {"б", "b"},  {"в", "v"},   {"г", "g"},  {"д", "d"},  {"е", "e"},
        {"ё", "e"},  {"ж", "zh"}, {"з", "z"},   {"и", "i"},  {"й", "y"},  {"к", "k"},
        {"л", "l"},  {"м", "m"},  {"н", "n"},   {"о", "o"},  {"п", "p"},  {"р", "r"},
        {"с", "s"},  {"т", "t"},  {"у", "u"},   {"ф", "f"},  {"х", "kh"}, {"ц", "ts"},
        {"ч", "ch"}, {"ш", "sh"}, {"щ", "sch"}, {"ъ", ""},   {"ы", "y"},  {"ь", ""},
        {"э", "e"},  {"ю", "yu"}, {"я", "ya"},  {"А", "a"},  {"Б", "b"},  {"В", "v"},
        {"Г", "g"},  {"Д", "d"},  {"Е", "e"},   {"Ё", "e"},  {"Ж", "zh"}, {"З", "z"},
        {"И", "i"},  {"Й", "y"},  {"К", "k"},   {"Л", "l"},  {"М", "m"},  {"Н", "n"},
        {"О", "o"},  {"П", "p"},  {"Р", "r"},   {"С", "s"},  {"Т", "t"},  {"У", "u"},
        {"Ф", "f"},  {"Х", "kh"}, {"Ц", "ts"},  {"Ч", "ch"}, {"Ш", "sh"}, {"Щ", "sch"},
        {"Э", "e"},  {"Ю", "yu"}, {"Я", "ya"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (auto [from, to] : table) {
            if (text.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                matched = true;
                break;
            }
        }
        // Text outside the table is copied byte by byte, which leaves Latin letters, digits and
        // other multibyte characters intact.
        if (!matched) out += text[i++];
    }
    return out;
}

// Expects 0 or more; from 100 up the number is returned at its full length.
std::string two(std::int64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Gives the form "+7 (918) 555-12-34", always 11 digits. The three-digit group starts at 100 and
// so needs no padding.
std::string mobile_phone(Rng& rng) {
    return "+7 (9" + two(rng.below(100)) + ") " + std::to_string(rng.between(100, 999)) + "-" +
           two(rng.below(100)) + "-" + two(rng.below(100));
}

// The sex is drawn first, as it decides both the surname's ending and the list for the first name:
// "Фролов" becomes "Фролова".
Person random_person(Rng& rng) {
    bool female = rng.chance(50);
    std::string last(rng.pick(kSurnames));
    if (female) last += "а";
    return {std::string(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames)), last, female};
}

// Keeps the date part of the ISO text, so the day changes at midnight UTC.
std::string day_of(std::int64_t epoch) {
    return iso_utc(epoch).substr(0, 10);
}

// Returns copies in the order of the staff list. The result is empty when nobody qualifies, and
// callers that pick from it need at least one member.
std::vector<Staff> workers(const std::vector<Staff>& staff) {
    std::vector<Staff> out;
    for (const auto& s : staff) {
        if (s.active && s.role != "admin" && s.role != "viewer") {
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace tvrl::demo::seed
