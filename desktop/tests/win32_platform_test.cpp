// The Windows platform operations that run without a person at the screen (under Wine in make
// test): the opener through its log, the dialogs and boxes through their queued answers, the
// dialogs' file types, and tasks posted to the main thread from workers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "api/utf16.hpp"
#include "platform/win32/win32_platform.hpp"

namespace tvrl::desktop::win32 {
namespace {

namespace fs = std::filesystem;

// The tests build the real platform object on files in a scratch directory and compare what it
// writes there, or what it returns from answers queued there, with what was asked of it. Calls
// that finish through a completion are turned into plain values by one helper, so file dialogs and
// the message box can be checked in a line each. The last test needs more: it runs a real message
// loop on its own thread and lets a worker post into it. Names and texts are mostly Russian, so a
// wrong conversion between UTF-8 and UTF-16 would show.
const std::string kRussianFile = "Презентация объекта.pdf";

// A directory that lives as long as the object. The random number in its name keeps runs side by
// side apart, and the destructor removes the directory with all it holds.
class Scratch {
  public:
    Scratch() {
        path_ =
            fs::temp_directory_path() / ("tvrl-win32-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~Scratch() { fs::remove_all(path_); }
    // Only forms the path; no file is made. The name is converted explicitly because a path built
    // from a narrow string on Windows would be read in the system's code page.
    std::string file(const std::string& utf8_name) const {
        return api::utf8_of(path_ / api::path_from_utf8(utf8_name));
    }
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
    // parse or comparison.
    static std::string read(const std::string& utf8_path) {
        std::ostringstream text;
        text << std::ifstream(api::path_from_utf8(utf8_path)).rdbuf();
        return text.str();
    }

  private:
    fs::path path_;
};

// Works only for calls that complete before they return: otherwise the answer stays "unanswered",
// and a later completion would write to a variable that is gone. An error reply becomes its text.
Json settle(const std::function<void(Completion)>& call) {
    Json answer = "unanswered";
    call([&](Reply reply) { answer = reply ? reply.value().tree() : Json(reply.error()); });
    return answer;
}

TEST(Win32Platform, OpenerCallsGoToTheLogWithTheirRussianNames) {
    const Scratch scratch;
    const auto log = scratch.file("журнал открытий.jsonl");
    Win32Platform platform(log, "");
    const auto pdf = scratch.file(kRussianFile);
    ASSERT_TRUE(platform.open_url("https://tavrel.ru/objects/12"));
    // The PDF was never created, so success here means that the call was logged and not carried
    // out.
    ASSERT_TRUE(platform.open_path(pdf));
    // The log is read once, after both calls, so its lines also prove the order.
    std::istringstream lines(Scratch::read(log));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(Json::parse(line),
              (Json{{"operation", "open_url"}, {"target", "https://tavrel.ru/objects/12"}}));
    std::getline(lines, line);
    EXPECT_EQ(Json::parse(line), (Json{{"operation", "open_path"}, {"target", pdf}}));
}

TEST(Win32Platform, NotificationsGoToTheirLogOrFailWithAReason) {
    const Scratch scratch;
    const auto log = scratch.file("уведомления.jsonl");
    const Notification lead{"Новая заявка", "Юлия Орлова, +7 (920) 627-67-51", "leads/7"};
    Win32Platform logged("", "", log);
    ASSERT_TRUE(logged.notify(lead));
    const auto line = Json::parse(Scratch::read(log));
    EXPECT_EQ(line.at("title"), "Новая заявка");
    EXPECT_EQ(line.at("route"), "leads/7");
    // A balloon needs the window its icon reports to.
    Win32Platform shown("", "");
    const auto outcome = shown.notify(lead);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "уведомление не показано: окно ещё не открыто");
    // A notification that was not shown must leave no route behind as if it had been clicked.
    EXPECT_FALSE(shown.take_clicked_route());
}

// The capacity counts UTF-16 units and includes the closing null, so a text may use one unit less.
struct BalloonCase {
    std::string text;
    std::size_t capacity;
    std::wstring expected;
};

class BalloonTexts : public testing::TestWithParam<BalloonCase> {};

TEST_P(BalloonTexts, FitTheirFieldWithTheNullAndNeverSplitACharacter) {
    const auto fitted = balloon_text(GetParam().text, GetParam().capacity);
    EXPECT_EQ(fitted, GetParam().expected);
    EXPECT_LT(fitted.size(), GetParam().capacity);
}

// The Russian text has 12 units, so 13 hold it whole. With 12 only 11 are usable: ten units and
// the ellipsis. "ab😀cd" in 5 has room for three units and the ellipsis, but the third would be
// half the emoji, so two remain. In 6 the whole emoji fits before the ellipsis.
INSTANTIATE_TEST_SUITE_P(Fields, BalloonTexts,
                         testing::Values(BalloonCase{"Новая заявка", 64, L"Новая заявка"},
                                         BalloonCase{"Новая заявка", 13, L"Новая заявка"},
                                         BalloonCase{"Новая заявка", 12, L"Новая заяв\u2026"},
                                         // "😀" is two UTF-16 units: cut before it, not through it.
                                         BalloonCase{"ab\U0001F600cd", 5, L"ab\u2026"},
                                         BalloonCase{"ab\U0001F600cd", 6, L"ab\U0001F600\u2026"}));

TEST(Win32Platform, DialogsTakeTheQueuedAnswersAsTheyWouldReturnThem) {
    const Scratch scratch;
    const auto answers = scratch.file("answers.txt");
    const auto pdf = scratch.file(kRussianFile);
    // One JSON value on each line: a path, null for a cancelled dialog, and a list for a multiple
    // choice. Each dialog takes the next line, so the calls below must keep this order.
    std::ofstream(api::path_from_utf8(answers)) << Json(pdf).dump() << "\nnull\n"
                                                << Json::array({pdf, pdf}).dump() << '\n';
    Win32Platform platform("", answers);
    EXPECT_EQ(settle([&](Completion done) { platform.save_dialog({}, std::move(done)); }), pdf);
    EXPECT_EQ(settle([&](Completion done) { platform.open_dialog({}, std::move(done)); }), nullptr);
    EXPECT_EQ(settle([&](Completion done) {
                  platform.open_dialog({.multiple = true, .filters = {}}, std::move(done));
              }),
              Json::array({pdf, pdf}));
    EXPECT_EQ(settle([&](Completion done) { platform.open_dialog({}, std::move(done)); }), nullptr)
        << "nothing queued is a cancel, never a dialog no one answers";
}

// The boxes are answered from the same queue as the file dialogs, in the order they come: the
// message box takes nothing (it has one button), the confirmation its own answer.
TEST(Win32Platform, BoxesTakeTheirAnswersFromTheQueueWithoutShowing) {
    const Scratch scratch;
    const auto answers = scratch.file("ответы.txt");
    const auto pdf = scratch.file(kRussianFile);
    std::ofstream(api::path_from_utf8(answers)) << "true\nfalse\n" << Json(pdf).dump() << '\n';
    Win32Platform platform("", answers);
    // Were the message box to take a line, it would use up "true", and the first confirmation
    // would get "false".
    EXPECT_EQ(
        settle([&](Completion done) { platform.message("Объект сохранён", std::move(done)); }),
        nullptr);
    EXPECT_TRUE(platform.confirm("Удалить задачу?"));
    EXPECT_FALSE(platform.confirm("Удалить объект «Дом у реки»?"));
    // The path left in third place reaches the file dialog, so boxes and dialogs share one
    // position in the queue.
    EXPECT_EQ(settle([&](Completion done) { platform.open_dialog({}, std::move(done)); }), pdf);
    EXPECT_FALSE(platform.confirm("Удалить сделку?")) << "nothing queued is Cancel";
}

// A lone star becomes *.*, other extensions are joined by semicolons. The last filter has only an
// empty entry, one holding the separator and one holding a wildcard; none is usable, so the filter
// itself disappears.
TEST(Win32Platform, FileTypesAreWrittenAsWindowsPatterns) {
    const auto specs = file_type_specs(
        {{"Изображения", {"jpg", "png"}}, {"Все файлы", {"*"}}, {"Сломанный", {"", "a;b", "x*"}}});
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].name, api::to_utf16("Изображения"));
    EXPECT_EQ(specs[0].patterns, L"*.jpg;*.png");
    EXPECT_EQ(specs[1].patterns, L"*.*");
}

TEST(Win32Platform, PostedTasksRunOnTheThreadThatRunsTheMessageLoop) {
    Win32Platform platform("", "");
    const auto post = platform.main_thread_post();
    const auto main_thread = std::this_thread::get_id();
    std::thread::id ran_on;
    std::thread worker([&] {
        post([&] {
            ran_on = std::this_thread::get_id();
            // Posts the quit message to the thread it runs on, so the loop below ends early only
            // if the task came to the main thread.
            PostQuitMessage(0);
        });
    });
    // Joined before any message is handled, so posting must not wait for the task to run: that
    // would block here for good.
    worker.join();
    // Bounded, so that a task that never arrives fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG message{};
    while (message.message != WM_QUIT && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 100 ms at a time, so that the deadline is looked at again even when
        // nothing arrives.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
            continue;
        // Empties the queue on each wake, because the wait reports only new input and would sleep
        // over messages left behind. The quit message ends both loops and is not dispatched.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
            DispatchMessageW(&message);
    }
    // An id that was never set matches no running thread, so a task that did not run fails here as
    // well.
    EXPECT_EQ(ran_on, main_thread);
}

}  // namespace
}  // namespace tvrl::desktop::win32
