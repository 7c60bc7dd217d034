/*
 * Serves the plan list, the current subscription and the checkout to signed-in members, and the
 * HTML page where a checkout is paid or cancelled. A checkout stores a Pending payment under the
 * hash of a random token and hands out the token itself only inside the page address. The page
 * looks the payment up again by that hash on every request, since the token is all it has to go
 * by. Paying moves the single subscription row, id 1, and the payment out of Pending in one
 * transaction, and both checkout and payment cancel the other payments still pending.
 */
#include "access.hpp"
#include "activity.hpp"
#include "crypto.hpp"
#include "endpoints.hpp"
#include "form.hpp"
#include "xml.hpp"

namespace tvrl::demo {
namespace {

// A paid month is a fixed number of days, whatever the calendar says: 3 months add 90 days.
constexpr std::int64_t kDaysPerMonth = 30;
// A payment page left open is paid within the hour or not at all: a link paid much later would
// switch the plan back to what was chosen then.
constexpr std::int64_t kPaymentLifetimeSeconds = 3600;

Answer plans(Request& call) {
    require(call.user, "billing.view");
    return call.db().with([](Connection& db) {
        return db.rows(
            "SELECT code, name, price_monthly_rub AS priceMonthlyRub, sort_order AS sortOrder "
            "FROM plans ORDER BY sort_order, code");
    });
}

Answer subscription(Request& call) {
    require(call.user, "billing.view");
    return call.db().with([](Connection& db) {
        auto row = db.row(
            "SELECT p.name AS planName, s.plan_code AS planCode, s.status, "
            "p.price_monthly_rub AS priceMonthlyRub, s.current_period_end AS currentPeriodEnd, "
            "s.trial_ends_at AS trialEndsAt FROM subscription s "
            "JOIN plans p ON p.code = s.plan_code WHERE s.id = 1");
        if (!row) not_found("Подписка не найдена.");
        return *row;
    });
}

// A change of plan is paid on the payment page; the answer names that page, or says that the
// agency has the plan already.
Answer checkout(Request& call) {
    require(call.user, "billing.change_plan");
    json body = call.body();
    Form form(body);
    const std::string plan_code = form.required_text("planCode", "Тариф", 40);
    const auto months = form.number("months", "Срок, мес.", 1, 12);
    const auto return_url = form.text("returnUrl", "Адрес возврата", 2000);
    // The cast drops the fraction, so 2.5 becomes 2, differs from the input and is reported, while
    // 3 passes. A missing value skips the check and is stored as 1 month below.
    if (months && *months != static_cast<std::int64_t>(*months)) {
        form.error("months", "Срок, мес.", "целое число месяцев");
    }
    return call.db().with([&](Connection& db) -> Answer {
        auto plan = db.row("SELECT name FROM plans WHERE code = ?", {plan_code});
        // An empty code is left to required_text, so the field does not get a second message about
        // an unknown plan. The plan is dereferenced after finish(), which therefore must not
        // return once an error has been recorded.
        if (!plan_code.empty() && !plan) form.error("planCode", "Тариф", "такого тарифа нет");
        form.finish();
        const std::string name = (*plan)["name"].get<std::string>();
        // Only an Active or Trialing subscription to the same plan stops here, without creating a
        // payment. With any other status the same plan can be bought again.
        if (db.integer("SELECT 1 FROM subscription WHERE id = 1 AND plan_code = ? AND status IN "
                       "('Active', 'Trialing')",
                       {plan_code})) {
            return json{{"message", "Тариф «" + name + "» уже подключён."}};
        }
        const std::string token = random_token();
        // The cancelling has to come before the insert: it matches every Pending row and would
        // otherwise take the new payment with it. The transaction keeps the old pages payable if
        // the insert or the activity record fails.
        db.transaction([&] {
            // The newest checkout is the one the owner means: earlier pages no longer pay.
            db.run("UPDATE payments SET status = 'Canceled' WHERE status = 'Pending'");
            db.insert(
                "INSERT INTO payments (token_hash, plan_code, months, return_url, created_by_id, "
                "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                {sha256_hex(token), plan_code, static_cast<std::int64_t>(months.value_or(1)),
                 nullable(return_url), call.user.id, iso_utc(now_seconds())});
            record_activity(db, call.user, "create", "payment", name);
        });
        return json{{"confirmationUrl", call.origin() + "/pay/" + token}};
    });
}

// --- the payment page: plain HTML, outside /api/v1/, reached by its token alone ---

std::string page(std::string_view title, std::string_view body) {
    // The title is escaped here in both places, but the body goes in as it is, because it carries
    // markup. Callers must escape any stored text they put into the body.
    return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" +
           xml_escape(title) +
           "</title><style>body{font:16px system-ui,sans-serif;max-width:520px;margin:60px "
           "auto;color:#1c2333}button{font:inherit;padding:10px 18px;margin-right:8px;border-"
           "radius:8px;border:1px solid #ccd;cursor:pointer}.pay{background:#2f6bff;color:#fff;"
           "border-color:#2f6bff}</style></head><body><h1>" +
           xml_escape(title) + "</h1>" + std::string(body) + "</body></html>";
}

void send_page(httplib::Response& res, int status, std::string_view title, std::string_view body) {
    res.status = status;
    // Nothing may load except the inline style block, which the browser would ignore without the
    // style-src entry. The form-action entry is needed separately because default-src does not
    // cover where forms are sent.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content(page(title, body), "text/html; charset=utf-8");
}

// A payment joined with its plan as both stand at the moment of reading. The price is the plan's
// current monthly price, not one fixed at checkout, and expired is not updated after loading.
struct Payment {
    std::int64_t id;
    std::string plan_code;
    std::string plan_name;
    std::int64_t months;
    double price;
    std::string status;
    std::optional<std::string> return_url;
    bool expired;
    // Still to be paid or cancelled on its page.
    bool open() const { return status == "Pending" && !expired; }
};

// Looks a payment up by the hash of its token, whatever its status, so callers must check open()
// themselves. Age is compared as ISO text against now minus the lifetime: a payment created 3601
// seconds ago is expired, one created exactly 3600 seconds ago is not.
std::optional<Payment> find_payment(Connection& db, const std::string& token) {
    auto row = db.row(
        "SELECT y.id, y.plan_code, p.name, y.months, p.price_monthly_rub, y.status, y.return_url, "
        "y.created_at < ? AS expired FROM payments y JOIN plans p ON p.code = y.plan_code "
        "WHERE y.token_hash = ?",
        {iso_utc(now_seconds() - kPaymentLifetimeSeconds), sha256_hex(token)}, {"expired"});
    if (!row) return std::nullopt;
    const json& r = *row;
    return Payment{r["id"].get<std::int64_t>(),
                   r["plan_code"].get<std::string>(),
                   r["name"].get<std::string>(),
                   r["months"].get<std::int64_t>(),
                   r["price_monthly_rub"].get<double>(),
                   r["status"].get<std::string>(),
                   r["return_url"].is_string() ? std::optional(r["return_url"].get<std::string>())
                                               : std::nullopt,
                   r["expired"].get<bool>()};
}

std::string return_link(const std::optional<std::string>& url) {
    if (!url || !(url->starts_with("https://") || url->starts_with("http://"))) return "";
    return "<p><a href=\"" + xml_escape(*url) + "\">Вернуться в CRM</a></p>";
}

const char* kGone = "Платёж не найден или уже завершён.";

// The page of a payment that cannot be paid (any more).
void send_gone(httplib::Response& res, const std::optional<Payment>& payment) {
    // Callers come here only with a payment that is missing or not open, so Pending at this point
    // means expired. An unknown token and a payment already settled share the 404 answer below.
    if (payment && payment->status == "Pending") {
        return send_page(res, 410, "Оплата",
                         "<p>Ссылка на оплату устарела. Оформите оплату в программе TVRL "
                         "заново.</p>");
    }
    send_page(res, 404, "Оплата", std::string("<p>") + kGone + "</p>");
}

// Only reads, so opening or reloading the page changes nothing. The form has no action attribute
// and therefore posts to the same address, where settle_payment takes over.
void show_payment(Backend& backend, const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.matches[1];
    auto payment = backend.db.with([&](Connection& db) { return find_payment(db, token); });
    if (!payment || !payment->open()) return send_gone(res, payment);
    // The cast cuts off kopecks instead of rounding: 99.5 a month for 3 months is 298.5 and shows
    // as 298.
    const auto amount =
        static_cast<std::int64_t>(payment->price * static_cast<double>(payment->months));
    send_page(res, 200, "Оплата тарифа «" + payment->plan_name + "»",
              "<p>К оплате: " + std::to_string(amount) + " ₽ за " +
                  std::to_string(payment->months) +
                  " мес.</p><p>Это демонстрационная страница: деньги не списываются.</p>"
                  "<form method=\"post\"><button class=\"pay\" name=\"action\" value=\"pay\">"
                  "Оплатить</button><button name=\"action\" value=\"cancel\">Отмена</button>"
                  "</form>");
}

void settle_payment(Backend& backend, const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.matches[1];
    const std::string action = req.get_param_value("action");
    if (action != "pay" && action != "cancel") {
        return send_page(res, 400, "Оплата", "<p>Выберите «Оплатить» или «Отмена».</p>");
    }
    // Keeps the payment as it was read, even when the transaction settles nothing, so that
    // send_gone can tell an expired payment from a finished or unknown one.
    std::optional<Payment> found;
    std::optional<Payment> settled = backend.db.with([&](Connection& db) {
        // The lookup and the updates share one transaction, so a second click on the pay button
        // finds the status already Paid and gets the 404 page instead of adding the period twice.
        return db.transaction([&]() -> std::optional<Payment> {
            auto payment = find_payment(db, token);
            found = payment;
            if (!payment || !payment->open()) return std::nullopt;
            if (action == "pay") {
                // The paid period starts now, or at the end of the one already paid.
                const std::int64_t now = now_seconds();
                // The later of today and the current end is the starting point. With 10 days left
                // and 2 months bought, the new end is 70 days from today; with a period that has
                // already ended, it is 60. Days left on the previous plan thus carry over to the
                // new one.
                db.run(
                    "UPDATE subscription SET plan_code = ?, status = 'Active', trial_ends_at = "
                    "NULL, current_period_end = date(max(?, current_period_end), ?) WHERE id = 1",
                    {payment->plan_code, iso_utc(now).substr(0, 10),
                     "+" + std::to_string(payment->months * kDaysPerMonth) + " days"});
            }
            payment->status = action == "pay" ? "Paid" : "Canceled";
            db.run("UPDATE payments SET status = ? WHERE id = ?", {payment->status, payment->id});
            // Once a plan is paid, no other page open from before may switch it.
            if (action == "pay") {
                // This payment is already Paid by now, so the sweep does not touch it.
                db.run("UPDATE payments SET status = 'Canceled' WHERE status = 'Pending'");
            }
            return payment;
        });
    });
    if (!settled) return send_gone(res, found);
    if (settled->status == "Paid") {
        return send_page(res, 200, "Оплата прошла",
                         "<p>Подключён тариф «" + xml_escape(settled->plan_name) +
                             "». Обновите экран «Тариф» в программе TVRL.</p>" +
                             return_link(settled->return_url));
    }
    send_page(res, 200, "Оплата отменена",
              "<p>Тариф не изменён.</p>" + return_link(settled->return_url));
}

}  // namespace

