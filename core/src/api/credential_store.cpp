/*
 * Keeps one optional secret in memory behind a mutex, so concurrent calls serialize; read returns
 * a copy, and an empty optional after remove.
 */
#include "api/credential_store.hpp"

namespace tvrl::api {

Result<std::optional<std::string>> MemoryCredentialStore::read() {
    std::lock_guard lock(mutex_);
    return secret_;
}

Status MemoryCredentialStore::write(std::string_view secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::string(secret);
    return ok();
}

Status MemoryCredentialStore::remove() {
    std::lock_guard lock(mutex_);
    secret_.reset();
    return ok();
}

}  // namespace tvrl::api
