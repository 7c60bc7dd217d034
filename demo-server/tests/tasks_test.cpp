// Tasks: the list with its filters, creating, editing, assigning, status and deleting.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access_table.hpp"
#include "fixture.hpp"

namespace {

using namespace tvrl::demo::testkit;

// The tests share one server and its tasks, so counts and positions are taken afresh within a test
// and never assumed from the seed.
class Tasks : public SharedServerTest {};

// The list path, and the field of each task that names its member; the access rows use them to
// tell own, office and other tasks apart.
const Records kTasks{"/api/v1/tasks", "assignedToUserId"};
const std::string kOne = "/api/v1/tasks/";
// Title and priority are valid in every create row, so only the member decides between 201 and
// 403. Braced text such as {me} is a placeholder, not an id.
json task_for(const char* member) {
    return {{"title", "Проверка прав"}, {"priority", "Normal"}, {"assignedToUserId", member}};
}
// Valid in itself, so the 403 expected of the edit rows is about rights and not about a faulty
// field.
const json kEdit = {{"title", "Без права"}, {"priority", "Low"}};

// tasks.view: realtors and the viewer all, office heads and assistants their office.
// Realtors create, edit, assign and change the status of their own tasks and delete none;
// office heads do everything within their office; the viewer nothing.
const AccessCase kTaskAccess[] = {
    list_row("OwnerListsAllTasks", "owner@tvrl-demo.ru", kTasks, Scope::All),
    list_row("ManagerListsAllTasks", "manager@tvrl-demo.ru", kTasks, Scope::All),
    list_row("ViewerListsAllTasks", "viewer@tvrl-demo.ru", kTasks, Scope::All),
    list_row("HeadListsOfficeTasks", "head@tvrl-demo.ru", kTasks, Scope::Office),
    list_row("AssistantListsOfficeTasks", "lebedeva@tvrl-demo.ru", kTasks, Scope::Office),
    write_row("ViewerCreatesTaskNot", "viewer@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{me}"), 403),
    write_row("TraineeCreatesTaskNot", "orlova@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{me}"), 403),
    write_row("ManagerCreatesOwnTask", "manager@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{me}"), 201),
    write_row("ManagerGivesTaskNot", "manager@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{office member}"), 403),
    write_row("HeadGivesOfficeTask", "head@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{office member}"), 201),
    write_row("HeadGivesTaskNotOther", "head@tvrl-demo.ru", "POST", kTasks.list, kTasks,
              task_for("{other member}"), 403),
    write_row("ViewerEditsTaskNot", "viewer@tvrl-demo.ru", "PUT", kOne + "{other}", kTasks, kEdit,
              403),
    write_row("ManagerEditsTaskNotOffice", "manager@tvrl-demo.ru", "PUT", kOne + "{office}", kTasks,
              kEdit, 403),
    write_row("HeadEditsTaskNotOther", "head@tvrl-demo.ru", "PUT", kOne + "{other}", kTasks, kEdit,
              403),
    write_row("ViewerChangesTaskStatusNot", "viewer@tvrl-demo.ru", "PATCH", kOne + "{other}/status",
              kTasks, {{"status", "InProgress"}}, 403),
    write_row("ManagerChangesTaskStatusNotOffice", "manager@tvrl-demo.ru", "PATCH",
              kOne + "{office}/status", kTasks, {{"status", "InProgress"}}, 403),
    write_row("AssistantChangesOfficeTaskStatus", "lebedeva@tvrl-demo.ru", "PATCH",
              kOne + "{office}/status", kTasks, {{"status", "InProgress"}}, 200),
    write_row("ManagerAssignsTaskNotOffice", "manager@tvrl-demo.ru", "PATCH",
              kOne + "{office}/assign", kTasks, {{"userId", "{me}"}}, 403),
    write_row("ManagerHandsTaskOverNot", "manager@tvrl-demo.ru", "PATCH", kOne + "{own}/assign",
              kTasks, {{"userId", "{office member}"}}, 403),
    write_row("HeadAssignsTaskNotOther", "head@tvrl-demo.ru", "PATCH", kOne + "{other}/assign",
              kTasks, {{"userId", "{me}"}}, 403),
    write_row("ViewerDeletesTaskNot", "viewer@tvrl-demo.ru", "DELETE", kOne + "{other}", kTasks,
              nullptr, 403),
    write_row("ManagerDeletesOwnTaskNot", "manager@tvrl-demo.ru", "DELETE", kOne + "{own}", kTasks,
              nullptr, 403),
    write_row("HeadDeletesTaskNotOther", "head@tvrl-demo.ru", "DELETE", kOne + "{other}", kTasks,
              nullptr, 403),
};
INSTANTIATE_TEST_SUITE_P(Tasks, AccessTable, ::testing::ValuesIn(kTaskAccess), access_case_name);

