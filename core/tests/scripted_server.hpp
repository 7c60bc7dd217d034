#pragma once
// A loopback HTTP server whose answers each test scripts and which records what it received.

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvrl::test {

struct Received {
    std::string method;
    std::string path;
    std::string authorization;
    std::string content_type;
    bool has_content_type = false;
    std::string body;
    // The multipart file part, when there is one.
    std::string part_name, file_name, part_type, part_bytes;
    std::size_t part_count = 0;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

class ScriptedServer {
  public:
    using Script = std::function<Answer(const Received&)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        server_.set_payload_max_length(64 * 1024 * 1024);
        server_.Get(".*", handle());
        server_.Post(".*", handle());
        server_.Put(".*", handle());
        server_.Patch(".*", handle());
        server_.Delete(".*", handle());
        server_.Options(".*", handle());
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it before anyone can stop.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        server_.stop();
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    httplib::Server::Handler handle() {
        return [this](const httplib::Request& req, httplib::Response& res) {
            Received r;
            r.method = req.method;
            r.path = req.target;
            r.authorization = req.get_header_value("Authorization");
            r.has_content_type = req.has_header("Content-Type");
            r.content_type = req.get_header_value("Content-Type");
            r.body = req.body;
            r.part_count = req.files.size();
            if (!req.files.empty()) {
                const auto& part = req.files.begin()->second;
                r.part_name = part.name;
                r.file_name = part.filename;
                r.part_type = part.content_type;
                r.part_bytes = part.content;
            }
            Answer answer;
            {
                std::lock_guard lock(mutex_);
                received_.push_back(r);
            }
            answer = script_(r);
            res.status = answer.status;
            if (!answer.body.empty()) res.set_content(answer.body, answer.content_type);
        };
    }

    Script script_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// A token endpoint answer.
inline Answer token_answer(const std::string& access, const std::string& refresh) {
    return {200, R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh +
                     R"(","expiresIn":900})"};
}

}  // namespace tvrl::test
