/*
 * Publishes each platform's listings as an XML feed at an address holding the agency's token, and
 * gives signed-in users the feed addresses with counts, a check of the listings and a way to renew
 * the token. The API handlers test the caller's right first and then work on the database;
 * serve_feed has no caller and compares the token with the agency row instead. validate and
 * serve_feed load listings through the same call, so the problems reported concern the listings
 * the feed is built from. The token column is the shared state: rotate overwrites it, and
 * addresses handed out earlier by overview stop working.
 */
#include "access.hpp"
#include "activity.hpp"
#include "crypto.hpp"
#include "endpoints.hpp"
#include "feed.hpp"

namespace tvrl::demo {
namespace {

// The parts are joined without escaping, so the result must keep to the pattern in
// register_feed_files: a token or code with other characters would give an address that no route
// matches.
std::string feed_url(const std::string& origin, const std::string& token,
                     const std::string& platform) {
    return origin + "/feeds/" + token + "/" + platform + ".xml";
}

Answer overview(Request& call) {
    require(call.user, "feeds.view");
    const std::string origin = call.origin();
    return call.db().with([&](Connection& db) {
        const auto agency = db.row("SELECT feed_token FROM agency WHERE id = 1");
        const std::string token = agency ? (*agency)["feed_token"].get<std::string>() : "";
        json platforms = json::array();
        for (const auto& p : db.rows("SELECT code, label FROM platforms ORDER BY sort_order")) {
            const std::string code = p["code"].get<std::string>();
            // kInFeed is spliced in right after the SELECT list and extended with AND, so it has
            // to bring its own FROM and an open WHERE, with the platform rows under the alias p.
            platforms.push_back(
                {{"code", code},
                 {"label", p["label"]},
                 {"inFeedCount",
                  db.integer(std::string("SELECT COUNT(*)") + kInFeed + " AND p.platform_code = ?",
                             {code})
                      .value_or(0)},
                 {"feedUrl", feed_url(origin, token, code)}});
        }
        // DISTINCT counts an object once however many feeds carry it: one object on three
        // platforms adds 3 to the platform counts together but 1 here, so the total can be below
        // their sum.
        const auto active = db.integer(std::string("SELECT COUNT(DISTINCT o.id)") + kInFeed);
        return json{
            {"totalActive", active.value_or(0)}, {"platforms", platforms}, {"token", token}};
    });
}

Answer validate(Request& call) {
    require(call.user, "feeds.view");
    const auto platform = call.filter("platform");
    if (!platform) refuse(422, "Укажите площадку для проверки.");
    const std::string origin = call.origin();
    return call.db().with([&](Connection& db) {
        if (!db.integer("SELECT 1 FROM platforms WHERE code = ?", {*platform})) {
            not_found("Площадка не найдена.");
        }
        std::int64_t valid = 0, faulty = 0;
        json errors = json::array();
        for (const auto& listing : load_listings(db, *platform, origin)) {
            const auto problems = check_listing(*platform, listing);
            // Counts listings, not problems: a listing with three problems adds 1 to errorCount
            // and three entries to errors.
            ++(problems.empty() ? valid : faulty);
            for (const auto& p : problems) {
                errors.push_back({{"objectId", listing.id},
                                  {"objectTitle", listing.title},
                                  {"field", p.field},
                                  {"message", p.message}});
            }
        }
        return json{{"platform", *platform},
                    {"validCount", valid},
                    {"errorCount", faulty},
                    {"errors", errors}};
    });
}

Answer rotate(Request& call) {
    require(call.user, "feeds.regenerate_feed");
    call.db().with([&](Connection& db) {
        // The new token and its activity entry are committed together. The entry names only what
        // was changed and does not contain the token.
        db.transaction([&] {
            db.run("UPDATE agency SET feed_token = ? WHERE id = 1", {random_token()});
            record_activity(db, call.user, "update", "feed", "Токен фидов");
        });
    });
    return Answer::no_content();
}

// The platforms fetch their feed without any sign-in: the token in the address is the credential,
// so a wrong or renewed one gets the same plain 404 as an unknown platform.
void serve_feed(Backend& backend, const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.matches[1];
    const std::string platform = req.matches[2];
    const std::string origin = Request(req, backend).origin();
    const auto document = backend.db.with([&](Connection& db) -> std::optional<std::string> {
        if (!db.integer("SELECT 1 FROM agency WHERE id = 1 AND feed_token = ?", {token}) ||
            !db.integer("SELECT 1 FROM platforms WHERE code = ?", {platform})) {
            return std::nullopt;
        }
        std::string xml = feed_document(platform, load_listings(db, platform, origin),
                                        load_agency(db), iso_utc(now_seconds()));
        // An empty document is turned into "no feed", so it ends in the same 404 rather than in an
        // empty XML answer.
        return xml.empty() ? std::nullopt : std::optional(std::move(xml));
    });
    if (!document) {
        res.status = 404;
        res.set_content("Фид не найден: ссылка неверна или токен обновлён.",
                        "text/plain; charset=utf-8");
        return;
    }
    // Forbids caches to keep the document; a stored copy could still be handed out under the old
    // address after rotate.
    res.set_header("Cache-Control", "no-store");
    res.set_content(*document, "application/xml; charset=utf-8");
}

}  // namespace

void register_feeds(Router& router) {
    router.get("/api/v1/feeds", overview);
    router.post("/api/v1/feeds/validate", validate);
    router.post("/api/v1/feeds/rotate", rotate);
}

void register_feed_files(httplib::Server& server, Backend& backend) {
    // The first group is the token and the second the platform, the order in which serve_feed
    // reads them. The handler holds backend by reference, so backend must outlive the server.
    server.Get(R"(/feeds/([A-Za-z0-9_-]{16,128})/([a-z]{1,32})\.xml)",
               [&backend](const httplib::Request& req, httplib::Response& res) {
                   serve_feed(backend, req, res);
               });
}

}  // namespace tvrl::demo
