#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/result.hpp"

namespace tvrl::api {

// One generic secret in the operating system's credential store. Failures come back as
// ApiError::keychain; the API client decides to ignore them.
class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // Nothing when the entry does not exist.
    virtual Result<std::optional<std::string>> read() = 0;
    // Creates the entry or replaces its secret.
    virtual Status write(std::string_view secret) = 0;
    // An entry that does not exist counts as deleted.
    virtual Status remove() = 0;
};

// The Secret Service (libsecret) on Linux, Credential Manager on Windows: one of
// secret_service_store.cpp and credential_manager_store.cpp is built.
std::unique_ptr<CredentialStore> make_system_credential_store(std::string service,
                                                              std::string account);

// For tests and for running without any credential store.
class MemoryCredentialStore final : public CredentialStore {
  public:
    explicit MemoryCredentialStore(std::optional<std::string> secret = {})
        : secret_(std::move(secret)) {}
    Result<std::optional<std::string>> read() override;
    Status write(std::string_view secret) override;
    Status remove() override;

  private:
    std::mutex mutex_;
    std::optional<std::string> secret_;
};

}  // namespace tvrl::api
