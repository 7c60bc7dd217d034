#pragma once
// The HTTP layer: call sites read like the protocol and never touch the HTTP stack beneath. Two
// transports implement it, libcurl (http_client_curl.cpp) and, on Windows, WinHTTP
// (http_client_winhttp.cpp); what they share is declared in http_transfer.hpp.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/result.hpp"
#include "api/upload_file.hpp"

namespace tvrl::api {

// Sent with "Content-Type: application/json".
struct JsonBody {
    std::string text;
};

// A multipart/form-data body with this one part, read from the file as it is sent.
struct MultipartFile {
    std::string field;
    std::string file_name;
    std::string content_type;
    std::shared_ptr<const UploadFile> file;  // shared so a repeat sends the same file again
};

using RequestBody = std::variant<std::monostate, JsonBody, MultipartFile>;

// Takes a success body piece by piece (a download); false stops the transfer.
using BodySink = std::function<bool(std::string_view)>;

struct HttpRequest {
    std::string method;
    std::string url;
    std::optional<std::string> bearer{};  // sent as "Authorization: Bearer …", never logged
    RequestBody body{};
    // When set, a 2xx answer's body goes here instead of into HttpResponse::body.
    BodySink success_sink{};
};

struct HttpResponse {
    long status = 0;
    std::string body;
    // Set when the status line arrived but the body could not be read to its end.
    std::optional<std::string> body_error;
};

struct HttpLimits {
    // A body kept in memory beyond this is refused; only a sink takes more.
    std::size_t max_body = std::size_t{64} * 1024 * 1024;
    // A transfer (or a connection attempt) that moves less than one byte a second for this long
    // is stopped.
    std::chrono::seconds stall = std::chrono::seconds(60);
    // The longest one answer may take, counted from the moment the request has been sent whole:
    // a server that trickles a few bytes a minute passes the stall check but not this. Generous,
    // since the largest answers (a presentation PDF) are a few megabytes.
    std::chrono::seconds answer = std::chrono::minutes(10);
};

inline bool is_success_status(long status) {
    return status >= 200 && status <= 299;
}

// The descriptions a transport gives (after "сеть: ") when a limit stops a transfer; every
// transport uses these, so the user reads the same text whatever the platform.
std::string too_large_description(const HttpLimits& limits);
std::string stalled_description(const HttpLimits& limits);
std::string answer_too_slow_description(const HttpLimits& limits);

// The answer ceiling of one transfer. The clock starts once the request has been sent whole, so
// a slow upload is judged by the stall check alone.
class AnswerDeadline {
  public:
    explicit AnswerDeadline(std::chrono::seconds ceiling) : ceiling_(ceiling) {}
    // Called as the transfer moves; true once the answer has taken longer than the ceiling.
    bool passed(bool request_sent,
                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  private:
    std::chrono::seconds ceiling_;
    std::optional<std::chrono::steady_clock::time_point> since_;
};

// One client for the whole process, used from any number of threads at once; connections are
// reused but never shared by two transfers at the same time. Redirects are not followed: a 3xx
// is an answer like any other, so the bearer token never leaves the URL it was meant for.
class HttpClient {
  public:
    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A failure before the status line arrives is ApiError::network with a description.
    Result<HttpResponse> send(const HttpRequest& request) const;

  private:
    struct Shared;
    HttpLimits limits_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace tvrl::api
