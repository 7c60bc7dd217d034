#pragma once
// The HTTP layer: call sites read like the protocol and never touch libcurl; every curl detail
// lives in http_client.cpp.

#include <memory>
#include <optional>
#include <string>

#include "api/result.hpp"

namespace tvrl::api {

struct MultipartFile {
    std::string field;
    std::string file_name;
    std::string content_type;
    std::shared_ptr<const std::string> bytes;  // shared so a repeat sends the same bytes unread
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::optional<std::string> bearer;     // sent as "Authorization: Bearer …", never logged
    std::optional<std::string> json_body;  // sent with "Content-Type: application/json"
    std::optional<MultipartFile> file;     // a multipart/form-data body with this one part
};

struct HttpResponse {
    long status = 0;
    std::string body;
    // Set when the status line arrived but the body could not be read to its end.
    std::optional<std::string> body_error;
};

// One shared setup for the whole process: connections, DNS answers and TLS sessions are reused
// across threads. No time-outs; TCP keep-alive on; redirects are not followed.
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A failure before the status line arrives is ApiError::network with curl's description.
    Result<HttpResponse> send(const HttpRequest& request) const;

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace tvrl::api
