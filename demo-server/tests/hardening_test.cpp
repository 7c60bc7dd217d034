// The server facing any client on loopback: what is refused before a body is read or a route
// runs, a flood of logins, and copied refresh tokens.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db.hpp"
#include "fixture.hpp"
#include "guard.hpp"

namespace {

using namespace tvrl::demo::testkit;

// A connection that sends bytes exactly as given, so that heads no client library would send
// can be tried.
class RawConnection {
  public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Bounds a receive at 30 seconds, so a silent server ends in a failed check instead of a
        // hang. It must stay well above the one-second timeouts that the tests below give the
        // server.
        timeval wait{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("connect failed");
        }
    }
    ~RawConnection() { close(fd_); }
    // A copy would hold the same descriptor, and the two destructors would close it twice.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void send_all(const std::string& bytes) {
        // The kernel may take only part of the bytes at a time, so the rest is sent again from
        // where it stopped. MSG_NOSIGNAL matters because writing to a connection the server has
        // closed would otherwise raise SIGPIPE and end the whole test program.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may stop reading once it has refused
            sent += static_cast<std::size_t>(n);
        }
    }

    // The first answer on the connection: its status and JSON body.
    Response answer() {
        std::string raw;
        char buf[4096];
        std::smatch m;
        // Reads until the answer is complete by its own Content-Length, or until the server closes
        // or the wait runs out. With the blank line found at offset 100 and a length of 50, it
        // stops at 154 bytes: 100, the four bytes of the blank line, and 50.
        for (;;) {
            const auto head_end = raw.find("\r\n\r\n");
            // Only the head is searched, so text in the body cannot pass for a header. The match
            // points into raw, and is therefore used before the next append, which may move the
            // buffer.
            if (head_end != std::string::npos &&
                std::regex_search(raw.cbegin(), raw.cbegin() + static_cast<long>(head_end), m,
                                  std::regex("Content-Length: (\\d+)", std::regex::icase)) &&
                raw.size() >= head_end + 4 + std::stoul(m[1].str())) {
                break;
            }
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<std::size_t>(n));
        }
        Response r;
        r.raw = raw;
        if (std::regex_search(raw, m, std::regex("^HTTP/1\\.1 (\\d{3})"))) {
            r.status = std::stoi(m[1].str());
        }
        const auto body = raw.find("\r\n\r\n");
        if (body != std::string::npos) {
            // Parsed without exceptions: a body that is not JSON becomes null, and the raw text
            // stays available for messages.
            r.body = json::parse(raw.substr(body + 4), nullptr, false);
            if (r.body.is_discarded()) r.body = nullptr;
        }
        return r;
    }

  private:
    int fd_;
};

std::string expand(std::string text, int port) {
    for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}")) {
        // 6 is the length of "{port}".
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

// Each line has a name of its own, X-Filler-0, X-Filler-1 and so on, so it is their number that is
// tested and not repetition.
std::string headers(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    return out;
}

// A chunk is 64 * 1024 = 65536 bytes, which is 10000 in the hexadecimal that chunk sizes are
// written in; changing one means changing the other. A total of 2 MiB gives 32 chunks and the
// closing empty one. Totals between multiples are rounded up to a whole chunk.
std::string chunked(std::size_t total) {
    std::string out;
    const std::string chunk(64 * 1024, '7');
    for (std::size_t sent = 0; sent < total; sent += chunk.size())
        out += "10000\r\n" + chunk + "\r\n";
    return out + "0\r\n\r\n";
}

struct FrontCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string request;  // "{port}" stands for the server's port
    int status;
    const char* detail;  // exact text, or nullptr for "any detail"
};

// Serves both the table of cases and the single tests further down. GetParam has a value only in
// the TEST_P body, so the TEST_F tests must not call it.
class FrontDoor : public SharedServerTest, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(FrontDoor, AnswersWithDetail) {
    const auto& c = GetParam();
    // A new connection for each case, since a refusal may close it.
    RawConnection connection(shared_server().port());
    connection.send_all(expand(c.request, shared_server().port()));
    const Response r = connection.answer();
    expect_detail(r, c.status);
    if (c.detail != nullptr) {
        EXPECT_EQ(r.body["detail"], c.detail);
    }
}

const char* const kOtherServer =
    "Запрос адресован другому серверу: демо-сервер отвечает только по адресам 127.0.0.1 и "
    "localhost.";
