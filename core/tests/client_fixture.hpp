#pragma once

#include <memory>

#include "api/api_client.hpp"
#include "scripted_server.hpp"

namespace tvrl::test {

// An ApiClient over an in-memory credential store that the test can still look into.
struct ClientUnderTest {
    explicit ClientUnderTest(const std::string& base_url,
                             std::optional<api::Tokens> stored = std::nullopt,
                             api::HttpLimits limits = {}) {
        auto owned = std::make_unique<api::MemoryCredentialStore>(
            stored ? std::optional(api::encode_stored_tokens(*stored)) : std::nullopt);
        store = owned.get();
        client = std::make_unique<api::ApiClient>(base_url, std::move(owned), limits);
    }
    std::optional<std::string> stored_secret() const { return store->read().value(); }

    api::MemoryCredentialStore* store;  // owned by the client
    std::unique_ptr<api::ApiClient> client;
};

inline const api::Tokens kSession{"access-1", "refresh-1"};

}  // namespace tvrl::test
