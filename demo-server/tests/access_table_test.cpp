// Runs the rows of the role × request table that the endpoint test files add (access_table.hpp).
#include "access_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tvrl::demo::testkit {

std::string access_case_name(const ::testing::TestParamInfo<AccessCase>& info) {
    return info.param.name;
}

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name << ": " << c.method << " " << c.path << " as " << c.who;
}

namespace {

struct Member {
    std::int64_t id;
    std::optional<std::int64_t> office;
    bool suspended;
};

// Every record of a list as the owner sees it (everything), all pages together.
json all_records(ApiClient& api, const std::string& list, const std::string& token) {
    // The list may carry a query of its own, as in "/list?a=1", which then continues with
    // "&page=1".
    const char* joiner = list.find('?') == std::string::npos ? "?" : "&";
    json all = json::array();
    for (int page = 1;; ++page) {
        auto r = api.get(list + joiner + "page=" + std::to_string(page) + "&pageSize=100", token);
        EXPECT_EQ(r.status, 200) << list << ": " << r.raw;
        if (r.status != 200) return all;
        if (r.body.is_array()) return r.body;                   // not paged
        if (!r.body.contains("total")) return r.body["items"];  // every match at once
        for (auto& item : r.body["items"]) all.push_back(item);
        // With a total of 250 the pages bring 100, 100 and 50 items and the third ends the loop.
        // The check for an empty page ends it too when the total promises more items than the
        // pages deliver.
        if (r.body["items"].empty() || all.size() >= r.body["total"].get<std::size_t>()) return all;
    }
}

// Turns the placeholders of a row into ids, seen from one member. The staff directory is read
// once, in the constructor; records are listed anew for each lookup, with the owner's token, so
// that a record the member may not see can still be found and asked for.
class Resolver {
  public:
    Resolver(ApiClient& api, const std::string& owner_token, const std::string& email)
        : api_(api), owner_token_(owner_token) {
        for (const auto& m : api.get("/api/v1/team", owner_token).body) {
            Member member{m["id"].get<std::int64_t>(), std::nullopt, m["status"] == "Suspended"};
            // A member without an office keeps an empty value here, and same_office() is then
            // false for everyone.
            if (m["officeId"].is_number()) member.office = m["officeId"].get<std::int64_t>();
            members_[member.id] = member;
            if (m["email"] == email) me_ = member;
        }
        // The id stays 0 when no directory entry has this e-mail.
        EXPECT_NE(me_.id, 0) << "no member " << email;
    }

    // Whether a record whose responsible member is `owner` lies in the scope around the member.
    bool in_scope(const json& owner, Scope scope) const {
        if (scope == Scope::All) return true;
        // A record nobody answers for waits for the office heads to hand it out.
        if (!owner.is_number()) return scope == Scope::Office;
        const std::int64_t id = owner.get<std::int64_t>();
        if (id == me_.id) return true;
        return scope == Scope::Office && same_office(id);
    }

    std::int64_t member(const std::string& relation) const {
        for (const auto& [id, m] : members_) {
            // Suspended colleagues are passed over, and so is the member, who would otherwise
            // count as their own office colleague.
            if (m.suspended || id == me_.id) continue;
            if (relation == "{me}") return me_.id;
            // Both sides must agree: for "{office member}" the left side is true and a colleague
            // of the office fits, for "{other member}" it is false and someone outside it does.
            // The map is ordered, so the lowest fitting id is taken.
            if ((relation == "{office member}") == same_office(id)) return id;
        }
        ADD_FAILURE() << "no member for " << relation;
        return 0;
    }

