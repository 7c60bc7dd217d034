// The test-only answers of the native file dialogs: taken from the file in order, shaped as the
// dialog would return them, and a cancel when nothing is queued.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/dialog_answers.hpp"

namespace tvrl::desktop {
namespace {

namespace fs = std::filesystem;

// Holds a queue of answers in a real file for as long as the object lives, since DialogAnswers is
// given only a path. Tests pass path() to the reader and can call left() afterwards to see what it
// has not yet consumed. The destructor deletes the file, so the object has to outlive every use of
// that path.
class AnswersFile {
  public:
    explicit AnswersFile(const std::string& text) {
        path_ = fs::temp_directory_path() /
                ("tvrl-dialog-answers-" + std::to_string(std::random_device{}()));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(path_) << text;
    }
    ~AnswersFile() { fs::remove(path_); }
    std::string path() const { return path_.string(); }
    std::string left() const {
        std::ostringstream text;
        // The file is opened afresh on each call, so changes made by DialogAnswers are seen. With
        // an empty file nothing is inserted and the result is "".
        text << std::ifstream(path_).rdbuf();
        return text.str();
    }

  private:
    fs::path path_;
};

struct Case {
    const char* line;
    bool multiple;
    Json expected;
};

class DialogAnswerShape : public testing::TestWithParam<Case> {};

TEST_P(DialogAnswerShape, IsWhatTheDialogWouldReturn) {
    const AnswersFile file(std::string(GetParam().line) + "\n");
    const Reply reply = DialogAnswers(file.path()).next(GetParam().multiple);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value(), GetParam().expected);
}

// The same line is paired with both values of multiple because the flag decides the shape: a lone
// path stays a string for false and becomes a one-element array for true. A list of two asked for
// with false is cut to its first path, and an empty list becomes null, the same as a cancel.
INSTANTIATE_TEST_SUITE_P(Answers, DialogAnswerShape,
                         testing::Values(Case{"null", false, nullptr}, Case{"null", true, nullptr},
                                         Case{R"("/tmp/a.png")", false, "/tmp/a.png"},
                                         Case{R"("/tmp/a.png")", true, Json::array({"/tmp/a.png"})},
                                         Case{R"(["/tmp/a.png","/tmp/b.jpg"])", true,
                                              Json::array({"/tmp/a.png", "/tmp/b.jpg"})},
                                         Case{R"(["/tmp/a.png","/tmp/b.jpg"])", false,
                                              "/tmp/a.png"},
                                         Case{"[]", false, nullptr}));

// The blank line between the two answers must be skipped, not taken as a cancel. Checking left()
// before the third call shows that taken lines are removed from the file itself, not just counted
// in memory.
TEST(DialogAnswers, AreTakenInOrderAndThenCancel) {
    const AnswersFile file("\"/tmp/one.pdf\"\n\n[\"/tmp/two.png\"]\n");
    DialogAnswers answers(file.path());
    EXPECT_EQ(answers.next(false).value(), "/tmp/one.pdf");
    EXPECT_EQ(answers.next(true).value(), Json::array({"/tmp/two.png"}));
    EXPECT_EQ(file.left(), "");
    EXPECT_EQ(answers.next(false).value(), nullptr);
}

TEST(DialogAnswers, AMissingFileIsACancel) {
    const Reply reply = DialogAnswers("/nonexistent/tvrl/answers").next(true);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value(), nullptr);
}

// The bad line has to go even though it yields an error, otherwise each later dialog would fail on
// it again.
TEST(DialogAnswers, AMalformedAnswerFailsTheDialogAndIsConsumed) {
    const AnswersFile file("{\"path\":1}\n\"/tmp/next.png\"\n");
    DialogAnswers answers(file.path());
    const Reply bad = answers.next(false);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("ответ диалога"), std::string::npos);
    EXPECT_EQ(answers.next(false).value(), "/tmp/next.png");
}

struct ConfirmationCase {
    // The whole file content. It must put "/tmp/next.png" right after the answer under test,
    // because the test body reads that line next.
    const char* queued;
    bool ok;
};

class ConfirmationAnswer : public testing::TestWithParam<ConfirmationCase> {};

TEST_P(ConfirmationAnswer, IsOkOnlyWhenTrueIsQueued) {
    const AnswersFile file(GetParam().queued);
    DialogAnswers answers(file.path());
    EXPECT_EQ(answers.next_confirmation(), GetParam().ok);
    EXPECT_EQ(answers.next(false).value(), "/tmp/next.png") << "one answer taken, no more";
}

// Only a literal true confirms. A path, null and the unparsable "tru" all count as a refusal, yet
// each still uses up its line; the leading blank line in the second case does not count as an
// answer.
INSTANTIATE_TEST_SUITE_P(Answers, ConfirmationAnswer,
                         testing::Values(ConfirmationCase{"true\n\"/tmp/next.png\"\n", true},
                                         ConfirmationCase{"\nfalse\n\"/tmp/next.png\"\n", false},
                                         ConfirmationCase{"null\n\"/tmp/next.png\"\n", false},
                                         ConfirmationCase{"\"/tmp/a\"\n\"/tmp/next.png\"\n", false},
                                         ConfirmationCase{"tru\n\"/tmp/next.png\"\n", false}));

// Covers both ways of having no answer: a file that does not exist and one that exists but is
// empty.
TEST(DialogAnswers, NothingQueuedIsNoConfirmation) {
    EXPECT_FALSE(DialogAnswers("/nonexistent/tvrl/answers").next_confirmation());
    const AnswersFile empty("");
    EXPECT_FALSE(DialogAnswers(empty.path()).next_confirmation());
}

}  // namespace
}  // namespace tvrl::desktop
