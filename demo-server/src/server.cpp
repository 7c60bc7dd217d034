#include "server.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "auth.hpp"
#include "endpoints/endpoints.hpp"
#include "endpoints/objects.hpp"
#include "schema.hpp"
#include "seed.hpp"

namespace tvrl::demo {
namespace {

constexpr const char* kDatabaseName = "tvrl-demo.sqlite3";

// Removes only what this server itself keeps in the folder, and the files folder only when the
// folder holds our database, so a mistyped --data-dir cannot wipe someone else's files.
void reset_data(const std::filesystem::path& dir) {
    const auto db = dir / kDatabaseName;
    if (std::filesystem::exists(db)) std::filesystem::remove_all(dir / "files");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(dir / (std::string(kDatabaseName) + suffix));
    }
}

// Whether the file served for `path` (under /files, decoded) lies in the attachments folder,
// judged by the path as the file system resolves it, so that "/files//attachments/…",
// "/files/./attachments/…" or "/files/photos/../attachments/…" are attachments as well.
bool is_attachment(const std::filesystem::path& attachments, std::string_view path) {
    constexpr std::string_view kMount = "/files";
    if (!path.starts_with(kMount)) return false;
    const auto file = (attachments.parent_path() /
                       std::filesystem::path(path.substr(kMount.size())).relative_path())
                          .lexically_normal();
    const auto [end, _] =
        std::mismatch(attachments.begin(), attachments.end(), file.begin(), file.end());
    return end == attachments.end();
}

}  // namespace

DemoServer::DemoServer(const Options& options)
    : options_(options),
      data_dir_(std::filesystem::absolute(options.data_dir)),
      http_(HeadLimits{.deadline = std::chrono::seconds(options.head_timeout_seconds)},
            BodyLimits{.deadline = std::chrono::seconds(options.body_timeout_seconds)},
            [this](std::string_view authorization) { return has_session(*db_, authorization); }) {
    std::filesystem::create_directories(data_dir_);
    if (options_.reset) reset_data(data_dir_);
    db_ = std::make_unique<Database>(data_dir_ / kDatabaseName);
    files_ = std::make_unique<FileStore>(data_dir_ / "files");
    db_->with([&](Connection& db) {
        if (db.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'meta'").value_or(0) > 0) {
            auto existing = db.row("SELECT value FROM meta WHERE key = 'seed'");
            if (options_.seed && existing &&
                (*existing)["value"] != std::to_string(*options_.seed)) {
                std::fprintf(stderr,
                             "tvrl-demo-server: данные уже созданы с зерном %s; чтобы применить "
                             "--seed, добавьте --reset\n",
                             (*existing)["value"].get<std::string>().c_str());
            }
            if (options_.hostile &&
                db.integer("SELECT COUNT(*) FROM meta WHERE key = 'hostile' AND value = '1'")
                        .value_or(0) == 0) {
                std::fprintf(stderr,
                             "tvrl-demo-server: данные уже созданы без --hostile; чтобы "
                             "применить его, добавьте --reset\n");
            }
            return;
        }
        // Schema and sample in one transaction: an interrupted first start leaves an empty
        // database that the next start fills again.
        db.transaction([&] {
            create_schema(db);
            seed_agency(db, *files_, {options_.seed.value_or(1), options_.scale, options_.hostile},
                        now_seconds());
        });
    });
    db_->with([](Connection& db) {
        prepare_sessions(db);
        // After the sample, as in a folder of an earlier version: its search text is folded in
        // one pass and the index built whole, packed (grown row by row it was half empty and a
        // search read twice the pages).
        db.transaction([&] { prepare_object_search(db); });
    });

    backend_ = std::make_unique<Backend>(
        Backend{*db_, *files_, options_.access_ttl_seconds, options_.refresh_grace_seconds});
    httplib::Server& routes = http_.routes();
    install_error_handlers(routes);
    if (options_.log) install_request_log(routes);
    if (!routes.set_mount_point("/files", files_->root().string())) {
        throw std::runtime_error("не удалось открыть папку файлов " + files_->root().string());
    }
    // Attachments are whatever file a member chose: they are offered for saving, never shown as a
    // page of this server's origin, and no served file is sniffed into another type.
    routes.set_file_request_handler(
        [attachments = (files_->root() / "attachments").lexically_normal()](
            const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Content-Type-Options", "nosniff");
            if (is_attachment(attachments, req.path)) {
                res.set_header("Content-Disposition", "attachment");
            }
        });
    Router router(routes, *backend_);
    register_auth(router);
    register_team(router);
    register_offices(router);
    register_roles(router);
    register_dashboard(router);
    register_leads(router);
    register_deals(router);
    register_feeds(router);
    register_analytics(router);
    register_objects(router);
    register_object_media(router);
    register_object_pdf(router);
    register_geo(router);
    register_clients(router);
    register_tasks(router);
    register_calls(router);
    register_settings(router);
    register_profile(router);
    register_billing(router);
    register_payment_page(routes, *backend_);
    register_feed_files(routes, *backend_);
    router.fallback();
}

int DemoServer::bind() {
    const auto port = http_.bind(options_.host, options_.port);
    if (!port) {
        throw std::runtime_error("не удалось занять порт " + std::to_string(options_.port) +
                                 " на " + options_.host);
    }
    return *port;
}

void DemoServer::run() {
    http_.run();
}

void DemoServer::stop() {
    http_.stop();
}

}  // namespace tvrl::demo
