#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/credential_store.hpp"
#include "api/http_client.hpp"
#include "api/json.hpp"
#include "api/result.hpp"
#include "api/tokens.hpp"

namespace tvrl::api {

inline constexpr std::string_view kCredentialService = "ru.tavrel.desktop";
inline constexpr std::string_view kCredentialAccount = "tokens";

// The one client of the CRM server per process, shared by every command on any thread.
// The session lock guards only the token pair and its generation and is never held across
// network or store calls. Every change of the session (login, logout, renewal, refused renewal)
// goes through one update lock that covers memory and store together, so both always end with the
// same last change. Login and logout start a new generation; a renewal or its refusal applies only
// to the generation it started from, so one that finishes after logout cannot bring the session
// back, nor overwrite the session of whoever signed in since. Among renewals of one generation the
// last to finish wins.
class ApiClient {
  public:
    // Reads the stored session; any failure there just means no session.
    ApiClient(std::string base_url, std::unique_ptr<CredentialStore> store, HttpLimits limits = {});
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    bool is_authenticated() const;
    Status login(std::string_view email, std::string_view password);
    void logout();
    Status refresh();
    void set_tokens(std::optional<Tokens> tokens);
    std::optional<std::string> access_token() const;

    // `body` null means no body. The path is appended to the base URL as is. A success is the
    // server's own JSON text, checked but not rewritten.
    Result<JsonText> request(std::string_view method, std::string_view path, const Json& body);
    Result<JsonText> upload(std::string_view path, const std::filesystem::path& file,
                            std::string_view field);
    Status download(std::string_view path, const std::filesystem::path& target);

    const std::string& base_url() const { return base_url_; }

  private:
    struct Session {
        std::optional<Tokens> tokens;
        std::uint64_t generation = 0;
    };
    Session snapshot() const;
    // Sets memory and store; a new generation unless `renewal_of` names the current one (then
    // false when the session has changed since, and nothing is applied).
    bool update_session(std::optional<Tokens> tokens,
                        std::optional<std::uint64_t> renewal_of = std::nullopt);
    Status renew(const Session& from);
    Result<HttpResponse> send_with_renewal(HttpRequest request);
    Result<std::string> url_for(std::string_view path) const;
    Result<HttpResponse> call_token_endpoint(std::string_view path, std::string body);

    std::string base_url_;
    std::unique_ptr<CredentialStore> store_;
    HttpClient http_;
    std::mutex update_mutex_;  // taken before session_mutex_, held across the store call
    mutable std::mutex session_mutex_;
    Session session_;
};

// The HTTP method for a caller's text: upper-cased, HTTP token characters only.
Result<std::string> read_method(std::string_view text);
// Reads a whole answer: lossy UTF-8, blank or unparsable (or too deeply nested) success body →
// null, refusal → Message. A success is checked in one pass and kept as the server wrote it.
Result<JsonText> read_json_response(HttpResponse response);

}  // namespace tvrl::api
