#include "auth.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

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

// A session of its own family, or one more in `family` (the id of the session it grew from).
std::int64_t insert_session(Connection& db, std::int64_t user_id, const SqlValue& device,
                            const Pair& pair, std::int64_t ttl, std::int64_t now,
                            std::optional<std::int64_t> family = std::nullopt) {
    return db.insert(
        "INSERT INTO sessions (user_id, access_hash, access_expires_at, refresh_hash, "
        "refresh_expires_at, device_id, created_at, family_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {user_id, sha256_hex(pair.access), now + ttl, sha256_hex(pair.refresh),
         now + kRefreshTtlSeconds, device, iso_utc(now),
         family ? SqlValue(*family) : SqlValue(nullptr)});
}

// The key the repeated renewals' pairs are derived with; a restart forgets it, and with it the
// pairs of renewals repeated across the restart.
const std::string& renewal_key() {
    static const std::string key = random_token();
    return key;
}

SqlValue device_value(const json& device) {
    return device.is_string() ? SqlValue(device.get<std::string>()) : SqlValue(nullptr);
}

// A hash to check unknown e-mails against, so that they cost as much time as a wrong password.
const std::string& decoy_hash() {
    static const std::string hash = hash_password(random_token());
    return hash;
}

// Password hashes are slow by design, so a flood of logins could take every core and worker:
// a few run at once, a few more wait their turn, the rest are refused at once.
class HashGate {
  public:
    class Pass {
      public:
        explicit Pass(HashGate& gate) : gate_(&gate) {}
        Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        Pass& operator=(Pass&&) = delete;
        ~Pass() {
            if (gate_ != nullptr) gate_->leave();
        }

      private:
        HashGate* gate_;
    };

    std::optional<Pass> enter() {
        std::unique_lock lock(mutex_);
        if (running_ + waiting_ >= kRunning + kWaiting) return std::nullopt;
        ++waiting_;
        turn_.wait(lock, [&] { return running_ < kRunning; });
        --waiting_;
        ++running_;
        return std::optional<Pass>(std::in_place, *this);
    }

  private:
    static constexpr int kRunning = 2;
    static constexpr int kWaiting = 6;

    void leave() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        turn_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable turn_;
    int running_ = 0;
    int waiting_ = 0;
};

bool verify_in_turn(std::string_view password, std::string_view stored) {
    static HashGate gate;
    auto pass = gate.enter();
    if (!pass)
        refuse(429, "Слишком много попыток входа одновременно. Повторите через несколько секунд.");
    return verify_password(password, stored);
}

Answer login(Request& request) {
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
        verify_in_turn(password, user ? (*user)["hash"].get<std::string>() : decoy_hash());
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

// Renewal. Each renewal rotates the session's refresh token; the token it replaced is kept
// with its session's family. A client renews from every request refused at the same moment, all
// with one token, so that token still renews during the grace after its rotation: the first
// repeat opens one extra session in the family and every later repeat gets the same pair again
// (derived from the token, nothing kept in the clear). A rotated token presented after the grace
// was copied: the whole family is signed out.
enum class Renewal { Renewed, Refused, Revoked };

Renewal renew(Connection& db, const std::string& token, const Pair& pair, std::int64_t ttl,
              std::int64_t grace, Pair& answer) {
    const std::int64_t now = now_seconds();
    const std::string presented = sha256_hex(token);
    db.run("DELETE FROM rotated_refresh WHERE expires_at <= ?", {now});
    auto owner = db.row(
        "UPDATE sessions SET access_hash = ?, access_expires_at = ?, refresh_hash = ?, "
        "refresh_expires_at = ? WHERE refresh_hash = ? AND refresh_expires_at > ? AND "
        "user_id IN (SELECT id FROM users WHERE status <> 'Suspended' AND desktop_access = 1) "
        "RETURNING COALESCE(family_id, id) AS family",
        {sha256_hex(pair.access), now + ttl, sha256_hex(pair.refresh), now + kRefreshTtlSeconds,
         presented, now});
    if (owner) {
        db.run(
            "INSERT OR REPLACE INTO rotated_refresh (refresh_hash, family_id, rotated_at, "
            "expires_at) VALUES (?, ?, ?, ?)",
            {presented, (*owner)["family"].get<std::int64_t>(), now, now + kRefreshTtlSeconds});
        answer = pair;
        return Renewal::Renewed;
    }
    auto rotated = db.row(
        "SELECT family_id AS family, rotated_at AS rotatedAt, sibling_id AS sibling FROM "
        "rotated_refresh WHERE refresh_hash = ?",
        {presented});
    if (!rotated) return Renewal::Refused;
    const std::int64_t family = (*rotated)["family"].get<std::int64_t>();
    if (now - (*rotated)["rotatedAt"].get<std::int64_t>() >= grace) {
        db.run("DELETE FROM sessions WHERE id = ? OR family_id = ?", {family, family});
        return Renewal::Revoked;
    }
    const Pair repeat{keyed_token(renewal_key(), "access\n" + token),
                      keyed_token(renewal_key(), "refresh\n" + token)};
    if ((*rotated)["sibling"].is_number()) {
        // Only while the extra session still holds the pair: once renewed itself, it has moved on.
        const bool holds =
            db.integer("SELECT COUNT(*) FROM sessions WHERE id = ? AND refresh_hash = ?",
                       {(*rotated)["sibling"].get<std::int64_t>(), sha256_hex(repeat.refresh)})
                .value_or(0) > 0;
        if (!holds) return Renewal::Refused;
        answer = repeat;
        return Renewal::Renewed;
    }
    auto root = db.row(
        "SELECT s.user_id AS userId, s.device_id AS device FROM sessions s JOIN users u ON u.id = "
        "s.user_id WHERE s.id = ? AND u.status <> 'Suspended' AND u.desktop_access = 1",
        {family});
    if (!root) return Renewal::Refused;
    const std::int64_t sibling =
        insert_session(db, (*root)["userId"].get<std::int64_t>(), device_value((*root)["device"]),
                       repeat, ttl, now, family);
    db.run("UPDATE rotated_refresh SET sibling_id = ? WHERE refresh_hash = ?",
           {sibling, presented});
    answer = repeat;
    return Renewal::Renewed;
}

Answer refresh(Request& request) {
    json body = request.body();
    std::string token = string_field(body, "refreshToken", "Укажите refreshToken.");
    const std::int64_t ttl = request.backend().access_ttl_seconds;
    const std::int64_t grace = request.backend().refresh_grace_seconds;
    const Pair fresh{random_token(), random_token()};
    Pair answer;
    const Renewal outcome = request.db().with([&](Connection& db) {
        return db.transaction([&] { return renew(db, token, fresh, ttl, grace, answer); });
    });
    if (outcome != Renewal::Renewed) refuse(401, "Сессия истекла. Войдите снова.");
    return token_response(answer, ttl);
}

}  // namespace