const char* const kNotJson = "Тело запроса должно быть в формате JSON (application/json).";
const char* const kBadLength = "Некорректная длина тела запроса.";
// Ends after the Host line without the blank line that closes a head, so each case adds its own
// headers and closes it. Login needs no token, so a refusal here is about the shape of the request
// and not about a missing sign-in.
const std::string kLogin = "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n";

// The sizes sit just past a limit or far beyond it: 1048577 is one byte over 1 MiB, and 65 fillers
// and the Host line make 66 headers. The expected 401 for LocalHost and [::1] shows that those
// names passed the Host check and reached the API. ChunkedBeyondTheLimit announces no length, so
// its size shows only as it is read. In GetWithABody the five body bytes are "GET /", which could
// be taken for the start of another request.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontDoor,
    ::testing::Values(
        // Host: this server's loopback names and port only, so a page whose name was made to
        // resolve to 127.0.0.1 cannot read the API.
        FrontCase{"HostOfAnotherSite",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: evil.example:{port}\r\n\r\n", 421,
                  kOtherServer},
        FrontCase{"RebindingName",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: localhost.evil.example:{port}\r\n\r\n",
                  421, kOtherServer},
        FrontCase{"AnotherPort", "GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 421,
                  kOtherServer},
        FrontCase{"NoHost", "GET /api/v1/dashboard HTTP/1.1\r\n\r\n", 400,
                  "В запросе должен быть ровно один заголовок Host."},
        FrontCase{"TwoHosts",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nHost: "
                  "evil.example\r\n\r\n",
                  400, "В запросе должен быть ровно один заголовок Host."},
        FrontCase{"LocalhostReachesTheApi",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: LocalHost:{port}\r\n\r\n", 401,
                  "Требуется вход в систему."},
        FrontCase{"Ipv6LoopbackReachesTheApi",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: [::1]:{port}\r\n\r\n", 401,
                  "Требуется вход в систему."},
        // Bodies: refused from the head alone (none of these sends the body it announces).
        FrontCase{"JsonOverOneMebibyte",
                  kLogin + "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n", 413,
                  "Тело запроса больше 1 МБ."},
        FrontCase{"FilesOfSomeoneNotSignedIn",
                  "POST /api/v1/profile/avatar HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  "Authorization: Bearer forged\r\nContent-Type: multipart/form-data; "
                  "boundary=x\r\nContent-Length: 5000000\r\n\r\n",
                  401, "Требуется вход в систему."},
        FrontCase{"HugeBodyOutsideTheApi",
                  "POST /pay/0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  "Content-Type: text/plain\r\nContent-Length: 99999999999\r\n\r\n",
                  413, "Тело запроса больше 1 МБ."},
        FrontCase{"ChunkedBeyondTheLimit",
                  kLogin + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      chunked(std::size_t{2} << 20),
                  413, "Тело запроса больше 1 МБ."},
        // Types: a page's simple form post never reaches a JSON route.
        FrontCase{"PlainText", kLogin + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}",
                  415, kNotJson},
        FrontCase{"FormPost",
                  kLogin + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                           "3\r\n\r\na=b",
                  415, kNotJson},
        FrontCase{"NoContentType", kLogin + "Content-Length: 2\r\n\r\n{}", 415, kNotJson},
        FrontCase{
            "FilesToAJsonRoute",
            kLogin + "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
                "59\r\n\r\n--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x--\r\n",
            415, kNotJson},
        // Framing: one reading of where the body ends.
        FrontCase{"LengthAndChunks",
                  kLogin + "Content-Type: application/json\r\nContent-Length: 2\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n{}",
                  400, kBadLength},
        FrontCase{"UnknownCoding",
                  kLogin + "Content-Type: application/json\r\nTransfer-Encoding: gzip\r\n\r\n", 400,
                  kBadLength},
        FrontCase{"TwoLengths",
                  kLogin + "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: "
                           "40\r\n\r\n{}",
                  400, kBadLength},
        FrontCase{"LengthNotANumber",
                  kLogin + "Content-Type: application/json\r\nContent-Length: 2x\r\n\r\n{}", 400,
                  kBadLength},
        FrontCase{"GetWithABody",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  "Content-Length: 5\r\n\r\nGET /",
                  400, "У запроса этого вида не может быть тела."},
        // Heads.
        FrontCase{
            "TooManyHeaders",
            "GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + headers(65) + "\r\n",
            431, "В запросе слишком много заголовков."},
        FrontCase{"HeadTooLarge",
                  "GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" +
                      std::string("X-Long: ") + std::string(70 * 1024, 'a') + "\r\n\r\n",
                  431, "Заголовки запроса слишком велики."}),
    [](const ::testing::TestParamInfo<FrontCase>& param) { return std::string(param.param.name); });

