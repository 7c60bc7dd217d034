// Argument decoding of every operation the page may call, through the real bridge: a fault is
// rejected with its text and the operation does not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "api/utf16.hpp"
#include "commands/commands.hpp"
#include "fake_platform.hpp"
#include "host/bridge.hpp"
#include "host/close_guard.hpp"
#include "host/grants.hpp"
#include "host/operations.hpp"
#include "scripted_server.hpp"

namespace tvrl::desktop {
namespace {

// Nothing listens on the discard port: any request that did go out fails with "сеть: …".
constexpr const char* kNowhere = "http://127.0.0.1:9";

struct Harness {
    explicit Harness(const std::string& base_url = kNowhere)
        : api(std::make_shared<api::ApiClient>(base_url,
                                               std::make_unique<api::MemoryCredentialStore>())),
          files(std::make_shared<desktop::FileGrants>()),
          bridge(table(), desktop::AppOrigins({"tvrl://app"}), "token",
                 platform.main_thread_post()) {}

    std::vector<Operation> table() {
        auto operations = commands::native_commands(api, files);
        for (auto& operation : shell_operations(platform, files))
            operations.push_back(std::move(operation));
        return operations;
    }

    // Invokes and waits for the reply; worker commands reply through the main-thread queue.
    Reply call(const std::string& name, const Json& args, bool worker = false) {
        std::optional<Reply> reply;
        bridge.invoke(name, args, [&](Reply r) { reply = std::move(r); });
        if (!reply && worker) platform.drain(1);
        EXPECT_TRUE(reply.has_value()) << name;
        return reply.value_or(api::failure("нет ответа"));
    }

