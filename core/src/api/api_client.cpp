#include "api/api_client.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "api/text.hpp"

namespace tvrl::api {
namespace {

constexpr std::string_view kLoginPath = "/api/v1/auth/login";
constexpr std::string_view kRefreshPath = "/api/v1/auth/refresh";
constexpr std::string_view kDeviceId = "desktop";

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string os_error_text() {
    return std::system_category().message(errno);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    errno = 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return ApiError::message("файл: " + os_error_text());
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        bytes.append(chunk.data(), count);
    }
    if (std::ferror(file.get())) return ApiError::message("файл: " + os_error_text());
    return bytes;
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    errno = 0;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return ApiError::message("сохранение файла: " + os_error_text());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0) {
        return ApiError::message("сохранение файла: " + os_error_text());
    }
    if (std::fclose(file.release()) != 0) {
        return ApiError::message("сохранение файла: " + os_error_text());
    }
    return ok();
}

// The name the server sees: the last path component when it is valid text, else "upload".
std::string upload_file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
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

Result<Json> read_json_response(const HttpResponse& response) {
    if (response.body_error) return ApiError::network(*response.body_error);
    const std::string text = to_valid_utf8(response.body);
    if (!is_success(response.status)) {
        return ApiError::message(server_error_message(response.status, text));
    }
    if (is_blank(text)) return Json(nullptr);
    Json value = Json::parse(text, nullptr, false);
    // A success is never turned into an error by its body.
    if (value.is_discarded()) return Json(nullptr);
    return value;
}

std::string_view mime_for_file_name(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    std::string extension(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    if (extension == "webp") return "image/webp";
    if (extension == "heic") return "image/heic";
    if (extension == "pdf") return "application/pdf";
    return "application/octet-stream";
}

ApiClient::ApiClient(std::string base_url, std::unique_ptr<CredentialStore> store)
    : base_url_(std::move(base_url)), store_(std::move(store)) {
    // A store that fails or holds something else than a token pair means no session.
    if (auto stored = store_->read(); stored.ok() && stored.value()) {
        session_ = decode_stored_tokens(*stored.value());
    }
}

bool ApiClient::is_authenticated() const {
    std::lock_guard lock(session_mutex_);
    return session_.has_value();
}

std::optional<std::string> ApiClient::access_token() const {
    std::lock_guard lock(session_mutex_);
    if (!session_) return std::nullopt;
    return session_->access;
}

std::optional<std::string> ApiClient::refresh_token() const {
    std::lock_guard lock(session_mutex_);
    if (!session_) return std::nullopt;
    return session_->refresh;
}

void ApiClient::set_tokens(std::optional<Tokens> tokens) {
    // The store is updated first and its outcome ignored: memory always takes the new value.
    if (tokens) {
        (void)store_->write(encode_stored_tokens(*tokens));
    } else {
        (void)store_->remove();
    }
    std::lock_guard lock(session_mutex_);
    session_ = std::move(tokens);
}

void ApiClient::logout() {
    set_tokens(std::nullopt);
}

Result<std::string> ApiClient::url_for(std::string_view path) const {
    // A path must not start with anything that could make the joined text name another host
    // (say "@other.example/x"): the bearer token goes to the API origin only.
    if (path.empty() || path.front() != '/') {
        return ApiError::network("путь запроса должен начинаться с «/»: " + std::string(path));
    }
    return base_url_ + std::string(path);
}

Result<TokenResponse> ApiClient::call_token_endpoint(std::string_view path, std::string body,
                                                     bool is_login) {
    const std::string url = base_url_ + std::string(path);
    auto answer = http_.send({"POST", url, std::nullopt, std::move(body), std::nullopt});
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    if (is_login) {
        if (response.status == 403) {
            return ApiError::message(
                "Нет доступа к приложению. Обратитесь к администратору агентства.");
        }
        if (response.status == 401) return ApiError::message("Неверный email или пароль.");
        if (response.status >= 400 && response.status <= 599) {
            return ApiError::network("сервер ответил статусом " + std::to_string(response.status) +
                                     " на " + url);
        }
    } else if (!is_success(response.status)) {
        set_tokens(std::nullopt);
        return ApiError::unauthorized();
    }
    if (response.body_error) return ApiError::network(*response.body_error);
    auto decoded = decode_token_response(response.body);
    if (!decoded) return ApiError::network("ответ сервера с токенами не разобран");
    return std::move(*decoded);
}

Status ApiClient::login(std::string_view email, std::string_view password) {
    const Json body = {{"email", email}, {"password", password}, {"deviceId", kDeviceId}};
    auto answer = call_token_endpoint(kLoginPath, dump(body), true);
    if (!answer) return answer.error();
    set_tokens(
        Tokens{std::move(answer.value().access_token), std::move(answer.value().refresh_token)});
    return ok();
}

Status ApiClient::refresh() {
    auto token = refresh_token();
    if (!token) return ApiError::unauthorized();
    const Json body = {{"refreshToken", *token}, {"deviceId", kDeviceId}};
    auto answer = call_token_endpoint(kRefreshPath, dump(body), false);
    if (!answer) return answer.error();
    set_tokens(
        Tokens{std::move(answer.value().access_token), std::move(answer.value().refresh_token)});
    return ok();
}

Result<HttpResponse> ApiClient::send_authorized(HttpRequest request) {
    request.bearer = access_token();
    if (!request.bearer) return ApiError::unauthorized();
    return http_.send(request);
}

Result<HttpResponse> ApiClient::send_with_renewal(const HttpRequest& request) {
    auto first = send_authorized(request);
    if (!first || first.value().status != 401) return first;
    // One renewal and one repeat with the same method, URL and body; never more.
    if (auto renewed = refresh(); !renewed) return renewed.error();
    return send_authorized(request);
}

Result<Json> ApiClient::request(std::string_view method, std::string_view path, const Json& body) {
    auto verb = read_method(method);
    if (!verb) return verb.error();
    auto url = url_for(path);
    if (!url) return url.error();
    std::optional<std::string> json_body;
    if (!body.is_null()) json_body = dump(body);
    auto answer = send_with_renewal({std::move(verb.value()), std::move(url.value()), std::nullopt,
                                     std::move(json_body), std::nullopt});
    if (!answer) return answer.error();
    return read_json_response(answer.value());
}

Result<Json> ApiClient::upload(std::string_view path, const std::filesystem::path& file,
                               std::string_view field) {
    auto bytes = read_whole_file(file);
    if (!bytes) return bytes.error();
    const std::string name = upload_file_name(file);
    MultipartFile part{std::string(field), name, std::string(mime_for_file_name(name)),
                       std::make_shared<const std::string>(std::move(bytes.value()))};
    auto url = url_for(path);
    if (!url) return url.error();
    auto answer = send_with_renewal(
        {"POST", std::move(url.value()), std::nullopt, std::nullopt, std::move(part)});
    if (!answer) return answer.error();
    return read_json_response(answer.value());
}

Status ApiClient::download(std::string_view path, const std::filesystem::path& target) {
    auto url = url_for(path);
    if (!url) return url.error();
    auto answer = send_with_renewal(
        {"GET", std::move(url.value()), std::nullopt, std::nullopt, std::nullopt});
    if (!answer) return answer.error();
    const HttpResponse& response = answer.value();
    if (!is_success(response.status)) {
        const std::string_view body = response.body_error ? std::string_view() : response.body;
        return ApiError::message(download_error_message(response.status, to_valid_utf8(body)));
    }
    if (response.body_error) return ApiError::network(*response.body_error);
    return write_whole_file(target, response.body);
}

}  // namespace tvrl::api
