// Plans, the subscription, checkout and the demo payment page.
#include <gtest/gtest.h>

#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// Walks the billing flow as a browser and the CRM together would: a checkout through the API
// returns a link, the payment page behind it is opened or submitted, and the subscription is read
// again to see whether the plan moved. The fixture's helpers do the checkout and the page
// requests, and an access table covers who may read plans and check out. The tests share one
// server and so one subscription, which is why they read the current plan first and pick the other
// one instead of assuming either. A test that pays must pay its way back to the plan it found.
class Billing : public SharedServerTest {
  protected:
    std::string path_of(const std::string& url) { return url.substr(url.find("/pay/")); }
    // Without an action this opens the page; with one it submits the page's form. The action is
    // put into the form body unencoded, so it must be a plain word such as pay or cancel. No
    // bearer is sent, and the Result is empty if the request itself fails.
    httplib::Result page(const std::string& url, const std::string& action = {}) {
        httplib::Client client("127.0.0.1", shared_server().port());
        if (action.empty()) return client.Get(path_of(url));
        return client.Post(path_of(url), "action=" + action, "application/x-www-form-urlencoded");
    }
    // The answer holds a message when the plan is already the current one, and a confirmationUrl
    // otherwise, so callers must know which plan is active. A fatal ASSERT cannot be used here,
    // because it returns without a value.
    json checkout(const std::string& plan, const std::string& t) {
        auto r =
            api.post("/api/v1/billing/checkout",
                     {{"planCode", plan}, {"months", 1}, {"returnUrl", "http://x/billing"}}, t);
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body;
    }
};

const Records kNone{"", ""};
// A body that is valid in itself, so the 403 rows are refused for the role and not for the
// content.
const json kCheckout = {{"planCode", "pro"}, {"months", 1}, {"returnUrl", "http://x/billing"}};

// Only the owner changes the plan; the admin has every right but that one; the viewer none of
// billing's.
const AccessCase kBillingAccess[] = {
    read_row("OwnerReadsPlans", "owner@tvrl-demo.ru", "/api/v1/billing/plans", kNone, 200),
    read_row("ViewerReadsNoPlans", "viewer@tvrl-demo.ru", "/api/v1/billing/plans", kNone, 403),
    write_row("AdminChecksOutNot", "admin@tvrl-demo.ru", "POST", "/api/v1/billing/checkout", kNone,
              kCheckout, 403),
    write_row("ManagerChecksOutNot", "manager@tvrl-demo.ru", "POST", "/api/v1/billing/checkout",
              kNone, kCheckout, 403),
};
INSTANTIATE_TEST_SUITE_P(Billing, AccessTable, ::testing::ValuesIn(kBillingAccess),
                         access_case_name);

TEST_F(Billing, PayingOnThePageChangesThePlanOnce) {
    const std::string t = token("owner@tvrl-demo.ru");
    const json before = api.get("/api/v1/billing/subscription", t).body;
    const std::string current = before["planCode"];
    EXPECT_TRUE(checkout(current, t).contains("message"));

    const std::string other = current == "start" ? "pro" : "start";
    const std::string url = checkout(other, t)["confirmationUrl"];
    auto shown = page(url);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_NE(shown->body.find("Оплатить"), std::string::npos);
    // Opening the page must change nothing; the plan moves only with the submitted form.
    EXPECT_EQ(api.get("/api/v1/billing/subscription", t).body["planCode"], current);

    auto paid = page(url, "pay");
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, 200);
    const json after = api.get("/api/v1/billing/subscription", t).body;
    EXPECT_EQ(after["planCode"], other);
    EXPECT_EQ(after["status"], "Active");
    // The period ends are compared as text, which orders them by time as long as both are written
    // in the same ISO form.
    EXPECT_GT(after["currentPeriodEnd"].get<std::string>(),
              before["currentPeriodEnd"].get<std::string>());
    EXPECT_EQ(page(url, "pay")->status, 404) << "a payment is settled once";
    EXPECT_EQ(page(url)->status, 404);

    // The active plan is now the other one, so checking out the original plan gives a link again.
    // Cancelling it leaves the plan alone.
    const std::string back = checkout(current, t)["confirmationUrl"];
    EXPECT_EQ(page(back, "cancel")->status, 200);
    EXPECT_EQ(api.get("/api/v1/billing/subscription", t).body["planCode"], other);
    // Pays for the original plan, which also hands the shared subscription back to later tests as
    // it was found.
    ASSERT_EQ(page(checkout(current, t)["confirmationUrl"], "pay")->status, 200);
    EXPECT_EQ(api.get("/api/v1/billing/subscription", t).body["planCode"], current);
}

