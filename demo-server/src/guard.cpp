#include "guard.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace tvrl::demo {
namespace {

constexpr ssize_t kTimedOut = -2;  // Wire::receive: nothing came in time
constexpr std::size_t kRefill = 16 * 1024;
// What a chunked body's framing may add to its content.
constexpr std::size_t kChunkFraming = 64 * 1024;
// How long a refused client's remaining upload is read and dropped, so that closing the socket
// does not reset the connection before the client has read its refusal.
constexpr std::chrono::seconds kDrainTime{2};
constexpr std::size_t kDrainBytes = std::size_t{64} << 20;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool expects_body(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
           method == "PRI";
}

// The Host a client on this machine uses: a loopback literal or "localhost", with the port the
// connection came in on. A name that merely resolves here (DNS rebinding) is refused.
bool names_this_server(std::string_view host, int port) {
    std::string_view name = host;
    std::string_view port_text;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(0, close + 1);
        const auto rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) return false;
            port_text = rest.substr(1);
        }
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port_text = host.substr(colon + 1);
    }
    const std::string lowered = lower(name);
    if (lowered != "127.0.0.1" && lowered != "localhost" && lowered != "[::1]") return false;
    if (host.find(':') == std::string_view::npos ||
        (host.starts_with('[') && host.find("]:") == std::string_view::npos)) {
        return port == 80;
    }
    return port_text == std::to_string(port);
}

