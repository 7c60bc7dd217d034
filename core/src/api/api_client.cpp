#include "api/api_client.hpp"

#include "api/content_types.hpp"
#include "api/partial_file.hpp"
#include "api/text.hpp"
#include "api/utf16.hpp"

namespace tvrl::api {
namespace {

constexpr std::string_view kLoginPath = "/api/v1/auth/login";
constexpr std::string_view kRefreshPath = "/api/v1/auth/refresh";
constexpr std::string_view kDeviceId = "desktop";

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The name the server sees: the last path component when it is valid text, else "upload".
std::string upload_file_name(const std::filesystem::path& path) {
    const std::string name = utf8_of(path.filename());
    if (name.empty() || to_valid_utf8(name) != name) return "upload";
    return name;
}

}  // namespace

Result<std::string> read_method(std::string_view text) {
    std::string method;
    method.reserve(text.size());
    for (const char c : text) {
        if (!is_token_char(c)) return ApiError::message("неизвестный метод " + std::string(text));
        method.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    if (method.empty()) return ApiError::message("неизвестный метод ");
    return method;
}

Result<JsonText> read_json_response(HttpResponse response) {
    if (response.body_error) return ApiError::network(std::move(*response.body_error));
    std::string text = to_valid_utf8(response.body);
    response.body = {};
    if (!is_success_status(response.status)) {
        return ApiError::message(server_error_message(response.status, text));
    }
    // A success is never turned into an error by its body: blank or unparsable reads as null.
    if (auto checked = JsonText::checked(std::move(text))) return std::move(*checked);
    return JsonText();
}

ApiClient::ApiClient(std::string base_url, std::unique_ptr<CredentialStore> store,
                     HttpLimits limits)
    : base_url_(std::move(base_url)), store_(std::move(store)), http_(limits) {
    // A store that fails or holds something else than a token pair means no session.
    if (auto stored = store_->read(); stored.ok() && stored.value()) {
        session_.tokens = decode_stored_tokens(*stored.value());
    }
}

ApiClient::Session ApiClient::snapshot() const {
    std::lock_guard lock(session_mutex_);
    return session_;
}

bool ApiClient::is_authenticated() const {
    std::lock_guard lock(session_mutex_);
    return session_.tokens.has_value();
}

std::optional<std::string> ApiClient::access_token() const {
    std::lock_guard lock(session_mutex_);
    if (!session_.tokens) return std::nullopt;
    return session_.tokens->access;
}

bool ApiClient::update_session(std::optional<Tokens> tokens,
                               std::optional<std::uint64_t> renewal_of) {
    std::lock_guard update(update_mutex_);
    {
        std::lock_guard lock(session_mutex_);
        if (renewal_of && *renewal_of != session_.generation) return false;
        // A refused renewal ends the session like a logout does.
        if (!renewal_of || !tokens) ++session_.generation;
        session_.tokens = tokens;
    }
    // The store's outcome is ignored: memory always takes the new value. A pair that cannot be
    // written must not leave the one before it stored: the server has rotated that one, and
    // presenting it at the next start would end the whole session family.
    if (!tokens || !store_->write(encode_stored_tokens(*tokens))) (void)store_->remove();
    return true;
}

void ApiClient::set_tokens(std::optional<Tokens> tokens) {
    update_session(std::move(tokens));
}

void ApiClient::logout() {
    update_session(std::nullopt);
}

Result<std::string> ApiClient::url_for(std::string_view path) const {
    // A path must not start with anything that could make the joined text name another host
    // (say "@other.example/x"): the bearer token goes to the API origin only.
    if (path.empty() || path.front() != '/') {
        return ApiError::network("путь запроса должен начинаться с «/»: " + std::string(path));
    }
    return base_url_ + std::string(path);
}

Result<HttpResponse> ApiClient::call_token_endpoint(std::string_view path, std::string body) {
    return http_.send({.method = "POST",
                       .url = base_url_ + std::string(path),
                       .body = JsonBody{std::move(body)}});
}

namespace {

Result<Tokens> read_token_answer(const HttpResponse& response) {
    if (response.body_error) return ApiError::network(*response.body_error);
    auto decoded = decode_token_response(response.body);
    if (!decoded) return ApiError::network("ответ сервера с токенами не разобран");
    return Tokens{std::move(decoded->access_token), std::move(decoded->refresh_token)};
}

}  // namespace

Status ApiClient::login(std::string_view email, std::string_view password) {
    const Json body = {{"email", email}, {"password", password}, {"deviceId", kDeviceId}};
    auto answer = call_token_endpoint(kLoginPath, dump_lossy(body));
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    if (response.status == 403) {
        return ApiError::message(
            "Нет доступа к приложению. Обратитесь к администратору агентства.");
    }
    if (response.status == 401) return ApiError::message("Неверный email или пароль.");
    if (response.status >= 400 && response.status <= 599) {
        return ApiError::network("сервер ответил статусом " + std::to_string(response.status) +
                                 " на " + base_url_ + std::string(kLoginPath));
    }
    auto tokens = read_token_answer(response);
    if (!tokens) return tokens.error();
    update_session(std::move(tokens.value()));
    return ok();
}

Status ApiClient::renew(const Session& from) {
    if (!from.tokens) return ApiError::unauthorized();
    const Json body = {{"refreshToken", from.tokens->refresh}, {"deviceId", kDeviceId}};
    auto answer = call_token_endpoint(kRefreshPath, dump_lossy(body));
    if (!answer) return answer.error();
    if (!is_success_status(answer.value().status)) {
        update_session(std::nullopt, from.generation);
        return ApiError::unauthorized();
    }
    auto tokens = read_token_answer(answer.value());
    if (!tokens) return tokens.error();
    // Signed out, or signed in anew, while the renewal was on its way: the session it renewed
    // is over.
    if (!update_session(std::move(tokens.value()), from.generation)) {
        return ApiError::unauthorized();
    }
    return ok();
}

Status ApiClient::refresh() {
    return renew(snapshot());
}

Result<HttpResponse> ApiClient::send_with_renewal(HttpRequest request) {
    const Session first = snapshot();
    if (!first.tokens) return ApiError::unauthorized();
    request.bearer = first.tokens->access;
    auto answer = http_.send(request);
    if (!answer || answer.value().status != 401) return answer;
    // One renewal and one repeat with the same method, URL and body; never more.
    Session now = snapshot();
    if (!now.tokens || now.generation != first.generation) {
        // Signed out, or signed in anew, meanwhile: this call's session is over.
        return ApiError::unauthorized();
    }
    if (now.tokens->access == first.tokens->access) {
        if (auto renewed = renew(first); !renewed) return renewed.error();
        now = snapshot();
        // The repeat goes out only in the session it belongs to.
        if (!now.tokens || now.generation != first.generation) return ApiError::unauthorized();
    }
    // Otherwise another call renewed the pair while this one was on its way: the refresh token
    // this call knew has been spent, and offering it again could make the server end every
    // session of the family. The repeat simply carries the current token.
    request.bearer = now.tokens->access;
    return http_.send(request);
}

Result<JsonText> ApiClient::request(std::string_view method, std::string_view path,
                                    const Json& body) {
    auto verb = read_method(method);
    if (!verb) return verb.error();
    auto url = url_for(path);
    if (!url) return url.error();
    RequestBody payload;
    if (!body.is_null()) payload = JsonBody{dump_lossy(body)};
    auto answer = send_with_renewal({.method = std::move(verb.value()),
                                     .url = std::move(url.value()),
                                     .body = std::move(payload)});
    if (!answer) return answer.error();
    return read_json_response(std::move(answer.value()));
}

Result<JsonText> ApiClient::upload(std::string_view path, const std::filesystem::path& file,
                                   std::string_view field) {
    // Checked before the session is looked at: a file that cannot be sent is the user's to fix.
    auto opened = UploadFile::open(file);
    if (!opened) return opened.error();
    const std::string name = upload_file_name(file);
    MultipartFile part{std::string(field), name, std::string(content_type_for(name)),
                       std::move(opened.value())};
    auto url = url_for(path);
    if (!url) return url.error();
    auto answer = send_with_renewal(
        {.method = "POST", .url = std::move(url.value()), .body = std::move(part)});
    if (!answer) return answer.error();
    return read_json_response(std::move(answer.value()));
}

Status ApiClient::download(std::string_view path, const std::filesystem::path& target) {
    auto url = url_for(path);
    if (!url) return url.error();
    auto partial = PartialFile::beside(target);
    if (!partial) return partial.error();
    PartialFile& file = *partial.value();
    auto answer = send_with_renewal(
        {.method = "GET",
         .url = std::move(url.value()),
         .success_sink = [&file](std::string_view bytes) { return file.write(bytes); }});
    if (file.error()) return *file.error();
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    if (!is_success_status(response.status)) {
        const std::string_view body = response.body_error ? std::string_view() : response.body;
        return ApiError::message(download_error_message(response.status, to_valid_utf8(body)));
    }
    if (response.body_error) return ApiError::network(*response.body_error);
    return file.commit();
}

}  // namespace tvrl::api
