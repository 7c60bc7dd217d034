// What the transports share: the texts of their limits, the answer ceiling's clock, where an
// answer's body goes, and the multipart body.
#include <algorithm>
#include <cstring>
#include <random>

#include "api/http_transfer.hpp"

namespace tvrl::api {
namespace {

std::string duration_text(std::chrono::seconds duration) {
    const auto seconds = duration.count();
    if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " мин";
    return std::to_string(seconds) + " с";
}

// A form field's name or file name inside its quotes, escaped as browsers do: a quote and the
// line breaks percent-encoded, everything else (UTF-8 included) as it is.
std::string quoted_form_value(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Random enough that no file holds it by chance.
std::string new_boundary() {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::random_device random;
    std::string boundary(24, '-');
    for (int i = 0; i < 24; ++i) boundary += kDigits[random() % kDigits.size()];
    return boundary;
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

bool is_success_status(long status) {
    return status >= 200 && status <= 299;
}

bool AnswerReceiver::take(long status, std::string_view piece) {
    if (!to_sink_) to_sink_ = sink_ && is_success_status(status);
    if (*to_sink_) {
        if (sink_(piece)) return true;
        sink_stopped_ = true;
        return false;
    }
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
    if (file_error_) return *file_error_;
    std::string description;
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
    response_.body_error = std::move(description);
    return std::move(response_);
}

MultipartBody::MultipartBody(const MultipartFile& part)
    : file_(part.file), boundary_(new_boundary()) {
    head_ = "--" + boundary_ +
            "\r\nContent-Disposition: form-data; name=" + quoted_form_value(part.field) +
            "; filename=" + quoted_form_value(part.file_name) +
            "\r\nContent-Type: " + part.content_type + "\r\n\r\n";
    tail_ = "\r\n--" + boundary_ + "--\r\n";
}

std::string MultipartBody::content_type() const {
    return "multipart/form-data; boundary=" + boundary_;
}

std::uint64_t MultipartBody::size() const {
    return head_.size() + file_->size() + tail_.size();
}

Result<std::size_t> MultipartBody::read_at(std::uint64_t offset, char* data,
                                           std::size_t length) const {
    const auto from_text = [&](const std::string& text, std::uint64_t at) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size() - at));
        std::memcpy(data, text.data() + at, count);
        return count;
    };
    if (offset < head_.size()) return from_text(head_, offset);
    offset -= head_.size();
    if (offset < file_->size()) return file_->read_at(offset, data, length);
    offset -= file_->size();
    if (offset < tail_.size()) return from_text(tail_, offset);
    return std::size_t{0};
}

}  // namespace tvrl::api
