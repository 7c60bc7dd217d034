#include "auth.hpp"

#include "activity.hpp"
#include "crypto.hpp"

namespace tvrl::demo {
namespace {

constexpr std::int64_t kRefreshTtlSeconds = 30 * 24 * 3600;
constexpr const char* kNoAccess =
    "Нет доступа к приложению. Обратитесь к администратору агентства.";

struct Pair {
    std::string access;
    std::string refresh;
};

std::string string_field(const json& body, const char* key, const char* detail) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) refuse(400, detail);
    return it->get<std::string>();
}

json token_response(const Pair& pair, std::int64_t ttl) {
    return json{{"accessToken", pair.access}, {"refreshToken", pair.refresh}, {"expiresIn", ttl}};
}

void insert_session(Connection& db, std::int64_t user_id, const SqlValue& device, const Pair& pair,
                    std::int64_t ttl, std::int64_t now) {
    db.insert(
        "INSERT INTO sessions (user_id, access_hash, access_expires_at, refresh_hash, "
        "refresh_expires_at, device_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {user_id, sha256_hex(pair.access), now + ttl, sha256_hex(pair.refresh),
         now + kRefreshTtlSeconds, device, iso_utc(now)});
}

SqlValue device_value(const json& device) {
    return device.is_string() ? SqlValue(device.get<std::string>()) : SqlValue(nullptr);
}

// A hash to check unknown e-mails against, so that they cost as much time as a wrong password.
const std::string& decoy_hash() {
    static const std::string hash = hash_password(random_token());
    return hash;
}

Reply login(Request& request) {
    json body = request.body();
    std::string email = string_field(body, "email", "Укажите email и пароль.");
    std::string password = string_field(body, "password", "Укажите email и пароль.");
    auto device_field = body.find("deviceId");
    const std::string device = device_field != body.end() && device_field->is_string()
                                   ? device_field->get<std::string>().substr(0, 64)
                                   : std::string();

    auto user = request.db().with([&](Connection& db) {
        return db.row(
            "SELECT id, password_hash AS hash, status, desktop_access AS desktop, display_name "
            "AS name FROM users WHERE email = ?",
            {email});
    });
    // The slow hash runs outside the database lock.
    const bool match =
        verify_password(password, user ? (*user)["hash"].get<std::string>() : decoy_hash());
    if (!user || !match) refuse(401, "Неверный email или пароль.");
    if ((*user)["status"] == "Suspended" || !(*user)["desktop"].get<bool>()) refuse(403, kNoAccess);

    const std::int64_t user_id = (*user)["id"].get<std::int64_t>();
    const std::int64_t ttl = request.backend().access_ttl_seconds;
    Pair pair{random_token(), random_token()};
    request.db().with([&](Connection& db) {
        db.transaction([&] {
            const std::int64_t now = now_seconds();
            db.run("DELETE FROM sessions WHERE refresh_expires_at <= ?", {now});
            insert_session(db, user_id, device, pair, ttl, now);
            // The first sign-in of an invited member completes the invitation.
            db.run(
                "UPDATE users SET last_login_at = ?, status = CASE status WHEN 'Invited' THEN "
                "'Active' ELSE status END WHERE id = ?",
                {iso_utc(now), user_id});
            record_activity(db, user_id, "login");
        });
    });
    return token_response(pair, ttl);
}

Reply refresh(Request& request) {
    json body = request.body();
    std::string token = string_field(body, "refreshToken", "Укажите refreshToken.");
    const std::int64_t ttl = request.backend().access_ttl_seconds;
    const std::int64_t grace = request.backend().refresh_grace_seconds;
    const std::string presented = sha256_hex(token);
    Pair pair{random_token(), random_token()};
    const bool renewed = request.db().with([&](Connection& db) {
        return db.transaction([&] {
            const std::int64_t now = now_seconds();
            // Rotation: the presented token is replaced in the same statement that checks it.
            auto owner = db.row(
                "UPDATE sessions SET access_hash = ?, access_expires_at = ?, refresh_hash = ?, "
                "refresh_expires_at = ? WHERE refresh_hash = ? AND refresh_expires_at > ? AND "
                "user_id IN (SELECT id FROM users WHERE status <> 'Suspended' AND "
                "desktop_access = 1) RETURNING user_id AS userId, device_id AS device",
                {sha256_hex(pair.access), now + ttl, sha256_hex(pair.refresh),
                 now + kRefreshTtlSeconds, presented, now});
            // Recently rotated tokens live only as long as this process: nothing to migrate.
            db.exec_script(
                "CREATE TEMP TABLE IF NOT EXISTS rotated_refresh (refresh_hash TEXT PRIMARY KEY, "
                "user_id INTEGER NOT NULL, device_id TEXT, rotated_at INTEGER NOT NULL)");
            db.run("DELETE FROM rotated_refresh WHERE rotated_at <= ?", {now - grace});
            if (owner) {
                db.run("INSERT OR REPLACE INTO rotated_refresh VALUES (?, ?, ?, ?)",
                       {presented, (*owner)["userId"].get<std::int64_t>(),
                        device_value((*owner)["device"]), now});
                return true;
            }
            // A client renews from every request the server refused, so parallel requests
            // present the same token; the ones that come second, within the grace, get a
            // session of their own instead of ending the one the first renewal just made.
            auto recent = db.row(
                "SELECT r.user_id AS userId, r.device_id AS device FROM rotated_refresh r "
                "JOIN users u ON u.id = r.user_id WHERE r.refresh_hash = ? AND "
                "u.status <> 'Suspended' AND u.desktop_access = 1",
                {presented});
            if (!recent) return false;
            insert_session(db, (*recent)["userId"].get<std::int64_t>(),
                           device_value((*recent)["device"]), pair, ttl, now);
            return true;
        });
    });
    if (!renewed) refuse(401, "Сессия истекла. Войдите снова.");
    return token_response(pair, ttl);
}

}  // namespace

Caller authenticate(Request& request) {
    constexpr std::string_view scheme = "Bearer ";
    const std::string header = request.http.get_header_value("Authorization");
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) {
        refuse(401, "Требуется вход в систему.");
    }
    const std::string hash = sha256_hex(std::string_view(header).substr(scheme.size()));
    return request.db().with([&](Connection& db) {
        auto row = db.row(
            "SELECT u.id, u.office_id AS officeId, u.display_name AS name, r.code AS roleCode, "
            "u.role_id AS roleId FROM sessions s JOIN users u ON u.id = s.user_id "
            "JOIN roles r ON r.id = u.role_id WHERE s.access_hash = ? AND s.access_expires_at > ? "
            "AND u.status <> 'Suspended' AND u.desktop_access = 1",
            {hash, now_seconds()});
        if (!row) refuse(401, "Токен доступа недействителен или истёк.");
        Caller caller;
        caller.id = (*row)["id"].get<std::int64_t>();
        if ((*row)["officeId"].is_number())
            caller.office_id = (*row)["officeId"].get<std::int64_t>();
        caller.name = (*row)["name"].get<std::string>();
        caller.role_code = (*row)["roleCode"].get<std::string>();
        for (const auto& p : db.rows("SELECT perm_key AS k, level AS l FROM role_permissions "
                                     "WHERE role_id = ?",
                                     {(*row)["roleId"].get<std::int64_t>()})) {
            caller.permissions.emplace(p["k"].get<std::string>(), p["l"].get<int>());
        }
        return caller;
    });
}

void register_auth(Router& router) {
    router.public_post("/api/v1/auth/login", login);
    router.public_post("/api/v1/auth/refresh", refresh);
}

}  // namespace tvrl::demo
