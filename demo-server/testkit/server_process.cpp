#include "server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace tvrl::demo::testkit {
namespace {

struct Spawned {
    pid_t pid;
    int out_fd;
};

// The server is started with fork and exec rather than posix_spawn so that it can be told to end
// with the test program: when a test program dies, a server left running would keep the test
// runner's output pipe open and stall the whole run until its timeout. Only async-signal-safe
// calls run between the fork and the exec.
Spawned spawn(const std::vector<std::string>& args,
              const std::optional<std::filesystem::path>& error_log = std::nullopt) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> full{TVRL_DEMO_SERVER_PATH};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = error_log ? error_log->string() : std::string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(127);
        if (!log.empty()) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(127);
        }
        // Ends with the test program, also when it died before this line.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + full[0]);
    }
    return {pid, fds[0]};
}

int wait_status(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> extra_args,
                             std::optional<std::filesystem::path> data_dir,
                             std::optional<std::filesystem::path> error_log) {
    if (data_dir) {
        data_dir_ = *data_dir;
    } else {
        std::string templ = (std::filesystem::temp_directory_path() / "tvrl-demo-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        data_dir_ = templ;
        own_dir_ = true;
    }
    std::vector<std::string> args{"--port", "0", "--data-dir", data_dir_.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Spawned s = spawn(args, error_log);
    pid_ = s.pid;

    // The first line names the address; seeding a fresh folder may take a few seconds under
    // the sanitizers.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{s.out_fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char buf[512];
        ssize_t n = read(s.out_fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(s.out_fd);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+))"))) {
        stop();
        throw std::runtime_error("the demo server did not start: " + line);
    }
    port_ = std::stoi(m[1].str());
}

int ServerProcess::stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    int status = wait_status(pid_);
    pid_ = -1;
    return status;
}

ServerProcess::~ServerProcess() {
    stop();
    if (own_dir_) {
        std::error_code ec;
        std::filesystem::remove_all(data_dir_, ec);
    }
}

RunResult run_server_command(const std::vector<std::string>& args) {
    Spawned s = spawn(args);
    RunResult result;
    char buf[4096];
    for (ssize_t n; (n = read(s.out_fd, buf, sizeof buf)) > 0;) {
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    close(s.out_fd);
    result.status = wait_status(s.pid);
    return result;
}

namespace {

Response convert(const httplib::Result& r) {
    Response out;
    if (!r) return out;
    out.status = r->status;
    out.raw = r->body;
    out.content_type = r->get_header_value("Content-Type");
    out.disposition = r->get_header_value("Content-Disposition");
    out.body = json::parse(r->body, nullptr, false);
    if (out.body.is_discarded()) out.body = nullptr;
    return out;
}

httplib::Headers auth(const std::string& token) {
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}

}  // namespace

ApiClient::ApiClient(int port) : http_("127.0.0.1", port) {
    // The library's 5 s is shorter than a sanitized server may need on a loaded machine: under
    // ThreadSanitizer a fresh server's first login takes 1.7 s on a quiet one, and one ran past
    // 5 s in a full test run. No test here waits for a time-out on purpose.
    http_.set_read_timeout(std::chrono::seconds(60));
    http_.set_write_timeout(std::chrono::seconds(60));
}

Response ApiClient::get(const std::string& path, const std::string& token) {
    return convert(http_.Get(path, auth(token)));
}

Response ApiClient::post(const std::string& path, const json& body, const std::string& token) {
    return post_raw(path, body.dump(), token);
}

Response ApiClient::post_raw(const std::string& path, const std::string& body,
                             const std::string& token) {
    return convert(http_.Post(path, auth(token), body, "application/json"));
}

Response ApiClient::send(const std::string& method, const std::string& path, const json& body,
                         const std::string& token) {
    if (method == "GET") return get(path, token);
    const std::string text = body.dump();
    if (method == "POST") return post_raw(path, text, token);
    if (method == "PUT") return convert(http_.Put(path, auth(token), text, "application/json"));
    if (method == "PATCH") return convert(http_.Patch(path, auth(token), text, "application/json"));
    if (method == "DELETE") {
        return convert(http_.Delete(path, auth(token), text, "application/json"));
    }
    throw std::invalid_argument("unknown method " + method);
}

Response ApiClient::upload(const std::string& path, const std::string& bytes,
                           const std::string& file_name, const std::string& token) {
    httplib::MultipartFormDataItems items = {
        {"file", bytes, file_name, "application/octet-stream"}};
    return convert(http_.Post(path, auth(token), items));
}

Response ApiClient::fetch_url(const std::string& url) {
    std::smatch m;
    if (!std::regex_match(url, m, std::regex(R"(http://[^/]+(/.*))"))) return {};
    return convert(http_.Get(m[1].str()));
}

json ApiClient::login(const std::string& email, const std::string& password) {
    auto r = post("/api/v1/auth/login",
                  json{{"email", email}, {"password", password}, {"deviceId", "desktop"}});
    if (r.status != 200) throw std::runtime_error("login failed for " + email + ": " + r.raw);
    return r.body;
}

}  // namespace tvrl::demo::testkit
