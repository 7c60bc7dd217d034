#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvrl::demo {

using json = nlohmann::json;

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The only way values reach SQL: every statement binds its parameters, none is spliced into text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

SqlValue nullable(const std::optional<std::string>& v);
SqlValue nullable(const std::optional<std::int64_t>& v);
SqlValue nullable(const std::optional<double>& v);

// One open SQLite connection. Not thread-safe by itself: Database hands it out under a lock.
//
// Rows come back as JSON objects keyed by the column names (use SQL aliases for the wire
// names). Columns declared BOOLEAN become true/false and columns declared JSON are parsed;
// computed columns can be named in `bools` to get the same treatment.
class Connection {
  public:
    explicit Connection(const std::filesystem::path& file);

    void exec_script(const char* sql);
    std::int64_t run(std::string_view sql, const SqlParams& params = {});     // changed rows
    std::int64_t insert(std::string_view sql, const SqlParams& params = {});  // new rowid
    json rows(std::string_view sql, const SqlParams& params = {},
              std::initializer_list<std::string_view> bools = {});
    std::optional<json> row(std::string_view sql, const SqlParams& params = {},
                            std::initializer_list<std::string_view> bools = {});
    std::optional<std::int64_t> integer(std::string_view sql, const SqlParams& params = {});

    // Runs fn inside BEGIN/COMMIT; an exception rolls the transaction back and propagates.
    template <typename F>
    auto transaction(F&& fn) {
        exec_script("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                exec_script("COMMIT");
            } else {
                auto result = fn();
                exec_script("COMMIT");
                return result;
            }
        } catch (...) {
            sqlite3_exec(handle_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

  private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> handle_;
};

// The server's store: one connection shared by the HTTP worker threads, one at a time.
class Database {
  public:
    explicit Database(const std::filesystem::path& file) : conn_(file) {}

    template <typename F>
    auto with(F&& fn) {
        std::lock_guard lock(mutex_);
        return fn(conn_);
    }

  private:
    std::mutex mutex_;
    Connection conn_;
};

// Seconds since the epoch and ISO 8601 UTC text ("2024-03-05T09:30:00Z"), the form every date
// is stored and sent in; text in this form sorts chronologically.
std::int64_t now_seconds();
std::string iso_utc(std::int64_t epoch_seconds);

}  // namespace tvrl::demo