    FakePlatform platform;
    std::shared_ptr<api::ApiClient> api;
    std::shared_ptr<desktop::FileGrants> files;
    Bridge bridge;
};

struct BadCase {
    std::string command;
    Json args;
    std::string error;
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.command << ' ' << c.args.dump();
}

class BadArgumentsAreRejected : public testing::TestWithParam<BadCase> {};

TEST_P(BadArgumentsAreRejected, WithTheirTextAndNothingRuns) {
    Harness h;
    const auto& c = GetParam();
    const Reply reply = h.call(c.command, c.args);  // synchronous: nothing reached a worker
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "неверные аргументы «" + c.command + "»: " + c.error);
    EXPECT_TRUE(h.platform.opened.empty() && h.platform.saved.empty() &&
                h.platform.messages.empty() && h.platform.urls.empty() &&
                h.platform.paths.empty() && h.platform.notifications.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArgumentsAreRejected,
    testing::Values(
        BadCase{"login", Json::object(), "нет аргумента «email»"},
        BadCase{"login", {{"email", "a@b.ru"}}, "нет аргумента «password»"},
        BadCase{"login", {{"email", 7}, {"password", "x"}}, "аргумент «email» должен быть строкой"},
        BadCase{"login", Json::array({"a@b.ru", "x"}), "аргументы должны быть объектом"},
        BadCase{"login", "a@b.ru", "аргументы должны быть объектом"},
        BadCase{"api_request", {{"path", "/api/v1/team"}}, "нет аргумента «method»"},
        BadCase{"api_request",
                {{"method", "GET"}, {"path", nullptr}},
                "аргумент «path» должен быть строкой"},
        BadCase{"api_upload",
                {{"path", "/api/v1/objects/1/photos"}, {"filePath", elsewhere("a.jpg")}},
                "нет аргумента «field»"},
        BadCase{"api_upload",
                {{"path", "/p"}, {"filepath", elsewhere("a.jpg")}, {"field", "file"}},
                "нет аргумента «filePath»"},
        BadCase{"api_download",
                {{"path", "/api/v1/objects/1/pdf"}, {"save_path", elsewhere("x.pdf")}},
                "нет аргумента «savePath»"},
        BadCase{"api_download",
                {{"path", 1}, {"savePath", elsewhere("x.pdf")}},
                "аргумент «path» должен быть строкой"},
        BadCase{"plugin:dialog|open", Json::object(), "нет аргумента «options»"},
        BadCase{"plugin:dialog|open",
                {{"options", {{"multiple", "yes"}}}},
                "«multiple» должен быть логическим"},
        BadCase{"plugin:dialog|open",
                {{"options", {{"filters", {{{"name", "Фото"}}}}}}},
                "фильтр должен содержать строку «name» и массив «extensions»"},
        BadCase{"plugin:dialog|open",
                {{"options", {{"filters", {{{"name", "Фото"}, {"extensions", {1}}}}}}}},
                "расширения фильтра должны быть строками"},
        BadCase{"plugin:dialog|save",
                {{"options", {{"defaultPath", 3}}}},
                "«defaultPath» должен быть строкой"},
        BadCase{"plugin:dialog|message", {{"text", "Готово"}}, "нет аргумента «message»"},
        BadCase{"plugin:opener|open_url", {{"url", nullptr}}, "аргумент «url» должен быть строкой"},
        BadCase{"plugin:opener|open_path", Json::object(), "нет аргумента «path»"},
        BadCase{"plugin:notification|notify",
                {{"title", "Новая заявка"}, {"body", "Иван"}},
                "нет аргумента «route»"},
        BadCase{"plugin:notification|notify",
                {{"title", "Новая заявка"}, {"body", 5}, {"route", "leads/5"}},
                "аргумент «body» должен быть строкой"},
        BadCase{"plugin:notification|notify",
                {{"title", ""}, {"body", "Иван"}, {"route", "leads/5"}},
                "«title» не должен быть пустым"}));

TEST(Commands, TheTablesHoldExactlyTheGrantedNames) {
    // The grant list and the two tables name the operations separately: a name added to one
    // alone is either refused although implemented, or granted with nothing behind it.
    Harness h;
    std::multiset<std::string> names;
    for (const auto& operation : h.table()) names.insert(operation.name);
    // The app adds the window's close to the two tables (app.cpp).
    names.insert(close_operation(std::make_shared<CloseGuard>()).name);
    const auto& granted = desktop::granted_operations();
    EXPECT_EQ(names, std::multiset<std::string>(granted.begin(), granted.end()));
}

TEST(Commands, SessionCommandsReplyWithoutTheNetwork) {
    Harness h;
    EXPECT_EQ(h.call("auth_status", nullptr).value(), false);
    EXPECT_EQ(h.call("logout", Json::object()).value(), nullptr);  // no session: still null
    h.api->set_tokens(api::Tokens{"a", "r"});
    EXPECT_EQ(h.call("auth_status", Json::object()).value(), true);
    EXPECT_EQ(h.call("logout", Json::object()).value(), nullptr);
    EXPECT_EQ(h.call("auth_status", Json::object()).value(), false);
}

TEST(Commands, FailuresReplyWithTheErrorsDisplayText) {
    Harness h;
    // No session: refused before anything is sent.
    const Reply request =
        h.call("api_request", {{"method", "GET"}, {"path", "/api/v1/team"}}, true);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error(), "не авторизован");
    h.files->chosen_to_read(elsewhere("nonexistent/photo.jpg"));
    const Reply upload = h.call("api_upload",
                                {{"path", "/api/v1/profile/photo"},
                                 {"filePath", elsewhere("nonexistent/photo.jpg")},
                                 {"field", "file"}},
                                true);
    ASSERT_FALSE(upload.ok());
    EXPECT_EQ(upload.error().rfind("файл: ", 0), 0u) << upload.error();
    const Reply login = h.call("login", {{"email", "a@b.ru"}, {"password", "x"}}, true);
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.error().rfind("сеть: ", 0), 0u) << login.error();
}

