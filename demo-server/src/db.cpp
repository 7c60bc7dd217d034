/*
 * Runs SQL on one SQLite connection and turns the results into JSON or integers. Each query method
 * prepares a statement, binds its parameters, steps it and lets the owning pointer finalize it,
 * even when an exception is thrown. SQLite failures surface as DbError carrying the library's
 * message. Change counts and row ids are state of the connection, so they must be read before
 * another statement runs on it; the lock in Database keeps other threads out meanwhile. The time
 * helpers at the end are independent of the connection.
 */
#include "db.hpp"

#include <chrono>
#include <ctime>

#include "text.hpp"

namespace tvrl::demo {
namespace {

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// sqlite3_errmsg describes the connection's latest failure, so call this before any other SQLite
// call on the same handle.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw DbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Compiles only the first statement in the text, because the pointer to the remainder is not
// requested; several statements belong in exec_script.
Stmt prepare(sqlite3* db, std::string_view sql, const SqlParams& params) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        fail(db, "SQL");
    }
    Stmt stmt(raw);
    // SQLite numbers parameters from 1. A value too many is an error, but a placeholder left
    // without a value reads as NULL.
    int index = 1;
    for (const auto& p : params) {
        int rc = std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(raw, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(raw, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(raw, index, v);
                } else {
                    return sqlite3_bind_text(raw, index, v.data(), static_cast<int>(v.size()),
                                             SQLITE_TRANSIENT);
                }
            },
            p);
        if (rc != SQLITE_OK) fail(db, "параметр SQL");
        ++index;
    }
    return stmt;
}

// fold(text): the text as searches compare it (fold_text); NULL stays NULL.
void fold_function(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    // The text must be fetched before its byte count: this call may convert the value to UTF-8,
    // and the count then refers to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const std::string folded =
        fold_text(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0]))));
    // SQLITE_TRANSIENT makes SQLite copy the result, which is needed because the folded string
    // dies when this function returns.
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

bool step(sqlite3* db, sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db, "SQL");
}

json column_value(sqlite3_stmt* stmt, int i, bool as_bool) {
    // Read the type before any value, since fetching a value in another form may convert it and
    // leave the reported type undefined.
    int type = sqlite3_column_type(stmt, i);
    // Tested ahead of the boolean rule so that a NULL in a BOOLEAN column stays null instead of
    // becoming false.
    if (type == SQLITE_NULL) return nullptr;
    // Computed columns have no declared type and give a null pointer here, which is why callers
    // name computed booleans in `bools`.
    const char* decl = sqlite3_column_decltype(stmt, i);
    std::string_view declared = decl != nullptr ? decl : "";
    if (as_bool || declared == "BOOLEAN") return sqlite3_column_int64(stmt, i) != 0;
    switch (type) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt, i);
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            std::string value(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            // With exceptions turned off, malformed text yields the JSON library's discarded value
            // rather than a throw.
            if (declared == "JSON") return json::parse(value, nullptr, false);
            return value;
        }
    }
}

json row_object(sqlite3_stmt* stmt, std::initializer_list<std::string_view> bools) {
    json obj = json::object();
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        std::string_view name = sqlite3_column_name(stmt, i);
        bool as_bool = false;
        for (auto b : bools) as_bool = as_bool || b == name;
        // Keys are column names, so when a join returns two columns called "id" the later one
        // overwrites the earlier; aliases keep both.
        obj[std::string(name)] = column_value(stmt, i, as_bool);
    }
    return obj;
}

}  // namespace

SqlValue nullable(const std::optional<std::string>& v) {
    return v ? SqlValue(*v) : SqlValue(nullptr);
}
SqlValue nullable(const std::optional<std::int64_t>& v) {
    return v ? SqlValue(*v) : SqlValue(nullptr);
}
SqlValue nullable(const std::optional<double>& v) {
    return v ? SqlValue(*v) : SqlValue(nullptr);
}

Connection::Connection(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Ownership is taken before the result is checked, because SQLite usually returns a handle
    // even when opening fails; it supplies the error message and must still be closed.
    handle_.reset(raw);
    if (rc != SQLITE_OK) fail(raw, "база данных " + file.string());
    // foreign_keys and synchronous belong to the connection, not the file, so they have to be set
    // at each opening.
    exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    // Innocuous: the objects' triggers call it, which a library built with trusted_schema off
    // allows only for functions so marked.
    if (sqlite3_create_function(raw, "fold", 1,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                fold_function, nullptr, nullptr) != SQLITE_OK) {
        fail(raw, "функция fold");
    }
}

// Stops at the first failing statement; earlier ones keep their effect unless a transaction is
// rolled back. The message is SQLite's memory, hence the copy and free before throwing.
void Connection::exec_script(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : "ошибка SQL";
        sqlite3_free(message);
        throw DbError(text);
    }
}

std::int64_t Connection::run(std::string_view sql, const SqlParams& params) {
    auto stmt = prepare(handle_.get(), sql, params);
    while (step(handle_.get(), stmt.get())) {
    }
    // Counts the latest INSERT, UPDATE or DELETE, without rows changed by triggers. After another
    // kind of statement, such as CREATE TABLE, it still holds the previous count.
    return sqlite3_changes64(handle_.get());
}

// If the statement adds no row, as INSERT OR IGNORE may do, the id returned is that of an earlier
// insert on this connection.
std::int64_t Connection::insert(std::string_view sql, const SqlParams& params) {
    run(sql, params);
    return sqlite3_last_insert_rowid(handle_.get());
}

json Connection::rows(std::string_view sql, const SqlParams& params,
                      std::initializer_list<std::string_view> bools) {
    auto stmt = prepare(handle_.get(), sql, params);
    json out = json::array();
    while (step(handle_.get(), stmt.get())) out.push_back(row_object(stmt.get(), bools));
    return out;
}

// Only the first row is read, so a query that can match several needs an ORDER BY to make the
// choice definite.
std::optional<json> Connection::row(std::string_view sql, const SqlParams& params,
                                    std::initializer_list<std::string_view> bools) {
    auto stmt = prepare(handle_.get(), sql, params);
    if (!step(handle_.get(), stmt.get())) return std::nullopt;
    return row_object(stmt.get(), bools);
}

// No row and a NULL both give nullopt: over an empty table SUM yields nullopt, while COUNT yields
// 0.
std::optional<std::int64_t> Connection::integer(std::string_view sql, const SqlParams& params) {
    auto stmt = prepare(handle_.get(), sql, params);
    if (!step(handle_.get(), stmt.get())) return std::nullopt;
    if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt.get(), 0);
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string iso_utc(std::int64_t epoch_seconds) {
    std::time_t t = static_cast<std::time_t>(epoch_seconds);
    std::tm tm{};
    // gmtime_r fills the local tm, whereas gmtime would use storage shared between threads. For
    // example, 86400 becomes "1970-01-02T00:00:00Z".
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace tvrl::demo