void register_billing(Router& router) {
    router.get("/api/v1/billing/plans", plans);
    router.get("/api/v1/billing/subscription", subscription);
    router.post("/api/v1/billing/checkout", checkout);
}

// These routes go straight onto the server rather than the Router, so their handlers get no Caller
// and check no permissions. The handlers hold the backend by reference, so it must outlive the
// server.
void register_payment_page(httplib::Server& server, Backend& backend) {
    // Where the payment service sends the browser back: the billing page of the CRM's web
    // application, which for the demo is this server.
    server.Get("/billing", [](const httplib::Request&, httplib::Response& res) {
        send_page(res, 200, "Оплата завершена",
                  "<p>Вернитесь в программу TVRL и обновите экран «Тариф»: там виден "
                  "подключённый тариф.</p>");
    });
    // The pattern must keep accepting whatever random_token() produces, since checkout builds its
    // links from it. Its one group is what the handlers read as matches[1].
    server.Get(R"(/pay/([A-Za-z0-9_-]{16,128}))",
               [&backend](const httplib::Request& req, httplib::Response& res) {
                   show_payment(backend, req, res);
               });
    server.Post(R"(/pay/([A-Za-z0-9_-]{16,128}))",
                [&backend](const httplib::Request& req, httplib::Response& res) {
                    settle_payment(backend, req, res);
                });
}

}  // namespace tvrl::demo