std::optional<std::size_t> parse_length(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

Refusal too_large(const BodyLimits& limits, std::size_t limit) {
    const std::string megabytes = std::to_string(limit >> 20) + " МБ";
    if (limit >= limits.upload)
        return {413, "Файл больше " + megabytes + ": выберите файл поменьше."};
    return {413, "Тело запроса больше " + megabytes + "."};
}

const char* reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// One connection's bytes as the library reads and writes them. The head of a request is read here
// first, whole and within its limits; the library then parses it from the buffer, and reads of the
// body follow the plan the screen made: no body, exactly the declared length, or chunks up to a
// limit.
class RequestStream final : public httplib::Stream {
  public:
    RequestStream(Wire& wire, std::chrono::milliseconds read_wait)
        : wire_(wire), read_wait_(read_wait) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }

    ssize_t read(char* data, std::size_t size) override {
        if (size == 0) return 0;
        switch (phase_) {
            case Phase::Head: {
                // The library stops at the blank line; nothing past it is handed out before the
                // screen has seen the head.
                const std::size_t n = std::min(size, head_end_ - pos_);
                if (n == 0) return -1;
                return take(data, n);
            }
            case Phase::Body:
                return read_body(data, size);
            case Phase::Idle:
                break;
        }
        return -1;
    }

    ssize_t write(const char* data, std::size_t size) override {
        // A request refused while its body was read: the library's own answer is dropped and the
        // refusal goes out instead.
        if (overflowed_ || late_) return static_cast<ssize_t>(size);
        return wire_.send(data, size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        std::string local;
        int local_port = 0;
        wire_.addresses(local, local_port, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        std::string remote;
        int remote_port = 0;
        wire_.addresses(ip, port, remote, remote_port);
    }
    socket_t socket() const override { return wire_.socket(); }

    // Waits for the first byte of the next request; false when the connection ends or the server
    // stops first.
    bool await_request(std::chrono::milliseconds wait, const std::function<bool()>& stopping) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (pos_ == buffer_.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const ssize_t n = fill(std::min(left, std::chrono::milliseconds(100)));
            if (n == kTimedOut) {
                if (stopping()) return false;
                continue;
            }
            if (n <= 0) return false;
        }
        return true;
    }

    // Reads until the buffer holds the whole head: true when it does, false when the connection
    // ended or `refusal` was set.
    bool read_head(const HeadLimits& limits, std::optional<Refusal>& refusal) {
        const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
        for (;;) {
            auto scanned = scan_head(std::string_view(buffer_).substr(pos_), limits);
            if (auto* size = std::get_if<std::size_t>(&scanned)) {
                head_end_ = pos_ + *size;
                phase_ = Phase::Head;
                return true;
            }
            if (auto* refused = std::get_if<Refusal>(&scanned)) {
                refusal = std::move(*refused);
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const ssize_t n = left.count() > 0 ? fill(left) : kTimedOut;
            if (n == kTimedOut) {
                refusal = Refusal{408, "Заголовки запроса не получены вовремя."};
                return false;
            }
            if (n <= 0) return false;
        }
    }

    void begin_body(const BodyPlan& plan, std::chrono::milliseconds deadline) {
        plan_ = plan;
        body_read_ = 0;
        body_deadline_ = std::chrono::steady_clock::now() + deadline;
        pos_ = head_end_;
        phase_ = Phase::Body;
    }

    bool overflowed() const { return overflowed_; }
    bool late() const { return late_; }
    std::size_t body_limit() const { return plan_.limit; }

    // Ends a request; false when the connection cannot carry another one (a body left unread, or
    // chunks whose end only the library knows).
    bool end_request() {
        const bool reusable =
            plan_.framing == BodyPlan::Framing::None ||
            (plan_.framing == BodyPlan::Framing::Length && body_read_ == plan_.length);
        buffer_.erase(0, pos_);
        pos_ = 0;
        phase_ = Phase::Idle;
        plan_ = {};
        return reusable;
    }

    // Answers with the refusal and ends the connection.
    void refuse(const Refusal& refusal) {
        const std::string body = nlohmann::json{{"detail", refusal.detail}}.dump();
        const std::string answer =
            "HTTP/1.1 " + std::to_string(refusal.status) + " " + reason(refusal.status) +
            "\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = wire_.send(answer.data() + sent, answer.size() - sent);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
        wire_.finish_sending();
    }

  private:
    enum class Phase { Idle, Head, Body };

    ssize_t read_body(char* data, std::size_t size) {
        switch (plan_.framing) {
            case BodyPlan::Framing::None:
                return 0;
            case BodyPlan::Framing::Length: {
                const std::size_t n = std::min(size, plan_.length - body_read_);
                if (n == 0) return 0;
                const ssize_t got = take_or_fill(data, n);
                if (got > 0) body_read_ += static_cast<std::size_t>(got);
                return got;
            }
            case BodyPlan::Framing::Chunked: {
                const ssize_t got = take_or_fill(data, size);
                if (got > 0) body_read_ += static_cast<std::size_t>(got);
                if (body_read_ > plan_.limit + kChunkFraming) {
                    overflowed_ = true;
                    return -1;
                }
                return got;
            }
        }
        return -1;
    }

    ssize_t take(char* data, std::size_t n) {
        std::copy_n(buffer_.data() + pos_, n, data);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t take_or_fill(char* data, std::size_t n) {
        if (pos_ == buffer_.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                body_deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                late_ = true;
                return -1;
            }
            const ssize_t got = fill(std::min(read_wait_, left));
            if (got == kTimedOut) {
                // A wait cut short by the deadline ends with it (poll may wake a little early).
                late_ = left <= read_wait_;
                return -1;
            }
            if (got <= 0) return got;
        }
        return take(data, std::min(n, buffer_.size() - pos_));
    }

    // Appends what the wire has to the buffer (the consumed part is dropped first).
    ssize_t fill(std::chrono::milliseconds wait) {
        if (pos_ == buffer_.size() && phase_ != Phase::Head) {
            buffer_.clear();
            pos_ = 0;
        }
        const std::size_t old = buffer_.size();
        buffer_.resize(old + kRefill);
        const ssize_t n = wire_.receive(buffer_.data() + old, kRefill, wait);
        buffer_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        return n;
    }

    Wire& wire_;
    std::chrono::milliseconds read_wait_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t head_end_ = 0;
    Phase phase_ = Phase::Idle;
    BodyPlan plan_;
    std::size_t body_read_ = 0;
    std::chrono::steady_clock::time_point body_deadline_;
    bool overflowed_ = false;
    bool late_ = false;
};

class SocketWire final : public Wire {
  public:
    SocketWire(socket_t sock, std::chrono::milliseconds write_wait)
        : sock_(sock), write_wait_(write_wait) {}

    ssize_t receive(char* data, std::size_t size, std::chrono::milliseconds wait) override {
        pollfd p{sock_, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, static_cast<int>(wait.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return kTimedOut;
        if (ready < 0) return -1;
        ssize_t n;
        do {
            n = recv(sock_, data, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    ssize_t send(const char* data, std::size_t size) override {
        pollfd p{sock_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(write_wait_.count())) <= 0) return -1;
        ssize_t n;
        do {
            n = ::send(sock_, data, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void finish_sending() override {
        shutdown(sock_, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
        char sink[kRefill];
        for (std::size_t drained = 0; drained < kDrainBytes;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            const ssize_t n = receive(sink, sizeof sink, left);
            if (n <= 0) return;
            drained += static_cast<std::size_t>(n);
        }
    }

    void addresses(std::string& local_ip, int& local_port, std::string& remote_ip,
                   int& remote_port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            describe(address, local_ip, local_port);
        }
        length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            describe(address, remote_ip, remote_port);
        }
    }

    socket_t socket() const override { return sock_; }

  private:
    static void describe(const sockaddr_storage& address, std::string& ip, int& port) {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET6) {
            const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
            inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
            port = ntohs(in6.sin6_port);
        } else {
            const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
            inet_ntop(AF_INET, &in4.sin_addr, text, sizeof text);
            port = ntohs(in4.sin_port);
        }
        ip = text;
    }

    socket_t sock_;
    std::chrono::milliseconds write_wait_;
};

}  // namespace

void drop_multiple_ranges(httplib::Request& req) {
    if (req.ranges.size() <= 1 && req.get_header_value("Range").find(',') == std::string::npos) {
        return;
    }
    req.ranges.clear();
    req.headers.erase("Range");
}

std::string media_type(std::string_view content_type) {
    return lower(trim(content_type.substr(0, content_type.find(';'))));
}

std::variant<std::size_t, std::monostate, Refusal> scan_head(std::string_view received,
                                                             const HeadLimits& limits) {
    // The library splits lines at "\n" and ends the head at a line that is "\r\n" alone.
    const auto blank = received.find("\n\r\n");
    const std::string_view head =
        blank == std::string_view::npos ? received : received.substr(0, blank + 3);
    if (head.size() > limits.max_bytes) return Refusal{431, "Заголовки запроса слишком велики."};
    const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    // The request line and, once complete, the blank line are not headers.
    const std::size_t headers =
        lines - std::min<std::size_t>(lines, blank == std::string_view::npos ? 1 : 2);
    if (headers > limits.max_headers) return Refusal{431, "В запросе слишком много заголовков."};
    if (blank == std::string_view::npos) return std::monostate{};
    return head.size();
}

std::variant<BodyPlan, Refusal> screen_request(const httplib::Request& req,
                                               const BodyLimits& limits,
                                               const SessionCheck& signed_in) {
    if (req.get_header_value_count("Host") != 1) {
        return Refusal{400, "В запросе должен быть ровно один заголовок Host."};
    }
    if (!names_this_server(trim(req.get_header_value("Host")), req.local_port)) {
        return Refusal{421,
                       "Запрос адресован другому серверу: демо-сервер отвечает только по адресам "
                       "127.0.0.1 и localhost."};
    }

    // One unambiguous framing, so that this server and anything in front of it agree on where
    // the body ends.
    const Refusal bad_length{400, "Некорректная длина тела запроса."};
    BodyPlan plan;
    const auto chunked = req.get_header_value_count("Transfer-Encoding");
    const auto lengths = req.get_header_value_count("Content-Length");
    if (chunked > 0) {
        if (chunked > 1 || lengths > 0 ||
            lower(trim(req.get_header_value("Transfer-Encoding"))) != "chunked") {
            return bad_length;
        }
        plan.framing = BodyPlan::Framing::Chunked;
    } else if (lengths > 0) {
        const auto length = parse_length(req.get_header_value("Content-Length"));
        if (lengths > 1 || !length) return bad_length;
        plan.length = *length;
        if (plan.length > 0) plan.framing = BodyPlan::Framing::Length;
    }
    if (plan.framing == BodyPlan::Framing::None) return plan;
    if (!expects_body(req.method)) return Refusal{400, "У запроса этого вида не может быть тела."};

    const std::string type = media_type(req.get_header_value("Content-Type"));
    const bool files = type == "multipart/form-data";
    if (req.path.starts_with("/api/v1/") && !files && type != "application/json") {
        return Refusal{415, "Тело запроса должно быть в формате JSON (application/json)."};
    }
    // A body beyond the plain limit is read only from a signed-in caller sending files; the
    // others are refused before a byte of it is read.
    plan.limit = limits.plain;
    const bool large = plan.framing == BodyPlan::Framing::Chunked || plan.length > limits.plain;
    if (large && files) {
        if (signed_in(req.get_header_value("Authorization"))) {
            plan.limit = limits.upload;
        } else if (plan.framing == BodyPlan::Framing::Length) {
            return Refusal{401, "Требуется вход в систему."};
        }
    }
    if (plan.framing == BodyPlan::Framing::Length && plan.length > plan.limit) {
        return too_large(limits, plan.limit);
    }
    return plan;
}

GuardedServer::GuardedServer(HeadLimits head, BodyLimits body, SessionCheck signed_in,
                             ConnectionLimits connection)
    : head_(head), body_(body), signed_in_(std::move(signed_in)), connection_(connection) {
    // What the library itself enforces and announces: its own stop for a body beyond every
    // limit of the front door, and the Keep-Alive header of its answers.
    engine_.set_payload_max_length(std::max(body_.plain, body_.upload));
    engine_.set_keep_alive_max_count(connection_.requests);
    engine_.set_keep_alive_timeout(connection_.idle.count());
}

GuardedServer::~GuardedServer() {
    if (listener_ != INVALID_SOCKET) close(listener_);
}

std::optional<int> GuardedServer::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        const socket_t sock =
            ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (sock == INVALID_SOCKET) continue;
        // SO_REUSEADDR only: with SO_REUSEPORT a second server started on a busy port would bind
        // it as well and share its connections.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // A long queue: a burst of connections beyond a short one loses its handshakes, and each
        // lost one costs the client a one-second SYN retransmission.
        if (::bind(sock, at->ai_addr, at->ai_addrlen) == 0 && listen(sock, SOMAXCONN) == 0 &&
            getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            if (listener_ != INVALID_SOCKET) close(listener_);
            listener_ = sock;
            return ntohs(bound.ss_family == AF_INET6
                             ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                             : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
        }
        close(sock);
    }
    return std::nullopt;
}

void GuardedServer::run() {
    httplib::ThreadPool workers(connection_.workers);
    while (!stopping_) {
        const socket_t sock = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock == INVALID_SOCKET) {
            if (stopping_) break;
            // A connection that ended in the queue, or no descriptor free for a moment: the
            // server goes on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            break;
        }
        // Headers and body go out in separate writes; without this, Nagle's algorithm meets the
        // client's delayed ACK and every answer waits about 40 ms.
        int yes = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        workers.enqueue([this, sock] {
            {
                SocketWire wire(sock, connection_.write_wait);
                serve(wire);
            }
            shutdown(sock, SHUT_RDWR);
            close(sock);
        });
    }
    workers.shutdown();
}

void GuardedServer::stop() {
    stopping_ = true;
    // Wakes the accept() of run(), which closes nothing itself until it has returned.
    if (listener_ != INVALID_SOCKET) shutdown(listener_, SHUT_RDWR);
}

void GuardedServer::serve(Wire& wire) {
    RequestStream stream(wire, connection_.read_wait);
    const auto stopping = [this] { return stopping_.load(); };
    for (std::size_t left = connection_.requests; left > 0; --left) {
        if (!stream.await_request(connection_.idle, stopping)) return;
        std::optional<Refusal> refusal;
        if (!stream.read_head(head_, refusal)) {
            if (refusal) stream.refuse(*refusal);
            return;
        }
        bool closed = false;
        bool answered = false;
        try {
            answered =
                engine_.process_request(stream, left == 1, closed, [&](httplib::Request& req) {
                    drop_multiple_ranges(req);
                    auto screened = screen_request(req, body_, signed_in_);
                    // Thrown out of the library before it reads a body or routes the request.
                    if (auto* refused = std::get_if<Refusal>(&screened)) throw std::move(*refused);
                    stream.begin_body(std::get<BodyPlan>(screened), body_.deadline);
                });
        } catch (const Refusal& refused) {
            stream.refuse(refused);
            return;
        } catch (const std::exception&) {
            // Nothing else may leave a worker: an exception escaping it ends the whole server.
            stream.refuse(Refusal{503, std::string(kUnavailableDetail)});
            return;
        }
        if (stream.overflowed()) {
            stream.refuse(too_large(body_, stream.body_limit()));
            return;
        }
        if (stream.late()) {
            stream.refuse(Refusal{408, "Тело запроса не получено вовремя."});
            return;
        }
        if (!stream.end_request() || !answered || closed) return;
    }
}

}  // namespace tvrl::demo
