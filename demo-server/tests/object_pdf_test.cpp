// The object's PDF presentation, read back as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Runs a poppler tool on the PDF and returns what it printed.
std::string poppler(const std::string& tool, const std::string& pdf) {
    // The process id keeps test processes running side by side from sharing a file; calls within
    // one process reuse the name one after another.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tvrl-object-" + std::to_string(::getpid()) + ".pdf");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(file, std::ios::binary) << pdf;
    std::string out;
    // Only pdftotext needs the dash, without which it writes a text file instead of printing.
    // Error output is merged in, so a tool that fails shows its message in the failed check. The
    // tool's name may carry options, as in pdfimages -list.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(
        popen((tool + " '" + file.string() + "' " + (tool == "pdftotext" ? "- " : "") + "2>&1")
                  .c_str(),
              "r"),
        pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    // Removed after the output has been read to its end, since the tool needs the file until then.
    std::filesystem::remove(file);
    return out;
}

// The text with every run of white space as one space: a long title wraps onto two lines.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        // pdftotext ends pages with a form feed, so it counts as white space. Cyrillic letters in
        // UTF-8 pass whole, as none of their bytes equals one of these four.
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (!space) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            // A space is added only after a visible character, so a line break followed by blanks
            // becomes one space and leading blanks vanish; one trailing space can remain.
            out += ' ';
        }
    }
    return out;
}

class ObjectPdf : public SharedServerTest {
  protected:
    std::string path;

    void SetUp() override {
        // Made by the realtor, downloaded by his office head.
        const std::string author = token("manager@tvrl-demo.ru");
        // price and ownerPrice differ, so the text of the PDF can show which of the two was
        // printed.
        auto r =
            api.post("/api/v1/objects",
                     {{"title", "Трёхкомнатная квартира на Ставропольской"},
                      {"propertyType", "Apartment"},
                      {"dealType", "Sale"},
                      {"price", 12500000},
                      {"ownerPrice", 11900000},
                      {"totalArea", 84.5},
                      {"rooms", 3},
                      {"floor", 7},
                      {"floorsTotal", 16},
                      {"description", "Просторная квартира с видом на парк. Рядом школа и сад."},
                      {"assignedManagerId", member_id("manager@tvrl-demo.ru")},
                      {"address", {{"value", "г. Краснодар, ул. Ставропольская, д. 72"}}},
                      {"attributes", {{"renovation", "Euro"}, {"hasLift", true}}}},
                     author);
        ASSERT_EQ(r.status, 201) << r.raw;
        path = "/api/v1/objects/" + std::to_string(r.body["id"].get<std::int64_t>());
        const std::string png =
            api.fetch_url(api.get("/api/v1/profile", author).body["avatarUrl"]).raw;
        // One photo more than the four the PDF may show, so the limit test has something to cut
        // off.
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(api.upload(path + "/photos", png, "фото.png", author).status, 201);
        }
    }
};

TEST_F(ObjectPdf, ShowsTheListingWithTheChosenContacts) {
    const std::string head = token("head@tvrl-demo.ru");
    // contact=printer puts the member who downloads on the sheet; contact=creator puts the
    // object's author there. The test asks for both as the office head and checks that just one of
    // the two names appears each time.
    auto mine = api.get(path + "/pdf?contact=printer", head);
    ASSERT_EQ(mine.status, 200) << mine.raw;
    EXPECT_EQ(mine.content_type, "application/pdf");
    EXPECT_TRUE(mine.raw.starts_with("%PDF-"));
    EXPECT_NE(mine.disposition.find("object-"), std::string::npos);

    const std::string text = one_line(poppler("pdftotext", mine.raw));
    for (const char* expected :
         {"Трёхкомнатная квартира на Ставропольской", "г. Краснодар, ул. Ставропольская, д. 72",
          "12 500 000 ₽", "84,5 м²", "7 из 16", "Евроремонт", "Просторная квартира",
          "Марина Соколова"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_EQ(text.find("11 900 000"), std::string::npos) << "the owner's price is never shown";
    EXPECT_EQ(text.find("Иван Смирнов"), std::string::npos);
    EXPECT_NE(poppler("pdfinfo", mine.raw).find("(A4)"), std::string::npos);

    auto author = api.get(path + "/pdf?contact=creator", head);
    ASSERT_EQ(author.status, 200);
    const std::string author_text = one_line(poppler("pdftotext", author.raw));
    EXPECT_NE(author_text.find("Иван Смирнов"), std::string::npos) << author_text;
    EXPECT_EQ(author_text.find("Марина Соколова"), std::string::npos);
}

TEST_F(ObjectPdf, HasTheCoverAndAtMostThreeMorePhotos) {
    const std::string list =
        poppler("pdfimages -list", api.get(path + "/pdf", token("owner@tvrl-demo.ru")).raw);
    // One line per picture: "page num image width height …".
    const std::regex row(R"(^\s*\d+\s+\d+\s+image\s)");
    std::istringstream lines(list);
    int images = 0;
    // Adds 1 for each row whose third column is image; header lines and rows of another type, such
    // as smask, add nothing.
    for (std::string line; std::getline(lines, line);) images += std::regex_search(line, row);
    EXPECT_EQ(images, 4) << list;
}

TEST_F(ObjectPdf, RefusesAnUnknownContactChoice) {
    expect_detail(api.get(path + "/pdf?contact=everyone", token("owner@tvrl-demo.ru")), 400);
}

}  // namespace
