#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db.hpp"
#include "files.hpp"

namespace tvrl::demo {

// Shared state every handler reaches.
struct Backend {
    Database& db;
    const FileStore& files;
    std::int64_t access_ttl_seconds;
    std::int64_t refresh_grace_seconds;
};

// The signed-in user, resolved from the bearer token for every authorised request.
struct Caller {
    std::int64_t id = 0;
    std::optional<std::int64_t> office_id;
    std::string name;
    std::string role_code;
    std::map<std::string, int, std::less<>> permissions;  // key → level 0..3
};

// A refusal. Handlers and helpers throw it; the router turns it into the status and a JSON body
// that always carries a Russian `detail`.
struct HttpError : std::exception {
    int status;
    json body;
    HttpError(int s, json b) : status(s), body(std::move(b)) {}
    const char* what() const noexcept override { return "HTTP refusal"; }
};
[[noreturn]] void refuse(int status, std::string detail);
[[noreturn]] void not_found(std::string detail = "Запись не найдена.");

// What a handler answers: JSON (the usual case), no content, or a file to save.
struct Answer {
    int status = 200;
    std::optional<json> body;               // none: an empty answer
    Answer(json b) : body(std::move(b)) {}  // implicit: handlers return JSON as is
    Answer(int s, json b) : status(s), body(std::move(b)) {}
    static Answer no_content() { return Answer(204); }
    // A generated file instead of JSON, offered for saving under `file_name` (ASCII).
    static Answer file(std::string bytes, std::string content_type, std::string file_name) {
        Answer r(200);
        r.file_bytes = std::move(bytes);
        r.content_type = std::move(content_type);
        r.file_name = std::move(file_name);
        return r;
    }
    std::optional<std::string> file_bytes;
    std::string content_type;
    std::string file_name;

  private:
    explicit Answer(int s) : status(s) {}
};

struct Paging {
    std::int64_t page = 1;
    std::int64_t size = 20;
    std::int64_t offset() const { return (page - 1) * size; }
};

// The body of every paged list.
json paged(json items, std::int64_t total);

// AND-ed SQL conditions with their bound parameters; only fixed SQL text goes in `condition`.
class Where {
  public:
    void add(std::string condition, SqlParams params = {});
    std::string sql() const;  // "" or " WHERE a AND b"
    const SqlParams& params() const { return params_; }
    SqlParams params_with(std::initializer_list<SqlValue> extra) const;

  private:
    std::vector<std::string> conditions_;
    SqlParams params_;
};

// A request body that must be a JSON object; refuses (400, 413) anything else.
json parse_body(std::string_view text);

// One request as a handler sees it.
class Request {
  public:
    Request(const httplib::Request& req, Backend& backend) : http(req), backend_(backend) {}

    const httplib::Request& http;
    Caller user;

    Database& db() { return backend_.db; }
    const FileStore& files() const { return backend_.files; }
    const Backend& backend() const { return backend_; }

    // The request body as a JSON object: 415 unless sent as application/json, 400 for anything
    // but an object.
    json body() const;
    // The n-th number captured by the route pattern; 404 when it is not a usable id.
    std::int64_t path_id(std::size_t n = 1) const;

    // Query filters: an absent or empty key is "not set".
    std::optional<std::string> filter(std::string_view key) const;
    std::optional<std::int64_t> id_filter(std::string_view key) const;
    std::optional<std::string> code_filter(std::string_view key,
                                           std::span<const std::string_view> allowed) const;
    Paging paging() const;

    // Absolute URL of a stored file for the client (null when there is none).
    json file_url(const json& relative_path) const;
    // "http://host:port" of this server as the client reached it, for links it hands out.
    std::string origin() const;

  private:
    Backend& backend_;
};

using Handler = std::function<Answer(Request&)>;

// Routes /api/v1/ calls: resolves the bearer token (401 when it is missing, unknown or expired)
// unless a route is public, runs the handler, and writes its answer or refusal as JSON.
class Router {
  public:
    Router(httplib::Server& server, Backend& backend) : server_(server), backend_(backend) {}

    void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h), true); }
    void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h), true); }
    void put(const std::string& pattern, Handler h) { add("PUT", pattern, std::move(h), true); }
    void patch(const std::string& pattern, Handler h) { add("PATCH", pattern, std::move(h), true); }
    void del(const std::string& pattern, Handler h) { add("DELETE", pattern, std::move(h), true); }
    void public_post(const std::string& pattern, Handler h) {
        add("POST", pattern, std::move(h), false);
    }
    // A route that checks its own credential (an agency API key) instead of a bearer.
    void public_get(const std::string& pattern, Handler h) {
        add("GET", pattern, std::move(h), false);
    }

    // Registered after every route: catches the rest of /api/v1/.
    void fallback();

  private:
    void add(std::string_view method, const std::string& pattern, Handler h, bool authorised);

    httplib::Server& server_;
    Backend& backend_;
};

// Plain JSON refusals for what never reaches a handler: unknown paths, oversized bodies, and
// exceptions escaping a handler.
void install_error_handlers(httplib::Server& server);

// With --log: one line per request on stderr, "GET /api/v1/leads 200 12 ms". Never the query
// string, headers or body, and token-like path segments (payment pages, stored file names) are
// masked, so that no credential reaches the log.
void install_request_log(httplib::Server& server);

// The path as it may appear in a log: every segment that looks like a token (16 or more of
// A–Z a–z 0–9 - _, before any extension) becomes "…".
std::string path_for_log(std::string_view path);

void write_json(httplib::Response& res, int status, const json& body);

}  // namespace tvrl::demo