// Creates a task and returns the server's answer. EXPECT is used because a fatal assertion cannot
// leave a function that returns a value; after a failure the caller goes on with the error body.
json create(ApiClient& api, const std::string& t, json body) {
    auto r = api.post("/api/v1/tasks", body, t);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
}

// Looks through the first page of 100 only. The list starts with the newest task, so one just
// created is within reach. Gives JSON null when the id is not there, which the delete test relies
// on.
json find_task(ApiClient& api, const std::string& t, std::int64_t id) {
    const auto r = api.get("/api/v1/tasks?pageSize=100", t);
    for (const auto& task : r.body["items"]) {
        if (task["id"] == id) return task;
    }
    return nullptr;
}

TEST_F(Tasks, CreatedTaskStartsNewAndKeepsItsDeadlineAsAnInstant) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    const json task = create(api, t,
                             {{"title", "Показ на Красной"},
                              {"description", nullptr},
                              {"priority", "High"},
                              {"status", "Done"},  // not the creator's to choose
                              {"dueAt", "2031-03-05T06:30:00.000Z"},
                              {"assignedToUserId", manager},
                              {"relatedObjectId", nullptr}});
    // The status sent was Done, so New shows that it was ignored rather than refused.
    EXPECT_EQ(task["status"], "New");
    // The answer drops the zero milliseconds: 06:30:00.000Z comes back as 06:30:00Z. Comparing
    // with the text that was sent would fail.
    EXPECT_EQ(task["dueAt"], "2031-03-05T06:30:00Z");
    EXPECT_EQ(task["overdue"], false);
    // The newest task heads the first page, as the list shows it.
    const json listed = api.get("/api/v1/tasks?page=1&pageSize=20", t).body["items"][0];
    EXPECT_EQ(listed["id"], task["id"]);
    EXPECT_EQ(listed["priority"], "High");
    EXPECT_EQ(listed["assignedToUserId"], manager);
    EXPECT_TRUE(listed["description"].is_null());

    // The same moment written in another zone is stored as the same instant.
    const std::string path = kOne + std::to_string(task["id"].get<int>());
    struct Case {
        json due;
        json stored;
    };
    // 09:30 at +03:00 is 06:30 UTC, and the seconds may be left out. 23:45:10 at -05:00 is
    // 04:45:10 UTC on the next day, so the date moves too. A null clears the deadline.
    const Case cases[] = {{"2031-03-05T09:30+03:00", "2031-03-05T06:30:00Z"},
                          {"2031-03-04T23:45:10-05:00", "2031-03-05T04:45:10Z"},
                          {nullptr, nullptr}};
    for (const auto& c : cases) {
        // The body leaves out both priority and executor, and the two are treated differently: the
        // task was created with High and falls back to Normal, while its executor stays, since
        // handing over has its own /assign request.
        auto r = api.send("PUT", path, {{"title", "Показ на Красной"}, {"dueAt", c.due}}, t);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body["dueAt"], c.stored) << c.due;
        EXPECT_EQ(r.body["priority"], "Normal");  // an absent priority is the usual one
        EXPECT_EQ(r.body["assignedToUserId"], manager) << "editing keeps the executor";
    }
}

