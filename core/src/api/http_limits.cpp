// What the transports share about an answer: the texts of their limits, the answer ceiling's
// clock, and where an answer's body goes.
#include "api/http_transfer.hpp"

namespace tvrl::api {
namespace {

// Minutes are used only for whole ones, so no remainder is lost: 120 gives "2 мин", 90 stays "90
// с", and 0 is "0 с".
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

// The clock starts at the first call that sees the request sent, so a long upload does not count
// against the answer. That call returns false, and so does an elapsed time equal to the ceiling.
bool AnswerDeadline::passed(bool request_sent, std::chrono::steady_clock::time_point now) {
    if (!since_) {
        if (request_sent) since_ = now;
        return false;
    }
    return now - *since_ > ceiling_;
}

bool AnswerReceiver::take(long status, std::string_view piece) {
    // Decided once: later pieces keep the first piece's destination whatever status they bring.
    if (!to_sink_) to_sink_ = sink_ && is_success_status(status);
    if (*to_sink_) {
        if (sink_(piece)) return true;
        sink_stopped_ = true;
        return false;
    }
    // Tested before appending, so a refused piece leaves the body as it was. With a limit of 10
    // and 6 bytes held, 4 more fit and 5 stop the transfer. Sink bytes are not counted.
    if (response_.body.size() + piece.size() > limits_.max_body) {
        too_large_ = true;
        return false;
    }
    response_.body.append(piece);
    return true;
}

bool AnswerReceiver::keep_going(bool request_sent, std::chrono::steady_clock::time_point now) {
    if (deadline_.passed(request_sent, now)) too_slow_ = true;
    return !too_slow_;
}

Result<HttpResponse> AnswerReceiver::stopped(bool timed_out, std::string transport_text) {
    // The file's error wins even when a status line has arrived.
    if (file_error_) return *file_error_;
    std::string description;
    // The receiver's own reasons come before the transport's, which would only see a transfer cut
    // short.
    if (too_large_) {
        description = too_large_description(limits_);
    } else if (sink_stopped_) {
        description = "приём остановлен получателем";
    } else if (too_slow_) {
        description = answer_too_slow_description(limits_);
    } else if (timed_out) {
        description = stalled_description(limits_);
    } else {
        description = std::move(transport_text);
    }
    // A status line that arrived makes this a failure to read the body, not to connect.
    if (response_.status == 0) return ApiError::network(std::move(description));
    // The body received so far stays in the response, which is moved out here.
    response_.body_error = std::move(description);
    return std::move(response_);
}

}  // namespace tvrl::api
