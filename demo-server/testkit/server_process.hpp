#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tvrl::demo::testkit {

using json = nlohmann::json;

// The real demo server executable, started on a free loopback port. Its data folder is a fresh
// temporary folder unless one is given; the process is stopped with SIGTERM when this object
// goes away (and the temporary folder removed). Its standard error goes to `error_log` when given.
class ServerProcess {
  public:
    explicit ServerProcess(std::vector<std::string> extra_args = {},
                           std::optional<std::filesystem::path> data_dir = std::nullopt,
                           std::optional<std::filesystem::path> error_log = std::nullopt);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    // Stops the server and returns its exit status (-1 when it did not exit normally).
    int stop();

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool own_dir_ = false;
    std::filesystem::path data_dir_;
};

// Runs the executable with the arguments and collects its exit status and standard output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run_server_command(const std::vector<std::string>& args);

struct Response {
    int status = 0;
    json body;  // null when the body is not JSON
    std::string raw;
    std::string content_type;
    std::string disposition;  // Content-Disposition
};

// A small client for the server's JSON API, with an optional bearer token.
class ApiClient {
  public:
    explicit ApiClient(int port);

    Response get(const std::string& path, const std::string& token = {});
    Response post(const std::string& path, const json& body, const std::string& token = {});
    Response post_raw(const std::string& path, const std::string& body,
                      const std::string& token = {});
    // Any method; the body is sent with every method but GET.
    Response send(const std::string& method, const std::string& path, const json& body,
                  const std::string& token = {});
    // A multipart upload with the file in the part "file", as the client sends photos and files.
    Response upload(const std::string& path, const std::string& bytes, const std::string& file_name,
                    const std::string& token = {});
    // An absolute URL the server handed out (photos, avatars): fetched from the same server.
    Response fetch_url(const std::string& url);

    // Logs in with the demo password and returns the token response.
    json login(const std::string& email, const std::string& password = "demo12345");

  private:
    httplib::Client http_;
};

}  // namespace tvrl::demo::testkit
