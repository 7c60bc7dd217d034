#pragma once
// A loopback TCP server that answers each connection with raw bytes a test scripts: resets,
// drops, stalls and bodies no HTTP library would produce on purpose. It counts the connections
// that are still open, so a test can see that the client left none behind.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tvrl::test {

class RawServer {
  public:
    // Runs once the request's head has been read; the connection closes when it returns.
    using Script = std::function<void(RawServer&, int fd)>;

    explicit RawServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 128);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~RawServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (auto& thread : connections_) thread.join();
        ::close(listener_);
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int open_connections() const { return open_.load(); }
    int accepted() const { return accepted_.load(); }

    // Waits (bounded) until every connection has closed; true when none is left.
    bool wait_until_all_closed() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (open_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return open_.load() == 0;
    }

    static bool send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Blocks until the peer closes the connection (or the server stops).
    void wait_for_close(int fd) const {
        char byte = 0;
        while (!stopping_) {
            pollfd watch{fd, POLLIN, 0};
            if (::poll(&watch, 1, 50) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
        }
    }
    // Closes with a reset instead of an orderly end.
    static void reset(int fd) {
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            ++open_;
            ++accepted_;
            connections_.emplace_back([this, fd] {
                if (read_head(fd)) script_(*this, fd);
                ::close(fd);
                --open_;
            });
        }
    }
    static bool read_head(int fd) {
        std::string head;
        char chunk[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            head.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0}, accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, until it is joined
};

}  // namespace tvrl::test