TEST(ShellOperations, DecodeDialogOptionsAndPassThemOn) {
    Harness h;
    const Json filters = Json::array({{{"name", "Изображения"}, {"extensions", {"jpg", "png"}}}});
    EXPECT_EQ(
        h.call("plugin:dialog|open", {{"options", {{"multiple", true}, {"filters", filters}}}})
            .value(),
        Json::array({elsewhere("a.jpg"), elsewhere("b.png")}));
    EXPECT_EQ(h.call("plugin:dialog|open", {{"options", {{"multiple", false}}}}).value(),
              elsewhere("a.jpg"));
    ASSERT_EQ(h.platform.opened.size(), 2u);
    ASSERT_EQ(h.platform.opened[0].filters.size(), 1u);
    EXPECT_EQ(h.platform.opened[0].filters[0].name, "Изображения");
    EXPECT_EQ(h.platform.opened[0].filters[0].extensions, (std::vector<std::string>{"jpg", "png"}));

    EXPECT_EQ(
        h.call("plugin:dialog|save", {{"options", {{"defaultPath", "объект-12.pdf"}}}}).value(),
        nullptr);
    ASSERT_EQ(h.platform.saved.size(), 1u);
    EXPECT_EQ(h.platform.saved[0].default_path, "объект-12.pdf");

    EXPECT_EQ(h.call("plugin:dialog|message", {{"message", "Сохранено"}}).value(), nullptr);
    EXPECT_EQ(h.platform.messages, std::vector<std::string>{"Сохранено"});
}

TEST(ShellOperations, OpenUrlTakesOnlyWebMailAndPhoneLinks) {
    Harness h;
    for (const char* url : {"https://tavrel.ru/", "mailto:a@b.ru", "tel:+79990001122"}) {
        const Reply opened = h.call("plugin:opener|open_url", {{"url", url}});
        ASSERT_TRUE(opened.ok()) << url;
        EXPECT_EQ(opened.value(), nullptr);
    }
    for (const char* url : {"file:///etc/passwd", "javascript:void(0)", "/usr/bin/xterm"}) {
        const Reply refused = h.call("plugin:opener|open_url", {{"url", url}});
        ASSERT_FALSE(refused.ok()) << url;
        EXPECT_EQ(refused.error().rfind("открытие адреса запрещено", 0), 0u);
    }
    EXPECT_EQ(h.platform.urls, (std::vector<std::string>{"https://tavrel.ru/", "mailto:a@b.ru",
                                                         "tel:+79990001122"}));
    // The system's refusal reaches the page as its text.
    h.platform.opener_failure = "не удалось открыть «https://tavrel.ru/»: нет приложения";
    const Reply failed = h.call("plugin:opener|open_url", {{"url", "https://tavrel.ru/"}});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), h.platform.opener_failure);
}

TEST(ShellOperations, OpenPathTakesOnlyFilesDownloadedInThisRun) {
    Harness h;
    const auto dir = std::filesystem::temp_directory_path() / "tvrl-open-path-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto saved = dir / api::path_from_utf8("объект.pdf");
    std::ofstream(saved) << "%PDF";
    const Reply before = h.call("plugin:opener|open_path", {{"path", api::utf8_of(saved)}});
    ASSERT_FALSE(before.ok());
    EXPECT_EQ(before.error().rfind("открытие файла запрещено", 0), 0u);

    h.files->written(saved);
    EXPECT_TRUE(h.call("plugin:opener|open_path", {{"path", api::utf8_of(saved)}}).ok());
    // Another spelling of the same file is the same file, and what opens is the file as
    // resolved; a neighbour is not, nor a link to the file that was checked.
    const auto spelled = dir / ".." / dir.filename() / "." / api::path_from_utf8("объект.pdf");
    EXPECT_TRUE(h.call("plugin:opener|open_path", {{"path", api::utf8_of(spelled)}}).ok());
    std::error_code no_links;  // the C++ library makes no links on Windows
    std::filesystem::create_symlink("/etc/hostname", dir / "link.pdf", no_links);
    if (!no_links) {
        EXPECT_FALSE(
            h.call("plugin:opener|open_path", {{"path", api::utf8_of(dir / "link.pdf")}}).ok());
    }
    EXPECT_FALSE(
        h.call("plugin:opener|open_path", {{"path", api::utf8_of(dir / "other.pdf")}}).ok());
    EXPECT_FALSE(h.call("plugin:opener|open_path", {{"path", "объект.pdf"}}).ok());
    const auto resolved = api::utf8_of(std::filesystem::canonical(saved));
    EXPECT_EQ(h.platform.paths, (std::vector<std::string>{resolved, resolved}));
    std::filesystem::remove_all(dir);
}