// A realtor's task without an executor is their own, so they keep working on it; an office
// head's waits unassigned for them to hand out.
TEST_F(Tasks, AnUnassignedTaskIsTheCreatorsUnlessTheyHandOutTheQueue) {
    // The flag says whether a task created without an executor goes to its creator. Only the first
    // pair spells out its type; the second converts to it.
    for (const auto& [email, creators] :
         {std::pair{"manager@tvrl-demo.ru", true}, {"head@tvrl-demo.ru", false}}) {
        SCOPED_TRACE(email);
        const std::string t = token(email);
        const json task = create(api, t, {{"title", "Перезвонить"}});
        // Both arms are wrapped in json, since an id and nullptr have no common type for the
        // conditional.
        EXPECT_EQ(task["assignedToUserId"], creators ? json(member_id(email)) : json(nullptr));
        const std::string path = kOne + std::to_string(task["id"].get<int>());
        // The creator must still be able to edit the task and change its status in both cases,
        // also when it belongs to nobody.
        EXPECT_EQ(api.send("PUT", path, {{"title", "Перезвонить завтра"}}, t).status, 200);
        EXPECT_EQ(api.send("PATCH", path + "/status", {{"status", "Done"}}, t).status, 200);
    }
}

TEST_F(Tasks, OverdueIsAnOpenTaskPastItsDeadlineByTheServersClock) {
    const std::string t = token("owner@tvrl-demo.ru");
    // A deadline already past is accepted on creation, and the task is overdue from the first
    // answer.
    const json past = create(api, t, {{"title", "Просрочена"}, {"dueAt", "2020-01-01T00:00:00Z"}});
    EXPECT_EQ(past["overdue"], true);
    const std::string path = kOne + std::to_string(past["id"].get<int>());
    struct Case {
        const char* status;
        bool overdue;
    };
    // The statuses are set one after another on the same task. New comes last, after Done and
    // Canceled, to show that overdue is worked out from the current status and returns when the
    // task is reopened.
    for (auto c : {Case{"InProgress", true}, Case{"Postponed", true}, Case{"Done", false},
                   Case{"Canceled", false}, Case{"New", true}}) {
        auto r = api.send("PATCH", path + "/status", {{"status", c.status}}, t);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body["status"], c.status);
        EXPECT_EQ(r.body["overdue"], c.overdue) << c.status;
    }
    // Without a deadline an open task cannot be overdue.
    const json undated = create(api, t, {{"title", "Без срока"}});
    EXPECT_EQ(undated["overdue"], false);
    EXPECT_TRUE(undated["dueAt"].is_null());
}

TEST_F(Tasks, FiltersNarrowTheListAndPagesPartitionIt) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t manager = member_id("manager@tvrl-demo.ru");
    // One item per page is enough here, as only total is needed. This test creates no tasks, so
    // the number holds for all the checks below.
    const auto all = api.get("/api/v1/tasks?pageSize=1", t).body["total"].get<int>();
    struct Case {
        std::string query;
        std::string key;
        json value;
    };
    const Case cases[] = {
        {"status=Done", "status", "Done"},
        {"priority=Urgent", "priority", "Urgent"},
        {"assignee=" + std::to_string(manager), "assignedToUserId", manager},
    };
    for (const auto& c : cases) {
        auto r = api.get("/api/v1/tasks?pageSize=100&" + c.query, t);
        ASSERT_EQ(r.status, 200) << c.query;
        // The lower bound keeps the loop over the items from passing on an empty list, and the
        // upper bound shows that the filter left something out.
        EXPECT_GT(r.body["total"].get<int>(), 0) << c.query;
        EXPECT_LT(r.body["total"].get<int>(), all) << c.query;
        for (const auto& item : r.body["items"]) EXPECT_EQ(item[c.key], c.value) << c.query;
    }
    // All three filters together have to narrow the list jointly: a task that meets only one of
    // them must not appear.
    auto both =
        api.get("/api/v1/tasks?status=Done&priority=Urgent&assignee=" + std::to_string(manager) +
                    "&pageSize=100",
                t);
    for (const auto& item : both.body["items"]) {
        EXPECT_EQ(item["status"], "Done");
        EXPECT_EQ(item["priority"], "Urgent");
    }
    std::set<std::int64_t> seen;
    // Runs until the pages cover all tasks: with 45 tasks it reads pages 1, 2 and 3, as 40 < 45,
    // and stops at 4, as 60 is not.
    for (int page = 1; (page - 1) * 20 < all; ++page) {
        const auto r = api.get("/api/v1/tasks?pageSize=20&page=" + std::to_string(page), t);
        for (const auto& item : r.body["items"]) seen.insert(item["id"].get<std::int64_t>());
    }
    // The set drops repeats. A task shown on two pages would take the place of another, so 45
    // tasks would yield only 44 ids.
    EXPECT_EQ(static_cast<int>(seen.size()), all);
    // A filter with an empty value counts as no filter, unlike a value that is not known.
    EXPECT_EQ(api.get("/api/v1/tasks?status=&priority=&assignee=", t).body["total"], all);
    // Values must match exactly: Cancelled with two l's and lower-case urgent are not known ones.
    // They get 400 instead of an empty list, which would look like a search without results.
    for (const char* query : {"status=Cancelled", "priority=urgent", "assignee=x", "page=0"}) {
        expect_detail(api.get(std::string("/api/v1/tasks?") + query, t), 400);
    }
}