TEST_F(FrontDoor, KeepsServingAfterRefusals) {
    // A refused request ends its own connection only; the JSON API of the client goes on.
    RawConnection connection(shared_server().port());
    connection.send_all(expand(kLogin + "Content-Length: 2\r\n\r\n{}", shared_server().port()));
    expect_detail(connection.answer(), 415);
    EXPECT_EQ(api.get("/api/v1/team", token("owner@tvrl-demo.ru")).status, 200);
}

TEST_F(FrontDoor, SignedInCallerSendsLargeFiles) {
    // 2 MiB of files from a signed-in caller pass the door and reach the route, which judges them.
    httplib::Client client("127.0.0.1", shared_server().port());
    // 2 MiB is above the 1 MiB limit of JSON bodies, so a 422 with the route's own text shows that
    // the file limit applied. The part calls itself image/png but holds only the letter x, so the
    // refusal comes from the content and not the declared type.
    const httplib::MultipartFormDataItems items{
        {"file", std::string(std::size_t{2} << 20, 'x'), "photo.png", "image/png"}};
    const auto r =
        client.Post("/api/v1/profile/avatar",
                    {{"Authorization", "Bearer " + token("manager@tvrl-demo.ru")}}, items);
    // The client's result is empty when no answer came at all; it must be tested before it is
    // read.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << r->body;
    EXPECT_EQ(json::parse(r->body)["detail"],
              "Файл не является изображением (JPEG, PNG, WebP или GIF).");
}

