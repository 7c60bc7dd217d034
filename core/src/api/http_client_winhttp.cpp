// Every WinHTTP detail of the program lives in this file: the system's own HTTP stack on Windows,
// with its proxy settings and certificate store. Calls are synchronous, one request handle per
// transfer on the thread that asked; WinHTTP pools the connections of the one session.
#include <windows.h>
// after windows.h, which it needs
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "api/http_transfer.hpp"
#include "api/utf16.hpp"

namespace tvrl::api {
namespace {

struct HandleCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

constexpr std::size_t kPiece = 64 * 1024;

// The user's words for what WinHTTP reports; the system's own text for anything rarer.
std::string failure_text(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "не удалось подключиться к серверу";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "адрес сервера не найден";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "соединение с сервером прервано";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "сервер прислал неверный ответ";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "защищённое соединение не установлено: сертификат сервера не принят";
        default:
            return windows_error_text(error, L"winhttp.dll") + " (WinHTTP " +
                   std::to_string(error) + ")";
    }
}

// The URL as HTTP carries it: bytes above ASCII percent-encoded, so WinHTTP has nothing left
// to escape or convert through a code page. A space or a control character is refused, as curl
// refuses it: it could end the request line early.
std::optional<std::wstring> wire_url(std::string_view url) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return std::nullopt;
        if (byte > 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return to_utf16(out);
}

void set_dword(HINTERNET handle, DWORD option, DWORD value) {
    WinHttpSetOption(handle, option, &value, sizeof value);
}

}  // namespace

struct HttpClient::Shared {
    Handle session;
};

HttpClient::HttpClient(HttpLimits limits) : limits_(limits), shared_(std::make_unique<Shared>()) {
    // The system's proxy settings; a system that cannot read them all falls back to WinHTTP's.
    HINTERNET session = WinHttpOpen(L"TVRL", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        session = WinHttpOpen(L"TVRL", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    shared_->session.reset(session);
}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    if (!shared_->session) return ApiError::network("не удалось создать HTTP-запрос");
    HttpResponse response;
    AnswerReceiver answer(limits_, request.success_sink, response);
    const auto failed = [&answer](DWORD error) {
        // Some WinHTTPs pass on the socket's own time-out.
        const bool timed_out = error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
        return answer.stopped(timed_out, failure_text(error));
    };

    const auto wire = wire_url(request.url);
    if (!wire) return ApiError::network("неверный адрес: " + request.url);
    const std::wstring& url = *wire;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        return ApiError::network("неверный адрес: " + request.url);
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";

    const Handle connection(WinHttpConnect(shared_->session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return failed(GetLastError());
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    const Handle handle(WinHttpOpenRequest(connection.get(), to_utf16(request.method).c_str(),
                                           target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!handle) return failed(GetLastError());
    HINTERNET h = handle.get();

    // A redirect is an answer for the caller, never followed (the token stays with its URL);
    // no cookies are kept between requests, as the session is the bearer token alone.
    set_dword(h, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    set_dword(h, WINHTTP_OPTION_DISABLE_FEATURE,
              WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
    // Each wait (resolving, connecting, sending, the answer's head, each piece of its body) is
    // the stall limit.
    const int stall = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(limits_.stall).count());
    WinHttpSetTimeouts(h, stall, stall, stall, stall);
    set_dword(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(stall));

    std::wstring headers;
    if (request.bearer) headers += L"Authorization: Bearer " + to_utf16(*request.bearer) + L"\r\n";
    std::optional<MultipartBody> multipart;
    const void* data = WINHTTP_NO_REQUEST_DATA;
    DWORD data_size = 0;
    DWORD total = 0;
    if (const auto* file = std::get_if<MultipartFile>(&request.body)) {
        multipart.emplace(*file);
        headers += L"Content-Type: " + to_utf16(multipart->content_type()) + L"\r\n";
        total = static_cast<DWORD>(multipart->size());
    } else if (const auto* json = std::get_if<JsonBody>(&request.body)) {
        headers += L"Content-Type: application/json\r\n";
        data = json->text.data();
        data_size = total = static_cast<DWORD>(json->text.size());
    }
    if (!WinHttpSendRequest(h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), const_cast<void*>(data), data_size,
                            total, 0)) {
        return failed(GetLastError());
    }
    std::string buffer(kPiece, '\0');
    // A server may refuse a request from its head and close without reading the body (a session
    // that has ended, a file too large): the send then breaks, but its refusal is the answer, as
    // curl reads it too, so that a 401 still renews the session.
    std::optional<DWORD> send_failure;
    if (multipart) {
        for (std::uint64_t offset = 0; offset < multipart->size();) {
            auto piece = multipart->read_at(offset, buffer.data(), buffer.size());
            if (!piece) {
                answer.file_failed(std::move(piece).error());
                return answer.stopped(false, {});
            }
            DWORD written = 0;
            if (!WinHttpWriteData(h, buffer.data(), static_cast<DWORD>(piece.value()), &written)) {
                send_failure = GetLastError();
                break;
            }
            offset += piece.value();
        }
    }
    answer.keep_going(true);  // the request is out (or refused): the answer's clock starts
    if (!WinHttpReceiveResponse(h, nullptr)) {
        const DWORD error = GetLastError();
        return failed(send_failure.value_or(error));
    }

    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (send_failure && status < 400) return failed(*send_failure);
    response.status = static_cast<long>(status);
    // A body cut short must not read as a complete one, whatever WinHTTP makes of the close.
    std::optional<std::uint64_t> expected;
    wchar_t length_text[32]{};
    size = sizeof length_text;
    if (WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            length_text, &size, WINHTTP_NO_HEADER_INDEX)) {
        expected = std::wcstoull(length_text, nullptr, 10);
    }

    std::uint64_t received = 0;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(h, &available)) return failed(GetLastError());
        if (!answer.keep_going(true)) return answer.stopped(false, {});
        if (available == 0) break;
        DWORD read = 0;
        if (!WinHttpReadData(h, buffer.data(),
                             std::min<DWORD>(available, static_cast<DWORD>(buffer.size())),
                             &read)) {
            return failed(GetLastError());
        }
        if (read == 0) break;
        received += read;
        if (!answer.take(response.status, std::string_view(buffer.data(), read))) {
            return answer.stopped(false, {});
        }
    }
    if (expected && received < *expected && request.method != "HEAD") {
        return answer.stopped(false, "соединение закрыто до конца ответа");
    }
    return response;
}

}  // namespace tvrl::api
