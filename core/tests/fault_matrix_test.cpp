// A broken or hostile server, case by case, against the real client over loopback: every call
// ends once with the text the user sees, a download leaves the old file as it was, and no
// connection stays open once the client is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client_fixture.hpp"
#include "raw_server.hpp"

using namespace tvrl;
using test::RawServer;
using test::Socket;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStalled =
    "сеть: сервер не передаёт данные дольше 1 с, передача остановлена";
// The tests keep bodies to 1 MiB (the program's limit is 64 MiB) so that a flood ends quickly.
constexpr std::string_view kTooLarge = "сеть: ответ сервера больше 1 МиБ, приём остановлен";

std::string head(std::string_view status, std::string_view fields) {
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(fields) + "\r\n";
}

void answer(Socket fd, std::string_view status, std::string_view body) {
    RawServer::send_all(fd, head(status, "Content-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n") +
                                std::string(body));
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Sends `total` bytes of body (or forever when 0) until the client stops reading.
void flood(Socket fd, std::size_t total) {
    const std::string block(64 * 1024, '1');
    for (std::size_t sent = 0; total == 0 || sent < total; sent += block.size()) {
        if (!RawServer::send_all(fd, block)) return;
    }
}

void flood_chunked(Socket fd) {
    const std::string block(64 * 1024, '1');
    const std::string chunk = "10000\r\n" + block + "\r\n";
    while (RawServer::send_all(fd, chunk)) {
    }
}

struct FaultCase {
    const char* name;
    RawServer::Script script;
    std::string
        request_outcome;  // the value dumped, or "error: " + the display text; '*' ends a prefix
    bool download_too;    // a download of the same answer fails and keeps the old file
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

std::string outcome(const api::Result<api::JsonText>& result) {
    return result ? result.value().tree().dump() : "error: " + result.error().display_text();
}

void expect_outcome(const std::string& actual, const std::string& expected) {
    if (!expected.empty() && expected.back() == '*') {
        EXPECT_EQ(actual.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndOnceWithTheirTextAndLeaveNothingBehind) {
    const auto& c = GetParam();
    RawServer server(c.script);
    auto t = std::make_unique<test::ClientUnderTest>(
        server.base_url(), test::kSession,
        api::HttpLimits{.max_body = 1024 * 1024, .stall = std::chrono::seconds(1)});
    expect_outcome(outcome(t->client->request("GET", "/api/v1/x", nullptr)), c.request_outcome);

    if (c.download_too) {
        const fs::path dir = fs::temp_directory_path() / ("tvrl-fault-" + std::string(c.name));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path target = dir / "offer.pdf";
        std::ofstream(target) << "old";
        EXPECT_FALSE(t->client->download("/api/v1/x.pdf", target));
        {
            std::ifstream in(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "no partial file is left beside the target";
        fs::remove_all(dir);
    }
    EXPECT_TRUE(t->client->is_authenticated()) << "a broken answer is no reason to sign out";
    t.reset();
    EXPECT_TRUE(server.wait_until_all_closed()) << server.open_connections() << " still open";
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, Faults,
    testing::Values(
        FaultCase{"resetBeforeHeaders", [](RawServer&, Socket fd) { RawServer::reset(fd); },
                  "error: сеть: *", true},
        FaultCase{"dropMidBody",
                  [](RawServer&, Socket fd) {
                      RawServer::send_all(fd, head("200 OK", "Content-Length: 1000\r\n") + "[1,");
                  },
                  "error: сеть: *", true},
        FaultCase{"endlessChunkedBody",
                  [](RawServer&, Socket fd) {
                      RawServer::send_all(fd, head("200 OK", "Transfer-Encoding: chunked\r\n"));
                      flood_chunked(fd);
                  },
                  "error: " + std::string(kTooLarge), false},
        FaultCase{"hundredMegabyteBody",
                  [](RawServer&, Socket fd) {
                      constexpr std::size_t kSize = 100 * 1024 * 1024;
                      RawServer::send_all(
                          fd, head("200 OK", "Content-Length: " + std::to_string(kSize) + "\r\n"));
                      flood(fd, kSize);
                  },
                  "error: " + std::string(kTooLarge), false},
        FaultCase{"hundredMegabyteRefusal",
                  [](RawServer&, Socket fd) {
                      RawServer::send_all(
                          fd, head("500 Internal Server Error", "Content-Length: 104857600\r\n"));
                      flood(fd, 100 * 1024 * 1024);
                  },
                  "error: " + std::string(kTooLarge), false},
        FaultCase{"stallBeforeHeaders",
                  [](RawServer& server, Socket fd) { server.wait_for_close(fd); },
                  "error: " + std::string(kStalled), true},
        FaultCase{"stallMidBody",
                  [](RawServer& server, Socket fd) {
                      RawServer::send_all(fd, head("200 OK", "Content-Length: 100\r\n") + "[1,");
                      server.wait_for_close(fd);
                  },
                  "error: " + std::string(kStalled), true},
        FaultCase{"nonUtf8Refusal",
                  [](RawServer&, Socket fd) { answer(fd, "502 Bad Gateway", "\xff\xfe oops"); },
                  "error: \xEF\xBF\xBD\xEF\xBF\xBD oops", true},
        FaultCase{"deepNesting",
                  [](RawServer&, Socket fd) { answer(fd, "200 OK", nested(100000)); }, "null",
                  false},
        FaultCase{
            "deepNestingRefusal",
            [](RawServer&, Socket fd) { answer(fd, "500 Internal Server Error", nested(100000)); },
            "error: " + std::string(300, '[') + "…", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The program's own limits, as the user reads them when one stops a transfer (the tests above
// set shorter ones).
TEST(Faults, TheProgramsLimitsAreSixtyFourMebibytesSixtySecondsAndTenMinutes) {
    const api::HttpLimits limits;
    EXPECT_EQ(api::too_large_description(limits), "ответ сервера больше 64 МиБ, приём остановлен");
    EXPECT_EQ(api::stalled_description(limits),
              "сервер не передаёт данные дольше 60 с, передача остановлена");
    EXPECT_EQ(api::answer_too_slow_description(limits),
              "ответ сервера не пришёл целиком за 10 мин, передача остановлена");
}

// An upload that takes longer than the ceiling is no slow answer: the clock starts once the
// request has been sent whole.
TEST(Faults, TheCeilingCountsFromTheRequestSentWhole) {
    using namespace std::chrono_literals;
    api::AnswerDeadline deadline(10s);
    const std::chrono::steady_clock::time_point start;
    EXPECT_FALSE(deadline.passed(false, start));
    EXPECT_FALSE(deadline.passed(false, start + 1h));
    EXPECT_FALSE(deadline.passed(true, start + 1h));
    EXPECT_FALSE(deadline.passed(true, start + 1h + 10s));
    EXPECT_TRUE(deadline.passed(true, start + 1h + 11s));
}

// Ten bytes a second never looks stalled; the answer's ceiling ends the call, a download too.
TEST(Faults, ATrickledAnswerEndsAtTheCeiling) {
    // Ten seconds of it in all, so that a client without the ceiling fails here rather than hangs.
    RawServer server([](RawServer&, Socket fd) {
        RawServer::send_all(fd, head("200 OK", "Content-Length: 100\r\n"));
        for (int i = 0; i < 100 && RawServer::send_all(fd, " "); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    test::ClientUnderTest t(server.base_url(), test::kSession,
                            api::HttpLimits{.answer = std::chrono::seconds(2)});
    const std::string text = "сеть: ответ сервера не пришёл целиком за 2 с, передача остановлена";
    expect_outcome(outcome(t.client->request("GET", "/api/v1/x", nullptr)), "error: " + text);
    const fs::path target = fs::temp_directory_path() / "tvrl-fault-trickle.pdf";
    const auto saved = t.client->download("/api/v1/x.pdf", target);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display_text(), text);
    EXPECT_FALSE(fs::exists(target));
}

// The answer's clock starts once the request has been sent whole, not at connect: a server that
// takes its time to read a large upload, then answers at once, is no slow answer.
TEST(Faults, ASlowUploadIsNotCutByTheAnswersCeiling) {
    // Larger than what the sockets' buffers hold, so most of it waits for the server to read.
    const fs::path file = fs::temp_directory_path() / "tvrl-fault-slow-upload.jpg";
    std::ofstream(file, std::ios::binary) << std::string(std::size_t{20} * 1024 * 1024, 'x');
    RawServer server([](RawServer& raw, Socket fd) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        while (!raw.stopping() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Then the whole body as fast as it comes, and the answer once it pauses.
        std::string block(64 * 1024, '\0');
        while (test::net::wait_readable(fd, 300) > 0 &&
               test::net::receive_some(fd, block.data(), block.size()) > 0) {
        }
        answer(fd, "201 Created", R"({"id":7})");
    });
    test::ClientUnderTest t(server.base_url(), test::kSession,
                            api::HttpLimits{.answer = std::chrono::seconds(1)});
    const auto result = t.client->upload("/api/v1/objects/3/photos", file, "file");
    fs::remove(file);
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(result.value().tree(), api::Json({{"id", 7}}));
}

}  // namespace