namespace {

// The condition an access token's session must meet: alive, of a user who may still use the
// application. Joins `sessions s` and `users u`.
constexpr const char* kLiveSession =
    "s.access_hash = ? AND s.access_expires_at > ? AND u.status <> 'Suspended' AND "
    "u.desktop_access = 1";

// The stored form of the bearer token in an Authorization header.
std::optional<std::string> bearer_hash(std::string_view header) {
    constexpr std::string_view scheme = "Bearer ";
    if (header.size() <= scheme.size() || !header.starts_with(scheme)) return std::nullopt;
    return sha256_hex(header.substr(scheme.size()));
}

}  // namespace

bool has_session(Database& database, std::string_view authorization) {
    const auto hash = bearer_hash(authorization);
    if (!hash) return false;
    return database.with([&](Connection& db) {
        return db.integer(std::string("SELECT COUNT(*) FROM sessions s JOIN users u ON u.id = "
                                      "s.user_id WHERE ") +
                              kLiveSession,
                          {*hash, now_seconds()})
                   .value_or(0) > 0;
    });
}

Caller authenticate(Request& request) {
    const auto hash = bearer_hash(request.http.get_header_value("Authorization"));
    if (!hash) refuse(401, "Требуется вход в систему.");
    return request.db().with([&](Connection& db) {
        auto row = db.row(
            std::string("SELECT u.id, u.office_id AS officeId, u.display_name AS name, r.code AS "
                        "roleCode, u.role_id AS roleId FROM sessions s JOIN users u ON u.id = "
                        "s.user_id JOIN roles r ON r.id = u.role_id WHERE ") +
                kLiveSession,
            {*hash, now_seconds()});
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

void prepare_sessions(Connection& db) {
    // Folders made before sessions had families get the column; a session without one is the
    // first of its own family.
    if (db.integer("SELECT COUNT(*) FROM pragma_table_info('sessions') WHERE name = 'family_id'")
            .value_or(0) == 0) {
        db.exec_script("ALTER TABLE sessions ADD COLUMN family_id INTEGER");
    }
    db.exec_script(
        "CREATE INDEX IF NOT EXISTS sessions_family ON sessions(family_id);"
        "CREATE TABLE IF NOT EXISTS rotated_refresh (refresh_hash TEXT PRIMARY KEY, "
        "family_id INTEGER NOT NULL, rotated_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, "
        "sibling_id INTEGER)");
}

void register_auth(Router& router) {
    router.public_post("/api/v1/auth/login", login);
    router.public_post("/api/v1/auth/refresh", refresh);
}

}  // namespace tvrl::demo