struct RouteCase {
    std::string route;
    bool accepted;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << '"' << c.route << '"';
}

class NotificationRoutes : public testing::TestWithParam<RouteCase> {};

// A click hands the route back to the page: only a section, or a section and a record number.
TEST_P(NotificationRoutes, AreASectionAndAtMostARecordNumber) {
    Harness h;
    const Reply reply =
        h.call("plugin:notification|notify",
               {{"title", "Новая заявка"}, {"body", ""}, {"route", GetParam().route}});
    EXPECT_EQ(reply.ok(), GetParam().accepted);
    EXPECT_EQ(h.platform.notifications.size(), GetParam().accepted ? 1u : 0u);
    if (!reply.ok()) {
        EXPECT_EQ(reply.error(),
                  "неверные аргументы «plugin:notification|notify»: «route» должен "
                  "быть разделом программы");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotificationRoutes,
    testing::Values(RouteCase{"leads/17", true}, RouteCase{"leads", true},
                    RouteCase{"objects/123456789", true}, RouteCase{"", false},
                    RouteCase{"leads/", false}, RouteCase{"leads/0", false},
                    RouteCase{"leads/07", false}, RouteCase{"leads/1234567890", false},
                    RouteCase{"leads/5/edit", false}, RouteCase{"Leads/5", false},
                    RouteCase{"leads/-5", false}, RouteCase{"../leads/5", false},
                    RouteCase{"leads/5');alert(1)//", false},
                    RouteCase{"javascript:alert(1)", false}, RouteCase{"https://evil.ru", false},
                    RouteCase{std::string("leads\0/5", 8), false}));

// What reaches the notification server is plain text of a bounded length, whatever the page sent.
TEST(ShellOperations, NotifyPassesPlainTextsCutToTheirLimits) {
    Harness h;
    const std::string long_name(500, 'x');
    ASSERT_TRUE(h.call("plugin:notification|notify",
                       {{"title", std::string(200, 'T')},
                        {"body", "Иван\tПетров\n+7 (999) 000-11-22\x07 · Авито"},
                        {"route", "leads/42"}})
                    .ok());
    ASSERT_TRUE(h.call("plugin:notification|notify",
                       {{"title", "Новая заявка"}, {"body", "Я" + long_name}, {"route", "leads"}})
                    .ok());
    // C1 controls and the line and paragraph separators too; a no-break space is text.
    ASSERT_TRUE(h.call("plugin:notification|notify", {{"title", "Новая заявка"},
                                                      {"body", "а\u0085б\u2028в\u2029г\u00a0д"},
                                                      {"route", "leads"}})
                    .ok());
    ASSERT_EQ(h.platform.notifications.size(), 3u);
    EXPECT_EQ(h.platform.notifications[2].body, "а б в г\u00a0д");
    const auto& first = h.platform.notifications[0];
    EXPECT_EQ(first.title, std::string(kNotificationTitleLimit, 'T') + "…");
    EXPECT_EQ(first.body, "Иван Петров\n+7 (999) 000-11-22  · Авито");
    EXPECT_EQ(first.route, "leads/42");
    const auto& second = h.platform.notifications[1];
    EXPECT_EQ(second.body, "Я" + std::string(kNotificationBodyLimit - 1, 'x') + "…");
}

// Uploads read, and downloads write, only paths a file dialog returned in this run; a download
// spends its grant. Refusals come before any traffic (the API client here reaches no server).
TEST(FileCapabilities, OnlyDialogPathsAreReadOrWritten) {
    Harness h;
    h.api->set_tokens(api::Tokens{"a", "r"});
    const auto upload = [&](const std::string& file) {
        return h.call("api_upload", {{"path", "/api/v1/x"}, {"filePath", file}, {"field", "file"}},
                      true);
    };
    const auto download = [&](const std::string& file) {
        return h.call("api_download", {{"path", "/api/v1/x.pdf"}, {"savePath", file}}, true);
    };
    const std::string kUploadRefused =
        "отправка файла запрещена: программа отправляет только файлы, выбранные в окне выбора "
        "файла или перетащенные в её окно";
    const std::string kDownloadRefused =
        "сохранение файла запрещено: программа сохраняет только в файл, выбранный в окне "
        "сохранения";
    EXPECT_EQ(upload("/home/user/.ssh/id_ed25519").error(), kUploadRefused);
    EXPECT_EQ(upload(elsewhere("a.jpg")).error(), kUploadRefused) << "not chosen yet";
    EXPECT_EQ(download(elsewhere("object.pdf")).error(), kDownloadRefused);

    // The fake chooser answers a.jpg and b.png.
    ASSERT_TRUE(h.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}));
    for (const std::string& chosen :
         {elsewhere("a.jpg"), elsewhere("b.png"), elsewhere("./b.png")}) {
        const Reply reply = upload(chosen);
        EXPECT_NE(reply.error(), kUploadRefused) << chosen;
    }
    EXPECT_EQ(upload(elsewhere("../etc/passwd")).error(), kUploadRefused);
    EXPECT_EQ(download(elsewhere("a.jpg")).error(), kDownloadRefused)
        << "chosen to read, not to write";

    h.platform.save_answer = elsewhere("object.pdf");
    ASSERT_TRUE(h.call("plugin:dialog|save", {{"options", Json::object()}}));
    const Reply first = download(elsewhere("object.pdf"));
    EXPECT_EQ(first.error().rfind("сеть: ", 0), 0u) << first.error();
    EXPECT_EQ(download(elsewhere("object.pdf")).error(), kDownloadRefused)
        << "a save grant is spent";
    EXPECT_EQ(h.call("plugin:opener|open_path", {{"path", elsewhere("object.pdf")}}).ok(), false)
        << "a failed download wrote nothing to open";
}

