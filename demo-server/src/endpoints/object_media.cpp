// An object's photos and its comment thread with attached files.
#include <filesystem>

#include "access.hpp"
#include "activity.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "images.hpp"
#include "objects.hpp"

namespace tvrl::demo {
namespace {

// The limits are in binary megabytes: 15 * 1024 * 1024 is 15,728,640 bytes. They apply to the
// uploaded content, before a photo is re-encoded.
constexpr std::size_t kMaxPhotoBytes = 15 * 1024 * 1024;
constexpr std::size_t kMaxAttachmentBytes = 20 * 1024 * 1024;
constexpr std::int64_t kMaxPhotos = 60;
constexpr int kPhotoSide = 1600;
constexpr int kThumbSide = 400;

// The paths are relative to the storage root. Values that are not strings are skipped, so callers
// can pass a null path from the database unchecked. Errors are dropped because a file that cannot
// be removed should not fail a request whose database work is finished.
void remove_files(const Request& request, std::initializer_list<json> paths) {
    for (const json& path : paths) {
        if (!path.is_string()) continue;
        std::error_code ignored;
        std::filesystem::remove(request.files().root() / path.get<std::string>(), ignored);
    }
}

// The uploaded part "file", refused when missing or larger than `limit`.
httplib::MultipartFormData uploaded(const Request& request, std::size_t limit,
                                    const std::string& too_large) {
    if (!request.http.has_file("file")) refuse(422, "Выберите файл.");
    auto file = request.http.get_file_value("file");
    if (file.content.empty()) refuse(422, "Файл пустой.");
    // A file of exactly `limit` bytes still passes.
    if (file.content.size() > limit) refuse(413, too_large);
    return file;
}

// The name shown on a link: the last part of what the client called it, without control
// characters, at most 200 bytes of whole characters.
std::string display_name(const std::string& sent) {
    // Both kinds of slash separate parts, since the name may come from any system:
    // "C:\docs\plan.pdf" becomes "plan.pdf". A name ending in a slash leaves nothing and gets the
    // fallback below.
    std::string name = sent.substr(
        sent.find_last_of("/\\") == std::string::npos ? 0 : sent.find_last_of("/\\") + 1);
    std::string clean;
    for (char c : name) {
        // The cast matters: where char is signed, the bytes of non-Latin UTF-8 letters are
        // negative and would be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    }
    if (clean.size() > 200) {
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where that
        // character starts and leaves it out whole. With one Latin letter before 150 two-byte
        // Cyrillic ones, byte 200 is a continuation, the cut moves to 199, and the Latin letter
        // and 99 Cyrillic ones remain.
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
    }
    return clean.empty() ? "файл" : clean;
}

// --- photos ---

json photo_rows(Request& request, Connection& db, std::int64_t object_id) {
    // The url keys hold stored paths until the loop turns them into addresses. The order is the
    // one delete_photo uses to choose the next cover, so that cover is the first photo left in
    // this list.
    json rows = db.rows(
        "SELECT id, path AS url, thumb_path AS thumbUrl, file_name AS fileName, is_cover AS "
        "isCover FROM object_photos WHERE object_id = ? ORDER BY sort_order, id",
        {object_id});
    for (auto& row : rows) {
        row["url"] = request.file_url(row["url"]);
        row["thumbUrl"] = request.file_url(row["thumbUrl"]);
    }
    return rows;
}

Answer photos(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.view", id);
        return photo_rows(request, db, id);
    });
}

// The picture is checked by its bytes and stored re-encoded (a bounded JPEG and a thumbnail):
// what the client sent is never served as it came.
Answer upload_photo(Request& request) {
    const std::int64_t id = request.path_id();
    // Rights are checked before the upload is examined, in a database call of its own, so that
    // decoding and saving the picture happen outside any database work.
    request.db().with(
        [&](Connection& db) { require_on_object(db, request.user, "objects.manage_photos", id); });
    const auto file =
        uploaded(request, kMaxPhotoBytes, "Фото больше 15 МБ: выберите файл поменьше.");
    const auto type = image_type(file.content);
    if (!type) refuse(422, "Файл не является изображением (JPEG, PNG, WebP, GIF или HEIC).");
    const auto full = fitted_jpeg(file.content, kPhotoSide);
    // The thumbnail is made from the already reduced picture, not from the upload, so the large
    // original is decoded once.
    const auto thumb = full ? fitted_jpeg(*full, kThumbSide) : std::nullopt;
    if (!full || !thumb) refuse(422, "Не удалось прочитать изображение: файл повреждён.");
    // The files are written before the row, so a committed row does not point to pictures that are
    // yet to be saved.
    const std::string full_path = request.files().save("photos", "photo.jpg", *full);
    const std::string thumb_path = request.files().save("photos", "thumb.jpg", *thumb);
    try {
        return request.db().with([&](Connection& db) {
            const json object = object_head(db, id);  // deleted meanwhile: 404
            // With 60 photos stored the next one is refused, so the 60th is the last accepted. The
            // refusal is thrown inside the try, which also clears away the files just saved.
            if (db.integer("SELECT COUNT(*) FROM object_photos WHERE object_id = ?", {id})
                    .value_or(0) >= kMaxPhotos) {
                refuse(422, "У объекта уже " + std::to_string(kMaxPhotos) +
                                " фото: удалите лишние, чтобы добавить новые.");
            }
            // A new photo goes to the end: after sort orders 0, 1 and 4 it gets 5, and the first
            // photo of an object gets 0. The id is bound three times, for the row itself, the
            // cover test and the maximum.
            const std::int64_t photo = db.transaction([&] {
                // The first photo of an object becomes its cover.
                const std::int64_t added = db.insert(
                    "INSERT INTO object_photos (object_id, path, thumb_path, file_name, is_cover, "
                    "sort_order) VALUES (?, ?, ?, ?, NOT EXISTS (SELECT 1 FROM object_photos "
                    "WHERE object_id = ? AND is_cover), COALESCE((SELECT MAX(sort_order) + 1 FROM "
                    "object_photos WHERE object_id = ?), 0))",
                    {id, full_path, thumb_path, display_name(file.filename), id, id});
                record_activity(db, request.user, "create", "photo",
                                object["title"].get<std::string>());
                return added;
            });
            // The new photo is picked out of the usual list, so it has the same keys and full
            // addresses as in the photos answer.
            for (auto& row : photo_rows(request, db, id)) {
                if (row["id"] == photo) return Answer(201, row);
            }
            not_found();
        });
    } catch (...) {
        // Without a row nothing would refer to these files, and delete_photo could not remove
        // them. Rethrowing lets the original refusal reach the client.
        remove_files(request, {full_path, thumb_path});
        throw;
    }
}

Answer make_cover(Request& request) {
    const std::int64_t id = request.path_id(), photo = request.path_id(2);
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.manage_photos", id);
        // The rights were checked for the object only, so the photo must be shown to belong to it.
        // Without this an id from another object would clear every cover here and set none.
        if (!db.integer("SELECT 1 FROM object_photos WHERE id = ? AND object_id = ?",
                        {photo, id})) {
            not_found("Фото не найдено.");
        }
        // One statement sets the new cover and clears the old: for photos 4, 5 and 6 with 5
        // chosen, the flags become 0, 1 and 0.
        db.run("UPDATE object_photos SET is_cover = (id = ?) WHERE object_id = ?", {photo, id});
        return photo_rows(request, db, id);
    });
}

