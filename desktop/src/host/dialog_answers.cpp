/*
 * Plays the user's part in dialogs: each question removes the first non-blank line from the
 * answers file, parses it as JSON and fits it to what was asked.
 */
#include "host/dialog_answers.hpp"

#include <fstream>
#include <sstream>

#include "api/utf16.hpp"

namespace tvrl::desktop {

namespace {

// For a single choice ["a","b"] becomes "a" and [] becomes null; for a multiple one "a" becomes
// ["a"]. Anything else yields nothing.
std::optional<Json> shaped(const Json& answer, bool multiple) {
    if (answer.is_null()) return answer;
    if (answer.is_string()) return multiple ? Json::array({answer}) : answer;
    if (!answer.is_array()) return std::nullopt;
    for (const auto& path : answer) {
        if (!path.is_string()) return std::nullopt;
    }
    if (multiple) return answer;
    return answer.empty() ? Json(nullptr) : answer.front();
}

}  // namespace

std::optional<std::string> DialogAnswers::take() {
    std::ifstream in(api::path_from_utf8(file_));
    std::string first;
    std::ostringstream rest;
    // Blank lines are skipped, and they disappear from the file with the answer that follows them.
    while (first.empty() && std::getline(in, first)) {
    }
    rest << in.rdbuf();
    in.close();
    // A missing file ends up here too, and nothing is written.
    if (first.empty()) return first;
    std::ofstream out(api::path_from_utf8(file_), std::ios::trunc);
    out << rest.str();
    if (!out) return std::nullopt;
    return first;
}

bool DialogAnswers::next_confirmation() {
    const auto line = take();
    // Parsing without exceptions makes malformed text a discarded value, which is not equal to
    // true.
    return line && Json::parse(*line, nullptr, false) == Json(true);
}

Reply DialogAnswers::next(bool multiple) {
    const auto taken = take();
    if (!taken) return api::failure("не удалось переписать файл ответов диалогов");
    const std::string& first = *taken;
    if (first.empty()) return Json(nullptr);
    const Json answer = Json::parse(first, nullptr, false);
    // The line is already off the file, so a malformed answer fails one dialog and the next moves
    // on.
    const auto result = answer.is_discarded() ? std::nullopt : shaped(answer, multiple);
    if (!result)
        return api::failure("ответ диалога должен быть null, путём или списком путей: " + first);
    return *result;
}

}  // namespace tvrl::desktop