// The page names files in UTF-8: a Russian name is the same file when uploaded from and when
// downloaded to, whatever the system spells names in.
TEST(FileCapabilities, RussianFileNamesAreTheFilesTheyName) {
    test::ScriptedServer server([](const test::Received& r) {
        if (r.method == "GET") return test::Answer{200, "%PDF-1.7", "application/pdf"};
        return test::Answer{201, R"({"id":1})"};
    });
    Harness h(server.base_url());
    h.api->set_tokens(api::Tokens{"a", "r"});
    const auto dir = std::filesystem::temp_directory_path() / "tvrl-commands-names";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string photo = api::utf8_of(dir / api::path_from_utf8("Фото дома.jpg"));
    std::ofstream(api::path_from_utf8(photo), std::ios::binary) << "jpeg";
    h.files->chosen_to_read(photo);
    const Reply uploaded =
        h.call("api_upload", {{"path", "/api/v1/x"}, {"filePath", photo}, {"field", "file"}}, true);
    EXPECT_TRUE(uploaded.ok()) << uploaded.error();

    const std::string offer = api::utf8_of(dir / api::path_from_utf8("Презентация объекта.pdf"));
    h.platform.save_answer = offer;
    ASSERT_TRUE(h.call("plugin:dialog|save", {{"options", Json::object()}}));
    const Reply downloaded =
        h.call("api_download", {{"path", "/api/v1/x.pdf"}, {"savePath", offer}}, true);
    EXPECT_TRUE(downloaded.ok()) << downloaded.error();
    std::ifstream saved(api::path_from_utf8(offer), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "%PDF-1.7");
    saved.close();

    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].file_name, "Фото дома.jpg");
    EXPECT_EQ(received[0].part_bytes, "jpeg");
    std::filesystem::remove_all(dir);
}