TEST_F(Billing, OnlyTheNewestRecentLinkPays) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::string current = api.get("/api/v1/billing/subscription", t).body["planCode"];
    const std::string other = current == "start" ? "pro" : "start";
    const std::string older = checkout(other, t)["confirmationUrl"];
    const std::string newer = checkout(other, t)["confirmationUrl"];
    // The second checkout retires the first link, even though both were for the same plan.
    EXPECT_EQ(page(older)->status, 404);
    EXPECT_EQ(page(older, "pay")->status, 404);
    EXPECT_EQ(api.get("/api/v1/billing/subscription", t).body["planCode"], current);

    // An hour later the newest link has lapsed as well.
    sample_db().run("UPDATE payments SET created_at = ? WHERE status = 'Pending'",
                    {tvrl::demo::iso_utc(tvrl::demo::now_seconds() - 3601)});
    // Pending payments are backdated by 3601 seconds, one second past the hour. A lapsed link
    // answers 410 with an explanation, unlike the 404 of a replaced or settled one.
    const auto lapsed = page(newer, "pay");
    EXPECT_EQ(lapsed->status, 410);
    EXPECT_NE(lapsed->body.find("Ссылка на оплату устарела"), std::string::npos);
    EXPECT_EQ(page(newer)->status, 410);
    EXPECT_EQ(api.get("/api/v1/billing/subscription", t).body["planCode"], current);
}

// The address comes from the client: on the server's own page it stays one attribute's text.
TEST_F(Billing, TheReturnLinkEscapesItsAddress) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::string current = api.get("/api/v1/billing/subscription", t).body["planCode"];
    // The plan must differ from the current one, or the answer would carry no link to open.
    const auto r = api.post("/api/v1/billing/checkout",
                            {{"planCode", current == "start" ? "pro" : "start"},
                             {"months", 1},
                             {"returnUrl", R"(http://x/billing?a="><b>x</b>)"}},
                            t);
    ASSERT_EQ(r.status, 200) << r.raw;
    const auto cancelled = page(r.body["confirmationUrl"], "cancel");
    ASSERT_TRUE(cancelled);
    // The quote and angle brackets must arrive as entities: "><b> turns into &quot;&gt;&lt;b&gt;,
    // so the address can neither end the href nor open a tag.
    EXPECT_NE(
        cancelled->body.find(
            R"(<a href="http://x/billing?a=&quot;&gt;&lt;b&gt;x&lt;/b&gt;">Вернуться в CRM</a>)"),
        std::string::npos)
        << cancelled->body;
    // Looks through the whole page, in case the address is also printed somewhere outside the
    // link.
    EXPECT_EQ(cancelled->body.find("<b>"), std::string::npos);
}

TEST_F(Billing, ReturnAddressLandsOnAPage) {
    httplib::Client client("127.0.0.1", shared_server().port());
    const auto r = client.Get("/billing");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(r->body.find("Оплата завершена"), std::string::npos);
    EXPECT_NE(r->body.find("обновите экран «Тариф»"), std::string::npos);
}

TEST_F(Billing, RefusesUnknownPlansAndTokens) {
    const std::string t = token("owner@tvrl-demo.ru");
    expect_detail(api.post("/api/v1/billing/checkout", {{"planCode", "gold"}, {"months", 1}}, t),
                  422);
    // Here the plan is a known one, and zero months is the value refused.
    expect_detail(api.post("/api/v1/billing/checkout", {{"planCode", "pro"}, {"months", 0}}, t),
                  422);
    // The made-up host is cut off by path_of, so this asks the shared server for a payment it
    // never issued.
    EXPECT_EQ(page("http://x/pay/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")->status, 404);
}

TEST_F(Billing, PlansComeInTheirOrder) {
    auto plans = api.get("/api/v1/billing/plans", token("owner@tvrl-demo.ru")).body;
    ASSERT_EQ(plans.size(), 3u);
    for (std::size_t i = 1; i < plans.size(); ++i) {
        // The comparison is strict, so two plans with the same sortOrder fail as well.
        EXPECT_LT(plans[i - 1]["sortOrder"], plans[i]["sortOrder"]);
    }
}

}  // namespace
