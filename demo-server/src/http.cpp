/*
 * Turns a registered route into a guarded call: the token is resolved if the route needs one, the
 * handler reads its input through Request, and the Answer becomes the response. Input that does
 * not fit is refused by throwing HttpError, which unwinds to the wrapper built in Router::add, so
 * helpers need no error returns. Other exceptions leave the wrapper and reach the handler set by
 * install_error_handlers. Handlers share one Backend by reference, which must outlive the server's
 * routes. Where keeps SQL text and bound values side by side, and the log masks token-like parts
 * of a path.
 */
#include "http.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "auth.hpp"
#include "catalogue.hpp"
#include "guard.hpp"

namespace tvrl::demo {
namespace {

// 1,048,576 bytes; a body of exactly this size still passes the test in parse_body().
constexpr std::size_t kMaxJsonBody = 1 << 20;
constexpr int kMaxJsonDepth = 64;

// Accepts decimal digits with an optional minus sign, and only when they fill the whole text. An
// empty string, "+5", " 5", "5x" and a number too large for 64 bits all give nothing, so callers
// need a single test for every malformed value.
std::optional<std::int64_t> parse_int(std::string_view text) {
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void refuse(int status, std::string detail) {
    throw HttpError(status, json{{"detail", std::move(detail)}});
}

void not_found(std::string detail) {
    refuse(404, std::move(detail));
}

json paged(json items, std::int64_t total) {
    return json{{"items", std::move(items)}, {"total", total}};
}

// Appends the values in the order of their conditions. Positional placeholders in sql() therefore
// match params() only if each call brings exactly the values its own condition needs.
void Where::add(std::string condition, SqlParams params) {
    conditions_.push_back(std::move(condition));
    for (auto& p : params) params_.push_back(std::move(p));
}

std::string Where::sql() const {
    std::string out;
    for (std::size_t i = 0; i < conditions_.size(); ++i) {
        // The parentheses keep an OR inside one condition from swallowing its neighbours: "a" and
        // "b OR c" give " WHERE (a) AND (b OR c)". The leading space lets the result be appended
        // directly to a statement, and no conditions give an empty string.
        out += i == 0 ? " WHERE (" : " AND (";
        out += conditions_[i];
        out += ")";
    }
    return out;
}

// The extra values come last, for placeholders that stand after the WHERE clause, such as a LIMIT
// and OFFSET. The stored list is left unchanged, so the same Where can also serve a query without
// them.
SqlParams Where::params_with(std::initializer_list<SqlValue> extra) const {
    SqlParams all = params_;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

json parse_body(std::string_view text) {
    if (text.size() > kMaxJsonBody) refuse(413, "Тело запроса слишком большое.");
    // Handlers copy and write out parts of a body, both recursively: a deep one is refused here.
    bool too_deep = false;
    // The callback keeps every element and only raises the flag, so parsing runs to the end. The
    // final false turns off exceptions: malformed text, the empty body included, comes back as a
    // discarded value, which has to be tested before the value is used.
    json parsed = json::parse(
        text,
        [&](int depth, json::parse_event_t, json&) {
            too_deep = too_deep || depth > kMaxJsonDepth;
            return true;
        },
        false);
    if (parsed.is_discarded()) refuse(400, "Тело запроса — не корректный JSON.");
    if (too_deep) refuse(400, "Тело запроса вложено слишком глубоко.");
    if (!parsed.is_object()) refuse(400, "Тело запроса должно быть JSON-объектом.");
    return parsed;
}

json Request::body() const {
    // media_type() drops parameters and letter case, so a charset after the type does not cause a
    // refusal.
    if (media_type(http.get_header_value("Content-Type")) != "application/json") {
        refuse(415, "Тело запроса должно быть в формате JSON (application/json).");
    }
    return parse_body(http.body);
}

std::int64_t Request::path_id(std::size_t n) const {
    // matches[0] is the whole matched path, so captures count from 1. Asking for a group the
    // pattern lacks is answered as a missing record.
    if (n >= http.matches.size()) not_found();
    auto id = parse_int(http.matches[n].str());
    // Zero, a negative number or one beyond 64 bits cannot name a record, hence 404 here, where
    // id_filter() answers 400 for the same values in a query.
    if (!id || *id < 1) not_found();
    return *id;
}

std::optional<std::string> Request::filter(std::string_view key) const {
    std::string k(key);
    if (!http.has_param(k)) return std::nullopt;
    // When a key is repeated, the first value counts: "page=2&page=3" reads as 2.
    std::string value = http.get_param_value(k);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> Request::id_filter(std::string_view key) const {
    auto text = filter(key);
    if (!text) return std::nullopt;
    auto id = parse_int(*text);
    // A filter that is present but unusable is refused and not ignored; ignoring it would return
    // an unfiltered list that looks like a filtered one.
    if (!id || *id < 1) {
        refuse(400, "Параметр " + std::string(key) + " должен быть положительным целым числом.");
    }
    return id;
}

std::optional<std::string> Request::code_filter(std::string_view key,
                                                std::span<const std::string_view> allowed) const {
    auto text = filter(key);
    if (text && !codes::contains(allowed, *text)) {
        // The refusal repeats the caller's text, which may hold bytes that are not UTF-8;
        // write_json() is able to write those out.
        refuse(400, "Неизвестное значение параметра " + std::string(key) + ": " + *text + ".");
    }
    return text;
}

Paging Request::paging() const {
    Paging p;
    auto read = [&](std::string_view key, std::int64_t fallback, std::int64_t max) {
        auto text = filter(key);
        if (!text) return fallback;
        auto value = parse_int(*text);
        // Values out of range are refused, not clamped. The bounds also keep Paging::offset() far
        // from overflow: at most (1000000 - 1) * 100 = 99,999,900.
        if (!value || *value < 1 || *value > max) {
            refuse(400, "Параметр " + std::string(key) + " должен быть целым числом от 1 до " +
                            std::to_string(max) + ".");
        }
        return *value;
    };
    p.page = read("page", 1, 1000000);
    p.size = read("pageSize", 20, 100);
    return p;
}

std::string Request::origin() const {
    std::string host = http.get_header_value("Host");
    // Without a Host header the link falls back to the address and port on which this connection
    // was accepted.
    if (host.empty()) host = http.local_addr + ":" + std::to_string(http.local_port);
    return "http://" + host;
}

json Request::file_url(const json& relative_path) const {
    // A value that is not a string, such as the null of an empty column, becomes JSON null, so a
    // handler can pass a field on without testing it first.
    if (!relative_path.is_string()) return nullptr;
    return origin() + "/files/" + relative_path.get<std::string>();
}

void write_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // With the default error handler, dump() throws on invalid UTF-8. Here such bytes become the
    // replacement character, so a refusal that quotes bad input can still be sent from inside the
    // wrapper's catch block.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// Wraps the handler in the steps shared by all routes and registers it under its HTTP method. Each
// request gets its own Request object, while the wrapper and its copy of the handler are shared by
// the worker threads, so a handler must not keep unguarded state of its own.
void Router::add(std::string_view method, const std::string& pattern, Handler handler,
                 bool authorised) {
    // The router is a registration helper; the routes outlive it and hold only the backend.
    auto wrapped = [&backend = backend_, handler = std::move(handler), authorised](
                       const httplib::Request& req, httplib::Response& res) {
        Request request(req, backend);
        try {
            // Runs inside the try block and before the handler: a refused token is answered like
            // any other HttpError, and the handler of an authorised route can rely on `user`.
            if (authorised) request.user = authenticate(request);
            Answer answer = handler(request);
            if (answer.file_bytes) {
                res.status = answer.status;
                res.set_header("Content-Disposition",
                               "attachment; filename=\"" + answer.file_name + "\"");
                res.set_content(*answer.file_bytes, answer.content_type);
            } else if (answer.body) {
                write_json(res, answer.status, *answer.body);
            } else {
                res.status = answer.status;
            }
        } catch (const HttpError& e) {
            write_json(res, e.status, e.body);
        }
    };
    if (method == "GET") {
        server_.Get(pattern, wrapped);
    } else if (method == "POST") {
        server_.Post(pattern, wrapped);
    } else if (method == "PUT") {
        server_.Put(pattern, wrapped);
    } else if (method == "PATCH") {
        server_.Patch(pattern, wrapped);
    } else {
        // Any other name lands here; the callers in this class pass only the five fixed methods.
        server_.Delete(pattern, wrapped);
    }
}

void Router::fallback() {
    // Unknown /api/v1/ paths answer like known ones: 401 without a valid bearer, else 404.
    auto unknown = [](Request&) -> Answer { not_found("Не найдено."); };
    // The library tries patterns in the order they were registered, and this one matches
    // everything under the prefix, so a route of the same method added later would never run.
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        add(method, R"(/api/v1/.*)", unknown, true);
    }
}

std::string path_for_log(std::string_view path) {
    auto token_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    std::string out;
    std::size_t start = 0;
    // The <= lets a trailing slash yield one last empty segment, so "/a/" comes out unchanged.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        std::size_t run = 0;
        while (run < segment.size() && token_char(segment[run])) ++run;
        // A run of 16 or more counts only if it fills the segment or stops at a dot.
        // "/files/abcdefghijklmnop.jpg" becomes "/files/….jpg", while "leads" stays readable.
        if (run >= 16 && (run == segment.size() || segment[run] == '.')) {
            out += "…";
            out += segment.substr(run);
        } else {
            out += segment;
        }
        if (end < path.size()) out += '/';
        start = end + 1;
    }
    return out;
}

void install_request_log(httplib::Server& server) {
    // A request is handled on one worker thread from routing to the logger, so the thread keeps
    // its start. Requests refused before routing (a malformed request line) have none.
    static thread_local std::optional<std::chrono::steady_clock::time_point> started;
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        started = std::chrono::steady_clock::now();
        // Unhandled lets routing go on; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::string line =
            req.method + " " + path_for_log(req.path) + " " + std::to_string(res.status) + " ";
        if (started) {
            line += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - *started)
                                       .count()) +
                    " ms";
        } else {
            line += "- ms";
        }
        // Workers are reused: without the reset, a later request refused before routing would be
        // timed from this one's start.
        started.reset();
        line += '\n';
        // One write per line, so that lines of parallel requests do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
}

void install_error_handlers(httplib::Server& server) {
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // Refusals written by the wrapper arrive here too, already carrying their own detail;
            // the generic text must not replace it.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string detail;
            switch (res.status) {
                case 400:
                    detail = "Некорректный запрос.";
                    break;
                case 404:
                    detail = "Не найдено.";
                    break;
                case 413:
                    detail = "Тело запроса слишком большое.";
                    break;
                case 415:
                    detail = "Неподдерживаемый формат тела запроса.";
                    break;
                default:
                    detail = "Ошибка " + std::to_string(res.status) + ".";
            }
            write_json(res, res.status, json{{"detail", detail}});
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            // The reason goes to the server's console only: the client has no use for SQL texts.
            // A failed database read or write (busy, full, unreadable) may pass: 503.
            int status = 500;
            try {
                // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer
                // skips both catch blocks and answers 500 without a console line.
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                if (dynamic_cast<const DbError*>(&e) != nullptr) status = 503;
                std::fprintf(stderr, "%s %s: %s\n", req.method.c_str(),
                             path_for_log(req.path).c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "%s %s: неизвестная ошибка\n", req.method.c_str(),
                             path_for_log(req.path).c_str());
            }
            write_json(res, status,
                       json{{"detail", status == 503 ? std::string(kUnavailableDetail)
                                                     : "Внутренняя ошибка демо-сервера."}});
        });
}

}  // namespace tvrl::demo
