/*
 * Checks the media type chosen for a file name or path, one table row per test, with
 * application/octet-stream expected where no known extension is found.
 */
#include <gtest/gtest.h>

#include "api/content_types.hpp"

namespace {

struct TypeCase {
    const char* path;
    const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.path;
}

class ContentTypes : public testing::TestWithParam<TypeCase> {};

// Letter case does not matter, and only the last extension counts, so backup.tar.gz is judged by
// gz. A last path component with no dot is itself matched as an extension: "png" and "/dir/PDF"
// get a type. The dot in "/dir.d/file" belongs to a directory and gives the file none.
TEST_P(ContentTypes, FollowTheLastExtension) {
    EXPECT_EQ(tvrl::api::content_type_for(GetParam().path), GetParam().type);
}

// Uploaded files by the name the dialog gave, then the web view's files by their path.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    testing::Values(
        TypeCase{"a.jpg", "image/jpeg"}, TypeCase{"PHOTO.JPG", "image/jpeg"},
        TypeCase{"a.jpeg", "image/jpeg"}, TypeCase{"a.png", "image/png"},
        TypeCase{"a.gif", "image/gif"}, TypeCase{"a.webp", "image/webp"},
        TypeCase{"a.HEIC", "image/heic"}, TypeCase{"offer.pdf", "application/pdf"},
        TypeCase{"backup.tar.gz", "application/octet-stream"}, TypeCase{"png", "image/png"},
        TypeCase{"/dir/PDF", "application/pdf"}, TypeCase{"noext", "application/octet-stream"},
        TypeCase{"dot.", "application/octet-stream"}, TypeCase{"/index.html", "text/html"},
        TypeCase{"/assets/index-a1b2.js", "text/javascript"},
        TypeCase{"/assets/index-a1b2.css", "text/css"}, TypeCase{"/logo.svg", "image/svg+xml"},
        TypeCase{"/LOGO.SVG", "image/svg+xml"}, TypeCase{"/assets/font.woff2", "font/woff2"},
        TypeCase{"/photo.JPEG", "image/jpeg"}, TypeCase{"/data.json", "application/json"},
        TypeCase{"/dir.d/file", "application/octet-stream"}));

}  // namespace
