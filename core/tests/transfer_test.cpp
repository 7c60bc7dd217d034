#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "api/utf16.hpp"
#include "client_fixture.hpp"

using namespace tvrl;
using test::Answer;
using test::ClientUnderTest;
using test::kSession;
using test::ScriptedServer;
namespace fs = std::filesystem;

namespace {

class TempDir {
  public:
    TempDir() {
        std::random_device random;
        do {
            path_ = fs::temp_directory_path() / ("tvrl-transfer-" + std::to_string(random()));
        } while (!fs::create_directory(path_));
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path file(const std::string& name, const std::string& bytes) const {
        const fs::path path = path_ / api::path_from_utf8(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::string kBytes("\x89PNG\r\n\x1a\n\0\xff binary", 17);

// Something that offers bytes forever and is no regular file: a FIFO (or a named pipe) with a
// writer behind it, until the object goes.
class EndlessPipe {
  public:
    explicit EndlessPipe(const fs::path& folder) {
#ifdef _WIN32
        path_ = L"\\\\.\\pipe\\" + folder.filename().wstring();
        // One instance always waits, so that an open at any moment finds one.
        HANDLE waiting = new_instance();
        if (waiting == INVALID_HANDLE_VALUE) return;
        writer_ = std::thread([this, waiting]() mutable {
            while (!done_) {
                const bool connected =
                    ConnectNamedPipe(waiting, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
                const HANDLE next = new_instance();
                DWORD written = 0;
                if (connected) (void)WriteFile(waiting, "bytes", 5, &written, nullptr);
                CloseHandle(waiting);
                waiting = next;
                if (waiting == INVALID_HANDLE_VALUE) return;
            }
            CloseHandle(waiting);
        });
#else
        path_ = folder / "pipe.png";
        if (::mkfifo(path_.c_str(), 0600) != 0) return;
        writer_ = std::thread([this] {
            // The reader may close between our open and write: that is EPIPE here, not a
            // signal that ends the whole test program.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            while (!done_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    (void)!::write(fd, "bytes", 5);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
#endif
    }
    ~EndlessPipe() {
        done_ = true;
#ifdef _WIN32
        // The writer waits for a reader: one last open lets it see that it is done.
        const HANDLE last =
            CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (last != INVALID_HANDLE_VALUE) CloseHandle(last);
#endif
        if (writer_.joinable()) writer_.join();
    }
    const fs::path& path() const {
        return path_;
    }

  private:
#ifdef _WIN32
    HANDLE new_instance() const {
        return CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
    }
#endif
    fs::path path_;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

#ifdef _WIN32
const fs::path kDevice = "NUL";
#else
const fs::path kDevice = "/dev/null";
#endif

}  // namespace

TEST(Upload, SendsOneFilePartAndReturnsTheRecord) {
    TempDir dir;
    const auto file = dir.file("Фото дома.JPG", kBytes);
    ScriptedServer server([](const test::Received&) { return Answer{201, R"({"id":7})"}; });
    ClientUnderTest t(server.base_url(), kSession);
    auto result = t.client->upload("/api/v1/objects/3/photos", file, "file");
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(result.value(), api::Json({{"id", 7}}));
    const auto r = server.received().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.authorization, "Bearer access-1");
    EXPECT_EQ(r.content_type.rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(r.part_count, 1u);
    EXPECT_EQ(r.part_name, "file");
    EXPECT_EQ(r.file_name, "Фото дома.JPG");
    EXPECT_EQ(r.part_type, "image/jpeg");
    EXPECT_EQ(r.part_bytes, kBytes);
}

TEST(Upload, RenewalRepeatsTheSameBytes) {
    TempDir dir;
    const auto file = dir.file("doc.pdf", kBytes);
    ScriptedServer server([](const test::Received& r) {
        if (r.path == "/api/v1/auth/refresh") return test::token_answer("access-2", "refresh-2");
        if (r.authorization == "Bearer access-1") return Answer{401, ""};
        return Answer{200, R"({"ok":true})"};
    });
    ClientUnderTest t(server.base_url(), kSession);
    ASSERT_TRUE(t.client->upload("/api/v1/x", file, "file"));
    const auto r = server.received();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].authorization, "Bearer access-2");
    EXPECT_EQ(r[2].part_bytes, r[0].part_bytes);
    EXPECT_EQ(r[2].file_name, "doc.pdf");
    EXPECT_EQ(r[2].part_type, "application/pdf");
}

// A refusal that arrives before the body is sent is an answer: the server below reads the head,
// answers 401 and closes without reading a byte of the file (the close is a reset while the
// client still sends), and the session is renewed and the upload repeated all the same. The file
// is larger than what the loopback's buffers take in, so the send does break.
TEST(Upload, ARefusalBeforeTheBodyIsSentIsAnAnswer) {
    TempDir dir;
    const std::string photo(20 << 20, 'x');
    const auto file = dir.file("photo.jpg", photo);
    ScriptedServer server(
        [](const test::Received& r) {
            if (r.path == "/api/v1/auth/refresh")
                return test::token_answer("access-2", "refresh-2");
            return Answer{201, R"({"id":7})"};
        },
        [](const test::Received& head) -> std::optional<Answer> {
            if (head.authorization != "Bearer access-1") return std::nullopt;
            return Answer{401, R"({"detail":"Сессия истекла"})"};
        });
    ClientUnderTest t(server.base_url(), kSession);
    auto result = t.client->upload("/api/v1/objects/3/photos", file, "file");
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(result.value(), api::Json({{"id", 7}}));
    const auto r = server.received();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].path, "/api/v1/auth/refresh");
    EXPECT_EQ(r[2].authorization, "Bearer access-2");
    EXPECT_EQ(r[2].part_bytes.size(), photo.size());
}

TEST(Upload, FailsBeforeAnyTraffic) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    TempDir dir;
    ClientUnderTest signed_out(server.base_url());
    ClientUnderTest signed_in(server.base_url(), kSession);
    for (auto* client : {signed_out.client.get(), signed_in.client.get()}) {
        for (const fs::path& missing : {dir.path() / "absent.png", dir.path()}) {
            auto result = client->upload("/api/v1/x", missing, "file");
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().display_text().rfind("файл: ", 0), 0u)
                << result.error().display_text();
        }
    }
    EXPECT_EQ(signed_out.client->upload("/api/v1/x", dir.file("a.png", "x"), "file")
                  .error()
                  .display_text(),
              "не авторизован");
    EXPECT_TRUE(server.received().empty());
}

// What cannot be sent is refused before a byte of it is read or anything goes out: a folder, a
// FIFO or pipe (a writer keeps offering bytes, so reading it would send them), a device, and a
// file over the server's limit (a sparse file: nothing is written to make it).
TEST(Upload, RefusesWhatIsNoRegularFileOrIsTooLargeBeforeReadingIt) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest t(server.base_url(), kSession);
    TempDir dir;
    const EndlessPipe pipe(dir.path());
    const fs::path big = dir.file("video.mp4", "");
    fs::resize_file(big, api::kMaxUploadBytes + 1);
    const std::string not_regular =
        "файл: отправить можно только обычный файл, а не папку, канал или устройство";
    for (const auto& [path, text] : std::vector<std::pair<fs::path, std::string>>{
             {pipe.path(), not_regular},
             {dir.path(), not_regular},
             {kDevice, not_regular},
             {big, "Файл больше 25 МБ: выберите файл поменьше."}}) {
        auto result = t.client->upload("/api/v1/x", path, "file");
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().display_text(), text) << path;
    }
    EXPECT_TRUE(server.received().empty());
    fs::resize_file(big, api::kMaxUploadBytes);
    EXPECT_EQ(api::UploadFile::open(big).value()->size(), api::kMaxUploadBytes)
        << "the limit itself is allowed";
}

