#pragma once

// The role × request table: who may read and write which records. Every endpoint file's tests add
// their rows with
//
//   INSTANTIATE_TEST_SUITE_P(Leads, AccessTable, ::testing::ValuesIn(kLeadAccess),
//   access_case_name);
//
// A row names the member by e-mail and the request. Ids are found at run time, relative to that
// member, so the rows say what they mean ("a lead of another office") instead of naming ids:
//  - in the path, {own}, {office} and {other} stand for the id of a record (of `records`) whose
//    responsible member is the member themselves, another member of their office, or a member of
//    another office, and {unassigned} for a record nobody answers for (an office-level scope
//    reaches it: the queue office heads hand out);
//  - in a JSON body, the strings "{me}", "{office member}" and "{other member}" become such a
//    member's id; "{my office}" and "{other office}" the id of the member's office or of another.
// A 403 must carry "Недостаточно прав: …"; a list row with `sees` must return exactly the records
// of that scope, all pages together.

#include <optional>
#include <string>

#include "fixture.hpp"

namespace tvrl::demo::testkit {

// Where the records of a kind are listed, and which field names their responsible member.
struct Records {
    std::string list;   // e.g. "/api/v1/leads" (paged with page/pageSize, a plain array, or
                        // `items` without `total`: every match at once)
    std::string owner;  // e.g. "assignedManagerId"
    // The field of a listed record whose value {own}/{office}/{other} stand for: "clientId" of
    // a lead names the client of a lead in that relation.
    std::string id = "id";
};

enum class Scope { Own, Office, All };

struct AccessCase {
    std::string name;  // part of the test's name: letters, digits and _
    std::string who;   // e-mail of the member making the request
    std::string method;
    std::string path;
    Records records;
    json body = nullptr;  // sent with every method but GET
    int status = 200;
    std::optional<Scope> sees;  // a list: the records it must show
};

// Rows, one kind of request each.
inline AccessCase list_row(std::string name, std::string who, Records records, Scope sees) {
    return {std::move(name), std::move(who), "GET", records.list, records, nullptr, 200, sees};
}
inline AccessCase read_row(std::string name, std::string who, std::string path, Records records,
                           int status) {
    return {std::move(name),    std::move(who), "GET",  std::move(path),
            std::move(records), nullptr,        status, std::nullopt};
}
inline AccessCase write_row(std::string name, std::string who, std::string method, std::string path,
                            Records records, json body, int status) {
    return {std::move(name), std::move(who), std::move(method), std::move(path), std::move(records),
            std::move(body), status,         std::nullopt};
}

// gtest names the row in a failure instead of dumping its bytes.
void PrintTo(const AccessCase& c, std::ostream* out);

std::string access_case_name(const ::testing::TestParamInfo<AccessCase>& info);

class AccessTable : public SharedServerTest, public ::testing::WithParamInterface<AccessCase> {};

}  // namespace tvrl::demo::testkit
