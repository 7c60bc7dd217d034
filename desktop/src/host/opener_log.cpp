#include "host/opener_log.hpp"

#include <fstream>

#include "api/utf16.hpp"

namespace tvrl::shell {

Outcome record_opener_call(const std::string& log_file, std::string_view operation,
                           const std::string& target) {
    std::ofstream log(api::path_from_utf8(log_file), std::ios::app);
    log << Json{{"operation", operation}, {"target", target}}.dump() << '\n';
    if (!log) return api::failure("не удалось записать журнал вызовов");
    return api::Done{};
}

}  // namespace tvrl::shell
