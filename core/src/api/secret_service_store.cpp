// The credential store on Linux: one password item in the Secret Service (gnome-keyring,
// KWallet), found by the attributes `service` and `account`.
#include <libsecret/secret.h>

#include "api/credential_store.hpp"
#include "api/glib_ptr.hpp"

namespace tvrl::api {
namespace {

// The schema name and the attribute names take part in the search, so changing either would leave
// passwords already stored unfound. The entry with a null name ends the attribute list. Being
// static, the schema outlives each call that receives its address.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {"ru.tavrel.desktop",
                                         SECRET_SCHEMA_NONE,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// Falls back to a fixed text when there is no error object or it carries no message.
ApiError keychain_error(const GErrorPtr& error) {
    return ApiError::keychain(error && error->message ? error->message : "Secret Service failed");
}

class SecretServiceStore final : public CredentialStore {
  public:
    SecretServiceStore(std::string service, std::string account)
        : service_(std::move(service)), account_(std::move(account)) {}

    // Has three outcomes: the password, an empty optional when no item matches, and an error when
    // the lookup itself failed.
    Result<std::optional<std::string>> read() override {
        GError* raw = nullptr;
        // The attribute list is variadic and must end in a null pointer; the cast makes sure a
        // pointer is passed. The call blocks until the service answers.
        gchar* secret =
            secret_password_lookup_sync(schema(), nullptr, &raw, "service", service_.c_str(),
                                        "account", account_.c_str(), static_cast<char*>(nullptr));
        GErrorPtr error(raw);
        // Tested before the secret, since a null secret comes with a failure as well as with a
        // missing item.
        if (error) return keychain_error(error);
        if (!secret) return std::optional<std::string>{};
        std::string value(secret);
        // The string is the library's and needs its own free function, so it is copied first.
        secret_password_free(secret);
        return std::optional<std::string>(std::move(value));
    }

    Status write(std::string_view secret) override {
        // A string_view need not end in a zero byte, which the C call relies on.
        const std::string text(secret);
        GError* raw = nullptr;
        // An item with the same attributes is replaced, so writing again updates the password.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "TVRL", text.c_str(),
                                   nullptr, &raw, "service", service_.c_str(), "account",
                                   account_.c_str(), static_cast<char*>(nullptr));
        GErrorPtr error(raw);
        if (error) return keychain_error(error);
        return ok();
    }

    Status remove() override {
        GError* raw = nullptr;
        // FALSE without an error means there was nothing to delete, which counts as deleted.
        secret_password_clear_sync(schema(), nullptr, &raw, "service", service_.c_str(), "account",
                                   account_.c_str(), static_cast<char*>(nullptr));
        GErrorPtr error(raw);
        if (error) return keychain_error(error);
        return ok();
    }

  private:
    // Both values together identify the item, and the three operations must pass the same pair to
    // reach it.
    std::string service_;
    std::string account_;
};

}  // namespace

// Only keeps the names; the service is first contacted by a read, write or remove, so its absence
// shows up there.
std::unique_ptr<CredentialStore> make_system_credential_store(std::string service,
                                                              std::string account) {
    return std::make_unique<SecretServiceStore>(std::move(service), std::move(account));
}

}  // namespace tvrl::api
