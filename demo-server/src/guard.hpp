#pragma once

// The server's front door. The demo server listens on loopback for the desktop client, yet any
// local program, and any web page the user's browser opens, can reach it: what a request must
// satisfy is checked here, on the head as the library parsed it, before a body is read or a route
// runs.

#include <httplib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tvrl::demo {

// What a request is told when the database fails under it (503): the next one may succeed.
inline constexpr std::string_view kUnavailableDetail =
    "Демо-сервер не смог прочитать данные. Повторите запрос.";

// A request refused before routing: its status and Russian `detail`.
struct Refusal {
    int status;
    std::string detail;
};

// The request line and headers of one request.
struct HeadLimits {
    std::size_t max_bytes = 64 * 1024;
    std::size_t max_headers = 64;
    // From the request's first byte to the blank line that ends its head.
    std::chrono::milliseconds deadline{10'000};
};

struct BodyLimits {
    std::size_t plain = std::size_t{1} << 20;
    // Files (multipart/form-data) of a caller whose bearer token opens a session.
    std::size_t upload = std::size_t{25} << 20;
    // From the end of the head to the body's last byte: a body trickled in a byte at a time
    // would otherwise hold its worker for as long as each byte comes within the read wait.
    std::chrono::milliseconds deadline{60'000};
};

// The end of a request head in the bytes received so far: the head's size (blank line
// included), nothing while it is still incomplete, or a refusal when it breaks the limits.
std::variant<std::size_t, std::monostate, Refusal> scan_head(std::string_view received,
                                                             const HeadLimits& limits);

// What may follow a head that passed the screen.
struct BodyPlan {
    enum class Framing { None, Length, Chunked } framing = Framing::None;
    std::size_t length = 0;  // Length: the declared size
    std::size_t limit = 0;   // Chunked: the most the body may hold
};

// Tells whether an Authorization header value carries a bearer token that opens a session.
using SessionCheck = std::function<bool(std::string_view authorization)>;

// The checks of one request's head: the Host names this server (no DNS rebinding), the body is
// framed unambiguously, its size is within the limits (a large one only as a signed-in caller's
// files), and an API body is JSON or files.
std::variant<BodyPlan, Refusal> screen_request(const httplib::Request& req,
                                               const BodyLimits& limits,
                                               const SessionCheck& signed_in);

// Several byte ranges of one answer ("bytes=0-,0-,…") would make the library send the whole
// answer once per range: such a request gets the whole answer once instead, as a server that
// does not serve ranges answers. A single range is kept.
void drop_multiple_ranges(httplib::Request& req);

// "application/json" of "Application/JSON; charset=utf-8".
std::string media_type(std::string_view content_type);

// The bytes of one connection: a socket, or memory in the fuzz target.
class Wire {
  public:
    virtual ~Wire() = default;
    // Up to `size` bytes, waiting at most `wait` for the first: the count, 0 at the end of the
    // stream, -1 on an error or when nothing came in time.
    virtual ssize_t receive(char* data, std::size_t size, std::chrono::milliseconds wait) = 0;
    // Some of `data`: the count written, -1 on an error.
    virtual ssize_t send(const char* data, std::size_t size) = 0;
    // The peer has stopped listening; what it still sends may be read and dropped.
    virtual void finish_sending() {}
    virtual void addresses(std::string& local_ip, int& local_port, std::string& remote_ip,
                           int& remote_port) const = 0;
    virtual socket_t socket() const { return INVALID_SOCKET; }
};

// How long a connection may wait and how many requests it carries.
struct ConnectionLimits {
    std::size_t requests = 5;                     // on one kept-alive connection
    std::chrono::seconds idle{5};                 // for the next request's first byte
    std::chrono::milliseconds read_wait{5'000};   // for each part of a body
    std::chrono::milliseconds write_wait{5'000};  // for room to send
    // Every open connection holds a worker while it is kept alive, and the client opens one per
    // request in flight: with the library's default eight, a ninth client waited for another's
    // keep-alive to lapse (a hundred requests started at once took a minute).
    std::size_t workers = 128;
};

// The demo server's HTTP: its own listening socket, workers and connections, each served through
// the front door — the head of a request is read within the head limits and screened before a
// body is read, the body within its deadline, and a refused request gets its JSON refusal and
// ends the connection. cpp-httplib parses each head and runs the routes registered on `routes()`.
// A failure of the screen itself (the session lookup reads the database) answers 503 and the
// server goes on.
class GuardedServer {
  public:
    GuardedServer(HeadLimits head, BodyLimits body, SessionCheck signed_in,
                  ConnectionLimits connection = {});
    ~GuardedServer();
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    // Where the routes, handlers and mounted folders are registered. Its own listening and
    // timeouts stay unused: the connections are this server's.
    httplib::Server& routes() { return engine_; }

    // Listens on `host` and `port` (0: a free one); the port, or nothing when it is taken.
    std::optional<int> bind(const std::string& host, int port);
    // Accepts connections until stop() is called from another thread, then waits for the
    // requests in progress.
    void run();
    void stop();

    // Serves the requests of one connection until it closes, fails, is refused or the server
    // stops.
    void serve(Wire& wire);

  private:
    // The library's request handling on a stream of this server's; the one member of its
    // protected interface used here, which is why the build checks the library's version.
    class Engine : public httplib::Server {
      public:
        using httplib::Server::process_request;
    };

    HeadLimits head_;
    BodyLimits body_;
    SessionCheck signed_in_;
    ConnectionLimits connection_;
    Engine engine_;
    socket_t listener_ = INVALID_SOCKET;
    std::atomic<bool> stopping_ = false;
};

}  // namespace tvrl::demo
