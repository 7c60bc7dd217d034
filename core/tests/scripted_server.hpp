/*
 * Turns each connection into one Received, asks the test's callbacks for an Answer and sends it
 * back. serve() drives this: it splits the head from the body, offers the head to the optional
 * HeadScript and, when that declines, reads the body by chunks or by length, unpacks multipart and
 * calls the Script. The functions in http parse text already in memory and touch no socket. The
 * serving side and the test share the list of received requests, so both take the mutex.
 */
#pragma once
// A loopback HTTP server whose answers each test scripts and which records what it received. It
// reads HTTP/1.1 itself over the raw server's sockets (one request per connection), so the same
// tests run wherever those sockets do.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "raw_server.hpp"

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
    // Counts the parts read_parts() gets through, while the part fields above describe the first
    // one alone, so a test can notice extra parts.
    std::size_t part_count = 0;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

namespace http {

inline std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Header fields by lower-cased name (the first of each name), from the lines after the first.
inline std::optional<std::string> field(std::string_view head, std::string_view name) {
    // Starting at the first CRLF skips the request line. When the head itself ends in CRLF, the
    // `at + 2` test stops the loop there.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, (end == std::string_view::npos ? head.size() : end) - start);
        const std::size_t colon = line.find(':');
        // Only the header's own name is lower-cased, so callers must pass `name` in lower case.
        if (colon != std::string_view::npos && lower(std::string(line.substr(0, colon))) == name) {
            return trim(line.substr(colon + 1));
        }
        at = end;
    }
    return std::nullopt;
}

// A quoted parameter of a header value (`name="file"`), or an unquoted one (`boundary=xyz`).
inline std::string parameter(std::string_view value, std::string_view name) {
    // The leading "; " keeps a search for name from matching inside filename: in `form-data;
    // filename="a"; name="b"` it finds b.
    const std::string key = "; " + std::string(name) + "=";
    const std::size_t at = value.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = value.substr(at + key.size());
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return std::string(rest.substr(0, rest.find(';')));
}

// The parts of a multipart/form-data body.
inline void read_parts(Received& r) {
    const std::string boundary = "--" + parameter(r.content_type, "boundary");
    // Nothing but the two dashes means that no boundary was given; the part fields stay empty.
    if (boundary.size() == 2) return;
    std::size_t at = r.body.find(boundary);
    while (at != std::string::npos) {
        at += boundary.size();
        if (r.body.compare(at, 2, "--") == 0) return;
        const std::size_t head_end = r.body.find("\r\n\r\n", at);
        if (head_end == std::string::npos) return;
        // `at` stands on the CRLF after the boundary. The length takes in the CRLF that ends the
        // last header, and the one added in front stands in for the first line that field() skips.
        const std::string head = "\r\n" + r.body.substr(at + 2, head_end - at);
        // The CRLF before a boundary belongs to the delimiter, so it stays out of part_bytes.
        // Searching from head_end + 4 lets an empty part match at once.
        const std::size_t next = r.body.find("\r\n" + boundary, head_end + 4);
        if (next == std::string::npos) return;
        if (r.part_count++ == 0) {
            const std::string disposition = field(head, "content-disposition").value_or("");
            r.part_name = parameter(disposition, "name");
            r.file_name = parameter(disposition, "filename");
            r.part_type = field(head, "content-type").value_or("");
            r.part_bytes = r.body.substr(head_end + 4, next - head_end - 4);
        }
        at = next + 2;
    }
}

}  // namespace http

class ScriptedServer {
  public:
    using Script = std::function<Answer(const Received&)>;
    // Answers a request from its head alone and closes without reading its body, as a server
    // refusing an upload may (the unread body makes the close a reset); nothing: read it all.
    using HeadScript = std::function<std::optional<Answer>(const Received& head)>;

    explicit ScriptedServer(Script script, HeadScript from_head = {})
        : script_(std::move(script)),
          from_head_(std::move(from_head)),
          server_([this](RawServer& raw, Socket s) { serve(raw, s); }, RawServer::Start::AtOnce) {}