#ifndef _WIN32
// The file sent is the file the grant was checked for, as the check read the path: "hop/.." is
// read by name here (the folder's own photo.jpg), while the system, opening the page's spelling,
// would climb from where the link leads, to another file.
TEST(FileCapabilities, TheFileSentIsTheFileChecked) {
    test::ScriptedServer server([](const test::Received&) { return test::Answer{201, "{}"}; });
    Harness h(server.base_url());
    h.api->set_tokens(api::Tokens{"a", "r"});
    const auto dir = std::filesystem::temp_directory_path() / "tvrl-commands-checked";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "chosen" / "inner");
    std::ofstream(dir / "chosen" / "photo.jpg") << "chosen";
    std::ofstream(dir / "photo.jpg") << "another";
    std::filesystem::create_directory_symlink(dir / "chosen" / "inner", dir / "hop");
    h.files->chosen_to_read((dir / "photo.jpg").string());
    const std::string asked = (dir / "hop" / ".." / "photo.jpg").string();
    const Reply uploaded =
        h.call("api_upload", {{"path", "/api/v1/x"}, {"filePath", asked}, {"field", "file"}}, true);
    ASSERT_TRUE(uploaded.ok()) << uploaded.error();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].part_bytes, "another");
    std::filesystem::remove_all(dir);
}
#else
// The file sent is the file the grant names, spelled as the check read it. A share's path stays a
// share's: rewritten by mingw's lexically_normal, "\\server\share\x" becomes "\server\share\x", a
// path on the current drive, where this test leaves a decoy (Wine has no shares, so the share's
// own file cannot be read here: the upload must fail, not send the decoy). A verbatim path
// reaches its file.
TEST(FileCapabilities, TheFileSentIsTheFileChecked) {
    namespace fs = std::filesystem;
    // The current folder is the temporary one, so the current drive is the one it is on, and
    // whatever happens, both are put back and nothing is left behind.
    struct Scene {
        fs::path was = fs::current_path();
        fs::path dir = fs::temp_directory_path() / "tvrl-commands-checked";
        fs::path decoy_root = dir.root_path() / "tvrl-probe-server";
        Scene() {
            fs::remove_all(dir);
            fs::create_directories(dir);
            fs::current_path(dir);
        }
        ~Scene() {
            std::error_code ignored;
            fs::current_path(was, ignored);
            fs::remove_all(dir, ignored);
            fs::remove_all(decoy_root, ignored);
        }
    } scene;
    test::ScriptedServer server([](const test::Received&) { return test::Answer{201, "{}"}; });
    Harness h(server.base_url());
    h.api->set_tokens(api::Tokens{"a", "r"});
    const auto upload = [&h](const std::string& file) {
        return h.call("api_upload", {{"path", "/api/v1/x"}, {"filePath", file}, {"field", "file"}},
                      true);
    };

    std::ofstream(scene.dir / "photo.jpg") << "chosen";
    const std::string verbatim = R"(\\?\)" + api::utf8_of(scene.dir / "photo.jpg");
    h.files->chosen_to_read(verbatim);
    const Reply sent = upload(verbatim);
    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].part_bytes, "chosen");

    std::error_code error;
    fs::create_directories(scene.decoy_root / "share", error);
    if (error) GTEST_SKIP() << "no folder can be made at the drive's root: " << error.message();
    std::ofstream(scene.decoy_root / "share" / "photo.jpg") << "decoy";
    const std::string share = R"(\\tvrl-probe-server\share\photo.jpg)";
    h.files->chosen_to_read(share);
    const Reply refused = upload(share);
    EXPECT_EQ(server.received().size(), 1u) << "the decoy on the current drive was sent";
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("файл: ", 0), 0u) << refused.error();
}
#endif

}  // namespace
}  // namespace tvrl::desktop
