// What the transports share: the texts of their limits and the answer ceiling's clock.
#include "api/http_client.hpp"

namespace tvrl::api {
namespace {

std::string duration_text(std::chrono::seconds duration) {
    const auto seconds = duration.count();
    if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " мин";
    return std::to_string(seconds) + " с";
}

}  // namespace

std::string too_large_description(const HttpLimits& limits) {
    return "ответ сервера больше " + std::to_string(limits.max_body / (1024 * 1024)) +
           " МиБ, приём остановлен";
}

std::string stalled_description(const HttpLimits& limits) {
    return "сервер не передаёт данные дольше " + std::to_string(limits.stall.count()) + " с" +
           ", передача остановлена";
}

std::string answer_too_slow_description(const HttpLimits& limits) {
    return "ответ сервера не пришёл целиком за " + duration_text(limits.answer) +
           ", передача остановлена";
}

bool AnswerDeadline::passed(bool request_sent, std::chrono::steady_clock::time_point now) {
    if (!since_) {
        if (request_sent) since_ = now;
        return false;
    }
    return now - *since_ > ceiling_;
}

}  // namespace tvrl::api