TEST(DemoServerFrontDoor, SlowHeadIsCutOff) {
    // A server of its own, because the short timeout would apply to the other tests too.
    ServerProcess server({"--head-timeout", "1"});
    RawConnection slow(server.port());
    // The blank line that would end the head is left out, so the server goes on waiting for more
    // headers.
    slow.send_all(
        expand("GET /api/v1/dashboard HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n", server.port()));
    const Response r = slow.answer();
    expect_detail(r, 408);
    EXPECT_EQ(r.body["detail"], "Заголовки запроса не получены вовремя.");
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerFrontDoor, TrickledBodyIsCutOff) {
    // A byte every half second keeps each read within its wait; the body as a whole has one.
    ServerProcess server({"--body-timeout", "1"});
    // Announces 100 bytes and sends the first, an opening brace. The trickle adds at most 40 more,
    // so the body can never be completed and only the timeout can end the request.
    RawConnection slow(server.port());
    slow.send_all(expand(kLogin + "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{",
                         server.port()));
    std::atomic<bool> answered = false;
    // Sends from a second thread while this one waits for the answer. It lasts at most 20 seconds,
    // stops once the flag is set, and sends into a closed connection do no harm. Being declared
    // after the connection, the thread is joined before the socket is closed.
    std::jthread trickle([&] {
        for (int i = 0; i < 40 && !answered; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            slow.send_all(" ");
        }
    });
    const Response r = slow.answer();
    answered = true;
    expect_detail(r, 408);
    EXPECT_EQ(r.body["detail"], "Тело запроса не получено вовремя.");
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FrontDoor, SeveralRangesGetTheWholeAnswerOnce) {
    // Each of a thousand ranges "0-" would repeat the whole answer.
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 999; ++i) ranges += ",0-";
    httplib::Client client("127.0.0.1", shared_server().port());
    const std::string owner = token("owner@tvrl-demo.ru");
    const std::string avatar = api.get("/api/v1/profile", owner).body["avatarUrl"];
    const auto whole = api.fetch_url(avatar);
    ASSERT_EQ(whole.status, 200);
    // avatarUrl is a full address, while this client takes only a path, so the part from "/files/"
    // on is used.
    const auto file = client.Get(avatar.substr(avatar.find("/files/")), {{"Range", ranges}});
    ASSERT_TRUE(file);
    // 200 and not 206: the ranges are disregarded and the file arrives as it does without the
    // header.
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, whole.raw);
    const auto team =
        client.Get("/api/v1/team", {{"Range", ranges}, {"Authorization", "Bearer " + owner}});
    ASSERT_TRUE(team);
    EXPECT_EQ(team->status, 200);
    // An answer split into ranges would have separators between its parts and would not parse as a
    // JSON array.
    EXPECT_TRUE(json::parse(team->body, nullptr, false).is_array()) << team->body.substr(0, 200);
    // One range is still served as asked.
    const auto part = client.Get(avatar.substr(avatar.find("/files/")), {{"Range", "bytes=0-3"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a range are included, so 0-3 is four bytes.
    EXPECT_EQ(part->body, whole.raw.substr(0, 4));
}

// A connection's bytes given in one piece, and what the server answers.
class ScriptedWire final : public tvrl::demo::Wire {
  public:
    explicit ScriptedWire(std::string input) : input_(std::move(input)) {}
    ssize_t receive(char* out, std::size_t size, std::chrono::milliseconds) override {
        // Hands out the input in pieces no larger than asked: ten bytes read four at a time come
        // as 4, 4, 2 and then 0, which a socket also returns when the other side has closed. The
        // wait is ignored because the bytes are already there.
        const std::size_t n = std::min(size, input_.size() - read_);
        std::copy_n(input_.data() + read_, n, out);
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    // Accepts everything at once, so the server never sees a partial write, and keeps it for the
    // test to read.
    ssize_t send(const char* data, std::size_t size) override {
        output.append(data, size);
        return static_cast<ssize_t>(size);
    }
    void addresses(std::string& local_ip, int& local_port, std::string& remote_ip,
                   int& remote_port) const override {
        local_ip = remote_ip = "127.0.0.1";
        // The same port as in the Host header of the requests below; the two have to agree, since
        // a Host with another port is refused.
        local_port = 8787;
        remote_port = 40000;
    }
    std::string output;

  private:
    std::string input_;
    std::size_t read_ = 0;
};

TEST(DemoServerFrontDoor, AFailingDatabaseAnswers503AndTheServerGoesOn) {
    // The session lookup of a large upload reads the database before the body; when that read
    // fails, the request is refused and the worker, and with it the server, goes on.
    tvrl::demo::GuardedServer guarded({}, {}, [](std::string_view) -> bool {
        throw tvrl::demo::DbError("SQL: database is locked");
    });
    const std::string host = "Host: 127.0.0.1:8787\r\n";
    // The bearer token and the multipart type lead to the session lookup. None of the 5000000
    // bytes is supplied, so the answer has to come from the head alone.
    ScriptedWire upload("POST /api/v1/profile/avatar HTTP/1.1\r\n" + host +
                        "Authorization: Bearer any\r\nContent-Type: multipart/form-data; "
                        "boundary=x\r\nContent-Length: 5000000\r\n\r\n");
    guarded.serve(upload);
    EXPECT_TRUE(upload.output.starts_with("HTTP/1.1 503 ")) << upload.output;
    EXPECT_NE(upload.output.find("Повторите запрос"), std::string::npos) << upload.output;
    // Served by the same object after the failure. A 404 for a path without a route shows that the
    // request got past the guard and was answered normally.
    ScriptedWire next("GET /nothing HTTP/1.1\r\n" + host + "\r\n");
    guarded.serve(next);
    EXPECT_TRUE(next.output.starts_with("HTTP/1.1 404 ")) << next.output;
}

TEST_F(FrontDoor, LoginFloodIsRefusedInTurn) {
    // Forty wrong passwords at once: a few are checked, the rest refused at once; the server
    // then signs in as usual.
    constexpr int kCallers = 40;
    // Sized before the threads start, so each writes only its own element and no lock is needed.
    std::vector<int> statuses(kCallers);
    std::vector<std::string> details(kCallers);
    {
        // The inner block is there for its end: the threads are joined when this vector is
        // destroyed, so the results are complete before they are counted.
        std::vector<std::jthread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&, i] {
                // A client for each thread, so that the logins arrive together instead of waiting
                // for one another.
                ApiClient own(shared_server().port());
                const auto r = own.post("/api/v1/auth/login",
                                        {{"email", "owner@tvrl-demo.ru"}, {"password", "wrong"}});
                statuses[i] = r.status;
                if (r.body.is_object()) details[i] = r.body.value("detail", "");
            });
        }
    }
    int refused = 0;
    for (int i = 0; i < kCallers; ++i) {
        if (statuses[i] == 429) {
            ++refused;
            EXPECT_EQ(details[i],
                      "Слишком много попыток входа одновременно. Повторите через несколько "
                      "секунд.");
        } else {
            EXPECT_EQ(statuses[i], 401) << details[i];
        }
    }
    // Both bounds are needed: no refusals would mean no limit, and forty would mean that not one
    // password was checked. The exact split depends on timing. With 4 checked and 36 refused, both
    // hold.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, kCallers);
    EXPECT_TRUE(api.login("owner@tvrl-demo.ru")["accessToken"].is_string());
}

