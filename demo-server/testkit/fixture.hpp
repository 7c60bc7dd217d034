#pragma once

// The fixture every endpoint's test file shares: one seeded demo server for the whole test
// program, signed-in tokens by e-mail, and the staff directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db.hpp"
#include "server_process.hpp"

namespace tvrl::demo::testkit {

// Started on first use and stopped when the program ends, so that its exit status counts: a
// sanitizer report makes it non-zero. Tests on it only read or add records.
ServerProcess& shared_server();

class SharedServerTest : public ::testing::Test {
  protected:
    ApiClient api{shared_server().port()};

    // An access token of the member (the demo password), shared by the tests for a few minutes: a
    // test that ends or renews a session signs in with api.login() for its own.
    std::string token(const std::string& email);
    // The member's id in the staff directory.
    std::int64_t member_id(const std::string& email);
};

// The shared server's database, for tests that recompute the server's figures from the stored rows
// by their own queries, or put a record in a state no endpoint makes (and put it back).
Connection sample_db();

// The text as a query string value: every byte but letters and digits percent-encoded.
std::string query_value(const std::string& text);

// The answer has this status and a JSON object with a non-empty `detail`.
void expect_detail(const Response& r, int status);

}  // namespace tvrl::demo::testkit