#ifndef _WIN32
// A FIFO nobody writes to: opening it to read would wait for a writer for ever. It is refused at
// once; a client that waited is freed after the time limit, so that the test fails, not hangs.
TEST(Upload, AFifoWithoutAWriterIsRefusedAtOnce) {
    ScriptedServer server([](const test::Received&) { return Answer{200, "{}"}; });
    ClientUnderTest t(server.base_url(), kSession);
    TempDir dir;
    const fs::path fifo = dir.path() / "silent.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto upload =
        std::async(std::launch::async, [&] { return t.client->upload("/api/v1/x", fifo, "file"); });
    const bool in_time = upload.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    const auto result = upload.get();
    ASSERT_TRUE(in_time) << "the upload waited for a writer";
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text(),
              "файл: отправить можно только обычный файл, а не папку, канал или устройство");
    EXPECT_TRUE(server.received().empty());
}
#endif

TEST(Upload, RefusalUsesTheGeneralRule) {
    TempDir dir;
    ScriptedServer server([](const test::Received&) {
        return Answer{413, R"({"message":"велик"})"};
    });
    ClientUnderTest t(server.base_url(), kSession);
    EXPECT_EQ(t.client->upload("/api/v1/x", dir.file("a.png", "x"), "file").error().display_text(),
              "велик");
}