// --- copied refresh tokens ---

Response renew(ApiClient& api, const json& pair) {
    // Takes the body of a login or of an earlier renewal, since both carry the token pair. The
    // full answer is returned because some callers expect a refusal.
    return api.post("/api/v1/auth/refresh",
                    {{"refreshToken", pair["refreshToken"]}, {"deviceId", "desktop"}});
}

// Asks whether the pair's access token still works: 200 while its session lives, 401 once it has
// ended.
int dashboard(ApiClient& api, const json& pair) {
    return api.get("/api/v1/dashboard", pair["accessToken"].get<std::string>()).status;
}

TEST(DemoServerRefreshFamily, RepeatsWithinTheGraceShareOneExtraSession) {
    // Ten minutes of grace keep the repeats below inside it however slowly the test runs.
    ServerProcess server({"--refresh-grace", "600"});
    ApiClient api(server.port());
    const json first = api.login("manager@tvrl-demo.ru");
    const auto rotated = renew(api, first);
    // The same first token is sent three times. The first renewal replaces it; the second opens
    // one extra session, and the third must return that same pair and not open another.
    const auto repeat = renew(api, first);
    const auto again = renew(api, first);
    ASSERT_EQ(rotated.status, 200) << rotated.raw;
    ASSERT_EQ(repeat.status, 200) << repeat.raw;
    ASSERT_EQ(again.status, 200) << again.raw;
    EXPECT_NE(repeat.body["refreshToken"], rotated.body["refreshToken"]);
    EXPECT_EQ(again.body, repeat.body) << "every repeat is answered from the one extra session";
    EXPECT_EQ(dashboard(api, rotated.body), 200);
    EXPECT_EQ(dashboard(api, repeat.body), 200);

    // Once the extra session renews itself, the first token has nothing left to repeat, and
    // asking does not end anyone's session.
    const auto moved_on = renew(api, repeat.body);
    ASSERT_EQ(moved_on.status, 200) << moved_on.raw;
    // The 401 here refuses only the repeated token. The two checks after it show that both
    // sessions go on, unlike in the next test, where the grace is over.
    expect_detail(renew(api, first), 401);
    EXPECT_EQ(dashboard(api, rotated.body), 200);
    EXPECT_EQ(dashboard(api, moved_on.body), 200);
    EXPECT_EQ(server.stop(), 0);
}

TEST(DemoServerRefreshFamily, ReuseAfterTheGraceSignsTheFamilyOut) {
    // With no grace, a token that has been replaced counts as reused the next time it appears.
    ServerProcess server({"--refresh-grace", "0"});
    ApiClient api(server.port());
    const json stolen = api.login("manager@tvrl-demo.ru");
    // A second sign-in of the same user, kept aside to show that ending a family does not sign the
    // user out everywhere.
    const json elsewhere = api.login("manager@tvrl-demo.ru");
    const auto rotated = renew(api, stolen);
    ASSERT_EQ(rotated.status, 200) << rotated.raw;
    // Two renewals, so the token replayed below is two steps behind the live pair. The family has
    // to be found from an old member and not only from the one just replaced.
    const auto current = renew(api, rotated.body);
    ASSERT_EQ(current.status, 200) << current.raw;

    expect_detail(renew(api, stolen), 401);
    // The access token stops working at once, without waiting for its own end; the next line shows
    // the same for the refresh token.
    EXPECT_EQ(dashboard(api, current.body), 401) << "the family's live session ends with it";
    expect_detail(renew(api, current.body), 401);
    EXPECT_EQ(dashboard(api, elsewhere), 200) << "another sign-in is another family";
    EXPECT_EQ(renew(api, elsewhere).status, 200);
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
