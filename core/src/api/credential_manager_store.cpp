// The credential store on Windows: one generic credential in the Credential Manager. Its target
// name is "<account>.<service>" ("tokens.ru.tavrel.desktop"), its user name the account, and its
// blob the secret's UTF-8 bytes, kept for this user on this machine (not roamed).
#include <windows.h>
// after windows.h, which it needs
#include <wincred.h>

#include <memory>

#include "api/credential_store.hpp"
#include "api/utf16.hpp"

namespace tvrl::api {
namespace {

ApiError keychain_error(const char* call) {
    return ApiError::keychain(std::string(call) + " failed (error " +
                              std::to_string(GetLastError()) + ")");
}

struct CredFreeDeleter {
    void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

class CredentialManagerStore final : public CredentialStore {
  public:
    CredentialManagerStore(const std::string& service, const std::string& account)
        : target_(to_utf16(account + "." + service)), user_(to_utf16(account)) {}

    Result<std::optional<std::string>> read() override {
        CREDENTIALW* raw = nullptr;
        if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>{};
            return keychain_error("CredReadW");
        }
        const std::unique_ptr<CREDENTIALW, CredFreeDeleter> credential(raw);
        const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
        return std::optional<std::string>(
            bytes == nullptr ? std::string() : std::string(bytes, credential->CredentialBlobSize));
    }

    Status write(std::string_view secret) override {
        // The Credential Manager keeps at most CRED_MAX_CREDENTIAL_BLOB_SIZE bytes.
        if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
            return ApiError::keychain("the session is too large for the Credential Manager");
        std::string blob(secret);
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target_.data();
        credential.UserName = user_.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const BOOL written = CredWriteW(&credential, 0);
        SecureZeroMemory(blob.data(), blob.size());
        if (!written) return keychain_error("CredWriteW");
        return ok();
    }

    Status remove() override {
        if (!CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0) &&
            GetLastError() != ERROR_NOT_FOUND)
            return keychain_error("CredDeleteW");
        return ok();
    }

  private:
    std::wstring target_;
    std::wstring user_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store(std::string service,
                                                              std::string account) {
    return std::make_unique<CredentialManagerStore>(service, account);
}

}  // namespace tvrl::api