    // Takes the first listed record in the wanted relation. The value returned is the field
    // records.id names, which may be empty in some records, so a record fits only when that field
    // holds a number.
    std::int64_t record(const Records& records, const std::string& relation) {
        for (const auto& item : all_records(api_, records.list, owner_token_)) {
            const json& owner = item[records.owner];
            if (relation == "{unassigned}" && owner.is_null() && item[records.id].is_number()) {
                return item[records.id].get<std::int64_t>();
            }
            if (!owner.is_number() || relation == "{unassigned}") continue;
            const std::int64_t id = owner.get<std::int64_t>();
            // What is left for the last branch is "{other}", because "{unassigned}" never gets
            // past the check above.
            const bool fits = relation == "{own}"      ? id == me_.id
                              : relation == "{office}" ? id != me_.id && same_office(id)
                                                       : !same_office(id);
            if (fits && item[records.id].is_number()) return item[records.id].get<std::int64_t>();
        }
        ADD_FAILURE() << "the sample has no record " << relation << " in " << records.list;
        return 0;
    }

    std::string path(const AccessCase& c) {
        std::string out = c.path;
        for (const char* relation : {"{own}", "{office}", "{other}", "{unassigned}"}) {
            const auto at = out.find(relation);
            // The records are listed only for a placeholder the path really contains, so a path
            // without one costs no request and may come with an empty Records.
            if (at != std::string::npos) {
                out.replace(at, std::string(relation).size(),
                            std::to_string(record(c.records, relation)));
            }
        }
        return out;
    }

    // The id of the member's own office, or of another one (null when there is none).
    json office(const std::string& relation) const {
        if (relation == "{my office}") return me_.office ? json(*me_.office) : json(nullptr);
        for (const auto& [id, m] : members_) {
            if (m.office && m.office != me_.office) return *m.office;
        }
        ADD_FAILURE() << "no member of another office";
        return nullptr;
    }

    json body(json body) const {
        if (body.is_string()) {
            const auto text = body.get<std::string>();
            if (text == "{me}" || text == "{office member}" || text == "{other member}") {
                return member(text);
            }
            if (text == "{my office}" || text == "{other office}") return office(text);
        }
        // Walks objects and arrays to any depth and swaps each value in place; strings that are no
        // placeholder, numbers and null come back as they were. The parameter hides the method's
        // name, hence this->.
        if (body.is_structured()) {
            for (auto& value : body) value = this->body(value);
        }
        return body;
    }

  private:
    bool same_office(std::int64_t id) const {
        auto it = members_.find(id);
        // Two empty offices compare equal, so without the check of me_.office two members who both
        // have none would count as colleagues.
        return it != members_.end() && me_.office && it->second.office == me_.office;
    }

    ApiClient& api_;
    std::string owner_token_;
    std::map<std::int64_t, Member> members_;
    Member me_{0, std::nullopt, false};
};

}  // namespace

TEST_P(AccessTable, AnswersAsTheRoleAllows) {
    const AccessCase& c = GetParam();
    const std::string owner = token("owner@tvrl-demo.ru");
    Resolver resolve(api, owner, c.who);
    // The placeholders are resolved before the request goes out, because a write may change who
    // answers for the record.
    const std::string path = resolve.path(c);
    const auto r = api.send(c.method, path, resolve.body(c.body), token(c.who));
    SCOPED_TRACE(c.method + " " + path + " as " + c.who);
    if (c.status == 403) {
        expect_detail(r, 403);
        EXPECT_TRUE(r.body["detail"].get<std::string>().starts_with("Недостаточно прав: "))
            << r.raw;
        return;
    }
    ASSERT_EQ(r.status, c.status) << r.raw;
    if (!c.sees) return;
    std::set<std::int64_t> expected, shown;
    // The expected set is the owner's list cut down to the scope by in_scope(), so the member's
    // answer is compared with records picked independently of the server's own filter for that
    // member. A record too many fails as well as one missing.
    for (const auto& item : all_records(api, path, owner)) {
        if (resolve.in_scope(item[c.records.owner], *c.sees)) {
            expected.insert(item["id"].get<std::int64_t>());
        }
    }
    for (const auto& item : all_records(api, path, token(c.who))) {
        shown.insert(item["id"].get<std::int64_t>());
    }
    EXPECT_FALSE(expected.empty()) << "the sample has no record in this scope";
    EXPECT_EQ(shown, expected);
}

}  // namespace tvrl::demo::testkit
