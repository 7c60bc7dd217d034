#pragma once
// A loopback TCP server that answers each connection with raw bytes a test scripts: resets,
// drops, stalls and bodies no HTTP library would produce on purpose. It counts the connections
// that are still open, so a test can see that the client left none behind.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "socket_shim.hpp"

namespace tvrl::test {

using net::Socket;

class RawServer {
  public:
    // Runs once the request's head has been read (or, for a server that reads requests itself,
    // at once); the connection closes when it returns.
    using Script = std::function<void(RawServer&, Socket)>;
    enum class Start { AfterHead, AtOnce };

    explicit RawServer(Script script, Start start = Start::AfterHead)
        : script_(std::move(script)), start_(start) {
        listener_ = net::listen_on_loopback(port_);
        if (listener_ != net::kNoSocket) acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~RawServer() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& thread : connections_) thread.join();
        if (listener_ != net::kNoSocket) net::close(listener_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int open_connections() const { return open_.load(); }
    int accepted() const { return accepted_.load(); }
    bool stopping() const { return stopping_.load(); }

    // Waits (bounded) until every connection has closed; true when none is left.
    bool wait_until_all_closed() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (open_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return open_.load() == 0;
    }

    static bool send_all(Socket s, std::string_view bytes) {
        while (!bytes.empty()) {
            const long sent = net::send_some(s, bytes);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Some bytes from the peer, waiting while the server runs; 0 once the peer has closed (or
    // the server stops), negative on a failure.
    long receive(Socket s, char* data, std::size_t size) const {
        while (!stopping_) {
            const int ready = net::wait_readable(s, 50);
            if (ready < 0) return -1;
            if (ready > 0) return net::receive_some(s, data, size);
        }
        return 0;
    }
    // Blocks until the peer closes the connection (or the server stops).
    void wait_for_close(Socket s) const {
        char byte = 0;
        while (receive(s, &byte, 1) > 0) {
        }
    }
    // Closes with a reset instead of an orderly end.
    static void reset(Socket s) { net::set_reset_on_close(s); }

  private:
    void accept_loop() {
        while (!stopping_) {
            if (net::wait_readable(listener_, 50) <= 0) continue;
            const Socket s = ::accept(listener_, nullptr, nullptr);
            if (s == net::kNoSocket) continue;
            ++open_;
            ++accepted_;
            connections_.emplace_back([this, s] {
                if (start_ == Start::AtOnce || read_head(s)) script_(*this, s);
                net::close(s);
                --open_;
            });
        }
    }
    bool read_head(Socket s) const {
        std::string head;
        char chunk[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const long got = receive(s, chunk, sizeof chunk);
            if (got <= 0) return false;
            head.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    Script script_;
    Start start_;
    Socket listener_ = net::kNoSocket;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0}, accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, until it is joined
};

}  // namespace tvrl::test