struct DownloadCase {
    const char* name;
    Answer answer;
    std::string expected_error;  // empty: success
    std::string file_after;
};
inline void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.name;
}

class Download : public testing::TestWithParam<DownloadCase> {};

TEST_P(Download, WritesOnlyASuccessfulBody) {
    const auto& c = GetParam();
    TempDir dir;
    const auto target = dir.file("offer.pdf", "old contents that are longer");
    ScriptedServer server([&](const test::Received&) { return c.answer; });
    ClientUnderTest t(server.base_url(), kSession);
    const auto status = t.client->download("/api/v1/objects/1/pdf", target);
    EXPECT_EQ(status ? "" : status.error().display_text(), c.expected_error);
    EXPECT_EQ(contents(target), c.file_after);
    EXPECT_EQ(server.received().at(0).method, "GET");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Download,
    testing::Values(DownloadCase{"replaces", {200, kBytes, "application/pdf"}, "", kBytes},
                    DownloadCase{"emptyBody", {200, ""}, "", ""},
                    DownloadCase{"notFound",
                                 {404, R"({"message":"нет"})"},
                                 "Ошибка 404",
                                 "old contents that are longer"},
                    DownloadCase{"detail",
                                 {409, R"({"detail":"занят"})"},
                                 "занят",
                                 "old contents that are longer"},
                    DownloadCase{"badGateway",
                                 {502, "upstream down", "text/plain"},
                                 "Ошибка 502",
                                 "old contents that are longer"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DownloadTarget, MissingFolderIsASaveError) {
    TempDir dir;
    ScriptedServer server([](const test::Received&) { return Answer{200, "%PDF"}; });
    ClientUnderTest t(server.base_url(), kSession);
    const auto status = t.client->download("/api/v1/x", dir.path() / "no" / "such.pdf");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display_text().rfind("сохранение файла: ", 0), 0u)
        << status.error().display_text();
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(DownloadTarget, ALinkAtTheTargetIsReplacedNotFollowed) {
    TempDir dir;
    const auto victim = dir.file("autostart.desktop", "[Desktop Entry]");
    const auto target = dir.path() / "offer.pdf";
    std::error_code error;
#ifdef _WIN32
    // The C++ library makes no links on Windows; the system call makes one where it may.
    if (!CreateSymbolicLinkW(target.c_str(), victim.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    }
#else
    fs::create_symlink(victim, target, error);
#endif
    if (error) GTEST_SKIP() << "no file links here: " << error.message();
    // Wine reports success and makes nothing.
    if (!fs::exists(target)) GTEST_SKIP() << "no file links here";
    ScriptedServer server([](const test::Received&) { return Answer{200, "%PDF-1.7"}; });
    ClientUnderTest t(server.base_url(), kSession);
    ASSERT_TRUE(t.client->download("/api/v1/x", target));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contents(target), "%PDF-1.7");
    EXPECT_EQ(contents(victim), "[Desktop Entry]");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no partial file is left beside the target";
}
