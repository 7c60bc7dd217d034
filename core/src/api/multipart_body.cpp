// The multipart/form-data body both transports send for an upload.
#include <algorithm>
#include <cstring>
#include <random>

#include "api/http_transfer.hpp"

namespace tvrl::api {
namespace {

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
