/*
 * Appends each opener call or notification to the log file as a JSON object on its own line, both
 * through one helper.
 */
#include "host/opener_log.hpp"

#include <fstream>

#include "api/utf16.hpp"

namespace tvrl::desktop {

namespace {

Outcome append_line(const std::string& log_file, const Json& line) {
    std::ofstream log(api::path_from_utf8(log_file), std::ios::app);
    // dump() escapes line breaks inside strings, so a record stays on one line. The check that
    // follows also catches a file that did not open, because its stream is already in a failed
    // state.
    log << line.dump() << '\n';
    if (!log) return api::failure("не удалось записать журнал вызовов");
    return api::Done{};
}

}  // namespace

Outcome record_opener_call(const std::string& log_file, std::string_view operation,
                           const std::string& target) {
    return append_line(log_file, Json{{"operation", operation}, {"target", target}});
}

Outcome record_notification(const std::string& log_file, const Notification& notification) {
    return append_line(log_file, Json{{"title", notification.title},
                                      {"body", notification.body},
                                      {"route", notification.route}});
}

}  // namespace tvrl::desktop
