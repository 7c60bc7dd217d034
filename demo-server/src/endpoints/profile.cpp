/*
 * Lets a signed-in member read and change their own profile and replace their photo. The row is
 * chosen by call.user.id, so no id is taken from the path or the body. Saving gathers form errors
 * first, then the checks that need the database, and writes only when both are clear. Both ways of
 * changing the profile end by loading it again, so the client receives the stored state in the
 * same shape as a plain read.
 */
#include <cctype>

#include "activity.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "images.hpp"

namespace tvrl::demo {
namespace {

// avatarUrl holds the stored path at this point; load_profile turns it into an address for the
// client.
constexpr const char* kProfileColumns =
    "SELECT display_name AS displayName, email, avatar_path AS avatarUrl, "
    "first_name AS firstName, last_name AS lastName, middle_name AS middleName, "
    "job_title AS jobTitle, phone, about, is_public_on_site AS isPublicOnSite, "
    "public_slug AS publicSlug FROM users WHERE id = ?";

constexpr int kAvatarSide = 256;
// 10 MB is 10485760 bytes. The refusal text in upload_avatar names the same limit, so change them
// together.
constexpr std::size_t kMaxAvatarBytes = 10 * 1024 * 1024;

json load_profile(Request& call, Connection& db) {
    auto profile = db.row(kProfileColumns, {call.user.id});
    if (!profile) not_found("Профиль не найден.");
    (*profile)["avatarUrl"] = call.file_url((*profile)["avatarUrl"]);
    return *profile;
}

// The page address on the agency's site: lower-case Latin letters, digits and hyphens.
bool valid_slug(const std::string& slug) {
    // The empty test must come first, since front() and back() are undefined on an empty string.
    // "anna-k2" passes, while "-anna" and "anna-" do not. The limit of 60 matches the one the form
    // field uses.
    if (slug.empty() || slug.size() > 60 || slug.front() == '-' || slug.back() == '-') return false;
    for (char c : slug) {
        // The cast is needed because a byte of a non-Latin letter may be negative as a char, and
        // passing that to islower or isdigit is undefined.
        if (!(std::islower(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
            return false;
        }
    }
    return true;
}

// Every member reads and edits only their own profile: the record is the bearer's.
Answer profile(Request& call) {
    return call.db().with([&](Connection& db) { return load_profile(call, db); });
}

// Replaces the whole editable profile: an optional field left out of the body is stored as NULL,
// not kept. The client therefore has to send every value it wants to keep.
Answer save_profile(Request& call) {
    json body = call.body();
    Form form(body);
    const std::string display_name = form.required_text("displayName", "Отображаемое имя", 120);
    const auto first_name = form.text("firstName", "Имя", 80);
    const auto last_name = form.text("lastName", "Фамилия", 80);
    const auto middle_name = form.text("middleName", "Отчество", 80);
    const auto job_title = form.text("jobTitle", "Должность", 120);
    const auto phone = form.phone("phone", "Телефон");
    const auto about = form.text("about", "О себе", 2000);
    const bool is_public = form.flag("isPublicOnSite", "Показывать на сайте-визитке", false);
    auto slug = form.text("publicSlug", "Адрес страницы (slug)", 60);
    if (slug && !valid_slug(*slug)) {
        form.error("publicSlug", "Адрес страницы (slug)",
                   "только строчные латинские буквы, цифры и дефис");
        // Dropping the malformed address skips the search for duplicates below; the error already
        // recorded still stops the save.
        slug.reset();
    }
    return call.db().with([&](Connection& db) {
        // The member's own row is left out, so saving again with an unchanged address is not
        // reported as taken.
        if (slug && db.integer("SELECT 1 FROM users WHERE public_slug = ? AND id <> ?",
                               {*slug, call.user.id})) {
            form.error("publicSlug", "Адрес страницы (slug)", "этот адрес уже занят");
        }
        // A public profile needs an address, but an address may be stored while the profile is
        // hidden.
        if (is_public && !slug) {
            form.error("publicSlug", "Адрес страницы (slug)",
                       "нужен, чтобы показывать профиль на сайте");
        }
        // Errors from the fields and from the database are reported together here, before the row
        // is touched.
        form.finish();
        db.run(
            "UPDATE users SET display_name = ?, first_name = ?, last_name = ?, middle_name = ?, "
            "job_title = ?, phone = ?, about = ?, is_public_on_site = ?, public_slug = ? "
            "WHERE id = ?",
            {display_name, nullable(first_name), nullable(last_name), nullable(middle_name),
             nullable(job_title), nullable(phone), nullable(about), std::int64_t{is_public},
             nullable(slug), call.user.id});
        record_activity(db, call.user, "update", "profile", display_name);
        return load_profile(call, db);
    });
}

// The photo is checked by its bytes and kept only as a square thumbnail: what the client sent
// is never stored or served as it came.
Answer upload_avatar(Request& call) {
    if (!call.http.has_file("file")) refuse(422, "Выберите файл изображения.");
    const auto file = call.http.get_file_value("file");
    // Checked before the image is examined or decoded, so an oversized upload costs no image work.
    if (file.content.size() > kMaxAvatarBytes) {
        refuse(413, "Фото больше 10 МБ: выберите файл поменьше.");
    }
    const auto type = image_type(file.content);
    if (!type) refuse(422, "Файл не является изображением (JPEG, PNG, WebP или GIF).");
    const auto thumbnail = square_thumbnail_png(file.content, kAvatarSide);
    // A recognised type may still fail to decode. HEIC gets its own message because the member can
    // fix that by converting the photo; for other types the file itself could not be read.
    if (!thumbnail) {
        refuse(422, *type == "heic" ? "Формат HEIC не поддерживается: сохраните фото как JPEG."
                                    : "Не удалось прочитать изображение.");
    }
    // The file is saved before the row is updated, so avatar_path does not point to a file still
    // to be written.
    const std::string path = call.files().save("avatars", "avatar.png", *thumbnail);
    return call.db().with([&](Connection& db) {
        db.run("UPDATE users SET avatar_path = ? WHERE id = ?", {path, call.user.id});
        record_activity(db, call.user, "update", "profile", "Фото профиля");
        return load_profile(call, db);
    });
}

}  // namespace

void register_profile(Router& router) {
    router.get("/api/v1/profile", profile);
    router.put("/api/v1/profile", save_profile);
    router.post("/api/v1/profile/avatar", upload_avatar);
}

}  // namespace tvrl::demo
