#pragma once
// What every transport does with one transfer, so the limits, the multipart body and the texts
// the user reads are one piece whichever HTTP stack carries the bytes (http_limits.cpp,
// multipart_body.cpp). Only the transports include this; callers see http_client.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/http_client.hpp"

namespace tvrl::api {

// Where one answer's body goes and why a transfer was stopped: a success the caller streams goes
// to its sink, anything else to memory up to the body limit; the answer ceiling is watched as
// the transfer moves.
class AnswerReceiver {
  public:
    AnswerReceiver(const HttpLimits& limits, const BodySink& sink, HttpResponse& response)
        : limits_(limits), sink_(sink), response_(response), deadline_(limits.answer) {}

    // A piece of the body; the status line has arrived. False stops the transfer.
    bool take(long status, std::string_view piece);
    // Called as the transfer moves, at least once a second while it lasts if the transport can;
    // false stops it once the answer has taken longer than its ceiling.
    bool keep_going(bool request_sent,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // The upload's file failed to read: the user's file, not the network, is at fault.
    void file_failed(ApiError error) { file_error_ = std::move(error); }

    // A transfer that did not end normally. `timed_out` when the transport's own stall limit
    // ended it; `transport_text` is the transport's words for any other failure. Before the
    // status line this is a network error, after it the response carries the body's failure.
    Result<HttpResponse> stopped(bool timed_out, std::string transport_text);

  private:
    const HttpLimits& limits_;
    const BodySink& sink_;
    HttpResponse& response_;
    AnswerDeadline deadline_;
    std::optional<bool> to_sink_;  // decided at the first piece, once the status is known
    bool too_large_ = false;
    bool sink_stopped_ = false;
    bool too_slow_ = false;
    std::optional<ApiError> file_error_;
};

// The multipart/form-data body of one file part: a head, the file's bytes read as they are sent,
// and a tail. Its size is known before a byte is sent, so no transport needs chunked encoding.
class MultipartBody {
  public:
    explicit MultipartBody(const MultipartFile& part);

    // "multipart/form-data; boundary=…"
    std::string content_type() const;
    std::uint64_t size() const;
    // Up to `length` bytes from `offset` (0 at the end); a failure is the file's.
    Result<std::size_t> read_at(std::uint64_t offset, char* data, std::size_t length) const;

  private:
    std::shared_ptr<const UploadFile> file_;
    std::string boundary_;
    std::string head_;
    std::string tail_;
};

}  // namespace tvrl::api