Answer delete_photo(Request& request) {
    const std::int64_t id = request.path_id(), photo = request.path_id(2);
    json removed = request.db().with([&](Connection& db) {
        const json object = require_on_object(db, request.user, "objects.manage_photos", id);
        auto row = db.row(
            "SELECT path, thumb_path AS thumb, is_cover AS cover FROM object_photos WHERE id = ? "
            "AND object_id = ?",
            {photo, id});
        if (!row) not_found("Фото не найдено.");
        db.transaction([&] {
            db.run("DELETE FROM object_photos WHERE id = ?", {photo});
            // The cover goes with its photo: the next photo takes its place.
            if ((*row)["cover"].get<bool>()) {
                // Runs after the DELETE, so the removed photo cannot be chosen again. If it was
                // the last one, the inner query finds nothing and no row changes.
                db.run(
                    "UPDATE object_photos SET is_cover = 1 WHERE id = (SELECT id FROM "
                    "object_photos WHERE object_id = ? ORDER BY sort_order, id LIMIT 1)",
                    {id});
            }
            record_activity(db, request.user, "delete", "photo",
                            object["title"].get<std::string>());
        });
        return *row;
    });
    // The files go only after the transaction has succeeded. In the other order a failed delete
    // would leave a row pointing to missing pictures.
    remove_files(request, {removed["path"], removed["thumb"]});
    return Answer::no_content();
}

// --- comments ---