TEST_F(Tasks, AssignAndDeleteWorkOnTheTaskAndUnknownTasksAre404) {
    const std::string t = token("owner@tvrl-demo.ru");
    const std::int64_t novikova = member_id("novikova@tvrl-demo.ru");
    const json task = create(api, t, {{"title", "Передать коллеге"}});
    const std::string path = kOne + std::to_string(task["id"].get<int>());
    auto r = api.send("PATCH", path + "/assign", {{"userId", novikova}}, t);
    ASSERT_EQ(r.status, 200) << r.raw;
    // The new executor is read back from the list, so the change is known to be stored and not
    // just echoed in the answer.
    EXPECT_EQ(find_task(api, t, task["id"])["assignedToUserId"], novikova);
    // Null, text, an unknown id and one existing member are all refused with 422. It is not 404,
    // because the task in the path exists and only the user is at fault.
    for (const json& user :
         {json(nullptr), json("abc"), json(999999), json(member_id("kuznetsov@tvrl-demo.ru"))}) {
        expect_detail(api.send("PATCH", path + "/assign", {{"userId", user}}, t), 422);
    }
    EXPECT_EQ(api.send("DELETE", path, nullptr, t).status, 204);
    // A deleted task also leaves the list, besides answering 404 to the requests below.
    EXPECT_TRUE(find_task(api, t, task["id"]).is_null());
    for (const char* method : {"DELETE", "PUT", "PATCH"}) {
        const std::string target = std::string(method) == "PATCH" ? path + "/status" : path;
        // One body serves all three methods: the title satisfies PUT and the status satisfies
        // PATCH, so 404 can only mean the missing task.
        expect_detail(api.send(method, target, {{"title", "x"}, {"status", "Done"}}, t), 404);
    }
}

TEST_F(Tasks, FaultyTasksAreRefusedWithEveryFieldError) {
    const std::string t = token("owner@tvrl-demo.ru");
    // All five fields are wrong in one request, so a server that stopped at the first fault would
    // fail the comparison below.
    auto r = api.post("/api/v1/tasks",
                      {{"title", "   "},
                       {"priority", "Asap"},
                       {"dueAt", "2031-03-05T09:30"},  // a local time names no moment
                       {"assignedToUserId", 999999},
                       {"relatedObjectId", 999999}},
                      t);
    expect_detail(r, 422);
    // A set, so the order of the errors does not matter. An unexpected extra field still fails the
    // comparison, just as a missing one does.
    std::set<std::string> fields;
    for (const auto& e : r.body["errors"]) fields.insert(e["field"].get<std::string>());
    EXPECT_EQ(fields, (std::set<std::string>{"title", "priority", "dueAt", "assignedToUserId",
                                             "relatedObjectId"}));
    // The first and last have the right shape but name no real moment: 30 February and hour 25.
    // Checking the pattern alone would let them through.
    for (const char* due : {"2031-02-30T10:00:00Z", "завтра", "2031-03-05T25:00:00Z"}) {
        expect_detail(api.post("/api/v1/tasks", {{"title", "Срок"}, {"dueAt", due}}, t), 422);
    }
}

}  // namespace