    std::string base_url() const { return server_.base_url(); }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    // Reads until `ready` says the bytes so far are enough; false when the peer went first.
    template <typename Ready>
    static bool read_until(RawServer& raw, Socket s, std::string& bytes, Ready ready) {
        char chunk[16 * 1024];
        // Checked before the first receive, because an earlier read may already have brought the
        // wanted bytes and waiting for more could block.
        while (!ready()) {
            const long got = raw.receive(s, chunk, sizeof chunk);
            if (got <= 0) return false;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    // A chunked body, decoded; false when it is cut short.
    static bool read_chunked(RawServer& raw, Socket s, std::string& bytes, std::string& body) {
        for (;;) {
            if (!read_until(raw, s, bytes, [&] { return bytes.find("\r\n") != bytes.npos; })) {
                return false;
            }
            const std::size_t line_end = bytes.find("\r\n");
            // Parsing stops at the first character that is no hex digit, so a line "1a;x" gives
            // 26.
            const std::size_t size = std::strtoul(bytes.c_str(), nullptr, 16);
            bytes.erase(0, line_end + 2);
            // The two extra bytes are the CRLF after the data: a chunk of 5 needs 7 bytes, of
            // which 5 go to the body and all 7 are erased. The closing chunk of 0 takes its CRLF
            // too.
            if (!read_until(raw, s, bytes, [&] { return bytes.size() >= size + 2; })) return false;
            body.append(bytes, 0, size);
            bytes.erase(0, size + 2);
            if (size == 0) return true;
        }
    }

    void serve(RawServer& raw, Socket s) {
        std::string bytes;
        if (!read_until(raw, s, bytes, [&] { return bytes.find("\r\n\r\n") != bytes.npos; })) {
            return;
        }
        // The head keeps the CRLF of its last line. The erase below also drops the blank line, so
        // `bytes` is left with whatever part of the body has already come.
        const std::size_t head_end = bytes.find("\r\n\r\n") + 2;
        const std::string head = bytes.substr(0, head_end);
        bytes.erase(0, head_end + 2);

        Received r;
        const std::size_t method_end = head.find(' ');
        r.method = head.substr(0, method_end);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path starts at 4 and is 6 - 3 -
        // 1 = 2 long.
        r.path = head.substr(method_end + 1, head.find(' ', method_end + 1) - method_end - 1);
        r.authorization = http::field(head, "authorization").value_or("");
        const auto content_type = http::field(head, "content-type");
        r.has_content_type = content_type.has_value();
        r.content_type = content_type.value_or("");
        if (from_head_) {
            if (const auto early = from_head_(r)) {
                record(r);
                return reply_with(s, r, *early);
            }
        }
        // A client that holds back its body waits for this line, so it goes out only once the
        // HeadScript has let the request pass.
        if (http::lower(http::field(head, "expect").value_or("")) == "100-continue") {
            RawServer::send_all(s, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (http::lower(http::field(head, "transfer-encoding").value_or("")) == "chunked") {
            if (!read_chunked(raw, s, bytes, r.body)) return;
        } else {
            const std::size_t length = std::strtoul(
                http::field(head, "content-length").value_or("0").c_str(), nullptr, 10);
            if (!read_until(raw, s, bytes, [&] { return bytes.size() >= length; })) return;
            r.body = bytes.substr(0, length);
        }
        // Lower-cased for the comparison only: r.content_type keeps its case, because the boundary
        // in it must match the body exactly.
        if (http::lower(r.content_type).rfind("multipart/form-data", 0) == 0) {
            http::read_parts(r);
        }
        // Recorded before the script runs, so received() shows the request even while the script
        // blocks. The mutex is free again by then, and a waiting script does not hold up other
        // calls to record().
        record(r);
        reply_with(s, r, script_(r));
    }

    void record(const Received& r) {
        std::lock_guard lock(mutex_);
        received_.push_back(r);
    }

    static void reply_with(Socket s, const Received& r, const Answer& answer) {
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
        if (!answer.body.empty()) reply += "Content-Type: " + answer.content_type + "\r\n";
        reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        if (r.method != "HEAD") reply += answer.body;
        RawServer::send_all(s, reply);
    }

    Script script_;
    HeadScript from_head_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    // Being last, it is also built last, so the scripts and the mutex exist before a connection
    // can reach serve().
    RawServer server_;  // last: its threads stop before what they use goes
};

// A token endpoint answer.
inline Answer token_answer(const std::string& access, const std::string& refresh) {
    return {200, R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh +
                     R"(","expiresIn":900})"};
}

}  // namespace tvrl::test