Answer comments(Request& request) {
    const std::int64_t id = request.path_id();
    return request.db().with([&](Connection& db) {
        require_on_object(db, request.user, "objects.view", id);
        // Oldest first, unlike a lead's history. The LEFT JOIN keeps comments whose user row is
        // gone, with a null userName.
        json rows = db.rows(
            "SELECT c.id, c.user_id AS userId, u.display_name AS userName, c.created_at AS "
            "createdAt, c.text, c.attachment_path AS attachmentUrl, c.attachment_file_name AS "
            "attachmentFileName FROM object_comments c LEFT JOIN users u ON u.id = c.user_id "
            "WHERE c.object_id = ? ORDER BY c.created_at, c.id",
            {id});
        for (auto& row : rows) row["attachmentUrl"] = request.file_url(row["attachmentUrl"]);
        return rows;
    });
}

// Commenting is work on the object: it takes a right to change objects, and the object within
// the member's sight.
void require_comment_rights(Connection& db, const Caller& user, std::int64_t object_id) {
    require_on_object(db, user, "objects.view", object_id);
    // This right is tested without the object: a member who holds it for some objects may comment
    // on any object they can view.
    require(user, "objects.edit");
}

Answer add_comment(Request& request) {
    const std::int64_t id = request.path_id();
    json body = request.body();
    Form form(body);
    // An empty text is accepted, so a comment can consist of a file alone, added by a later attach
    // call with the id returned here.
    const std::string text = form.text("text", "Комментарий", 4000).value_or("");
    form.finish();
    return request.db().with([&](Connection& db) {
        require_comment_rights(db, request.user, id);
        const std::string now = iso_utc(now_seconds());
        const std::int64_t comment = db.insert(
            "INSERT INTO object_comments (object_id, user_id, text, created_at) VALUES (?, ?, ?, "
            "?)",
            {id, request.user.id, text, now});
        // Built from the values just stored, under the same keys as in the comments answer. The
        // attachment keys are null because a new comment has no file yet.
        return Answer(201, json{{"id", comment},
                                {"userId", request.user.id},
                                {"userName", request.user.name},
                                {"createdAt", now},
                                {"text", text},
                                {"attachmentUrl", nullptr},
                                {"attachmentFileName", nullptr}});
    });
}

Answer attach(Request& request) {
    const std::int64_t id = request.path_id(), comment = request.path_id(2);
    request.db().with([&](Connection& db) {
        require_comment_rights(db, request.user, id);
        auto author = db.row(
            "SELECT user_id AS userId FROM object_comments WHERE id = ? AND "
            "object_id = ?",
            {comment, id});
        if (!author) not_found("Комментарий не найден.");
        // A comment with no recorded user differs from every caller, so nobody can attach a file
        // to it.
        if ((*author)["userId"] != request.user.id) {
            refuse(403, "Недостаточно прав: прикрепить файл можно только к своему комментарию.");
        }
    });
    const auto file =
        uploaded(request, kMaxAttachmentBytes, "Файл больше 20 МБ: прикрепите файл поменьше.");
    const std::string name = display_name(file.filename);
    // The new file is in place before the row refers to it.
    const std::string path = request.files().save("attachments", name, file.content);
    json previous = request.db().with([&](Connection& db) {
        // The old path must be read before the UPDATE overwrites it; afterwards nothing would tell
        // which file to remove.
        auto before =
            db.row("SELECT attachment_path AS path FROM object_comments WHERE id = ?", {comment});
        db.run(
            "UPDATE object_comments SET attachment_path = ?, attachment_file_name = ? WHERE id = ?",
            {path, name, comment});
        return before ? (*before)["path"] : json(nullptr);
    });
    // A comment holds one file, so a new one replaces the old. The old file is removed only once
    // the row points to the new one; for a first attachment the path is null and is skipped.
    remove_files(request, {previous});
    return Answer(201, json{{"id", comment},
                            {"attachmentUrl", request.file_url(path)},
                            {"attachmentFileName", name}});
}

}  // namespace

// The first number in a path is the object and the second the photo or comment; handlers read them
// with path_id() and path_id(2), so the order of the groups matters.
void register_object_media(Router& router) {
    router.get(R"(/api/v1/objects/(\d+)/photos)", photos);
    router.post(R"(/api/v1/objects/(\d+)/photos)", upload_photo);
    router.patch(R"(/api/v1/objects/(\d+)/photos/(\d+)/cover)", make_cover);
    router.del(R"(/api/v1/objects/(\d+)/photos/(\d+))", delete_photo);
    router.get(R"(/api/v1/objects/(\d+)/comments)", comments);
    router.post(R"(/api/v1/objects/(\d+)/comments)", add_comment);
    router.post(R"(/api/v1/objects/(\d+)/comments/(\d+)/attachment)", attach);
}

}  // namespace tvrl::demo
