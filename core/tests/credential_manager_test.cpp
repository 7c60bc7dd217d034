// The real Windows Credential Manager (under Wine in make test). Entries use a test service name,
// so a real session on the machine is never touched.
#include <windows.h>
// after windows.h, which it needs
#include <wincred.h>

#include <gtest/gtest.h>

#include "api/credential_store.hpp"
#include "api/tokens.hpp"
#include "api/utf16.hpp"

using namespace tvrl;

namespace {

// The wide literal in TheEntryIsNamedAfterAccountAndService spells this name out again, so the two
// must change together.
constexpr const char* kService = "ru.tavrel.desktop.test";

// Writes an entry as another program (or a damaged disk) might have left it.
void write_raw(const std::string& account, std::string blob) {
    // The target must be built exactly as the store builds it, account first, or the store would
    // not find the entry. Both this string and the by-value blob are modifiable copies because
    // CREDENTIALW holds non-const pointers.
    std::wstring target = api::to_utf16(account + "." + kService);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

}  // namespace

TEST(CredentialManager, WritesReadsReplacesAndDeletesTheEntry) {
    auto store = api::make_system_credential_store(kService, "entry");
    // Clears what an interrupted earlier run may have left; the entry outlives the process, so the
    // missing-entry check below depends on this.
    ASSERT_TRUE(store->remove());
    EXPECT_EQ(store->read().value(), std::nullopt) << "a missing entry is no secret, not a failure";
    ASSERT_TRUE(store->write(R"({"access":"a","refresh":"r"})"));
    ASSERT_TRUE(store->write(R"({"access":"b","refresh":"s"})"));
    // A second store object shows that the secret comes from the system and not from something the
    // first one remembers.
    auto again = api::make_system_credential_store(kService, "entry");
    EXPECT_EQ(again->read().value(), R"({"access":"b","refresh":"s"})");
    ASSERT_TRUE(store->remove());
    EXPECT_EQ(again->read().value(), std::nullopt);
    EXPECT_TRUE(store->remove()) << "deleting a missing entry succeeds";
}

TEST(CredentialManager, TheEntryIsNamedAfterAccountAndService) {
    auto store = api::make_system_credential_store(kService, "named");
    ASSERT_TRUE(store->write("secret"));
    CREDENTIALW* raw = nullptr;
    ASSERT_TRUE(CredReadW(L"named.ru.tavrel.desktop.test", CRED_TYPE_GENERIC, 0, &raw));
    EXPECT_EQ(std::wstring(raw->UserName), L"named");
    // The blob is counted bytes with no terminator, so its size has to be passed.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(raw->CredentialBlob), raw->CredentialBlobSize),
        "secret");
    // CredReadW allocated the entry and the caller must free it. The checks above are EXPECTs, so
    // a mismatch still reaches this call.
    CredFree(raw);
    ASSERT_TRUE(store->remove());
}

// Reading and decoding are separate steps: the read succeeds and hands over the damaged bytes, and
// it is decoding that turns them into no session.
TEST(CredentialManager, ADamagedEntryReadsAsNoSession) {
    write_raw("damaged", "\xff\xfe{\"access\":");
    auto store = api::make_system_credential_store(kService, "damaged");
    const auto read = store->read();
    ASSERT_TRUE(read);
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(api::decode_stored_tokens(*read.value()), std::nullopt);
    write_raw("damaged", "");
    // An empty entry may read as an empty string or as no secret. The fallback "x" is not valid
    // stored tokens either, so both outcomes pass.
    EXPECT_EQ(api::decode_stored_tokens(store->read().value().value_or("x")), std::nullopt);
    EXPECT_TRUE(store->remove());
}

TEST(CredentialManager, ASessionTooLargeToStoreFailsTheWriteAndKeepsTheOldEntry) {
    auto store = api::make_system_credential_store(kService, "large");
    ASSERT_TRUE(store->write("old"));
    // One byte past the system's limit, the smallest size that must be refused.
    const auto written = store->write(std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), api::ApiError::Kind::Keychain);
    EXPECT_EQ(store->read().value(), "old");
    EXPECT_TRUE(store->remove());
}

TEST(Utf16, RussianTextAndFileNamesRoundTrip) {
    const std::string name = "Презентация объекта.pdf";
    EXPECT_EQ(api::to_utf8(api::to_utf16(name)), name);
    // Counted in UTF-16 units: 18 Cyrillic letters, a space and ".pdf" make 23, while the UTF-8
    // form takes 41 bytes.
    EXPECT_EQ(api::to_utf16(name).size(), 23u);
    const auto path = api::path_from_utf8("C:\\Документы\\" + name);
    EXPECT_EQ(path.filename().wstring(), api::to_utf16(name));
    EXPECT_EQ(api::utf8_of(path.filename()), name);
    EXPECT_EQ(api::to_utf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD") << "lone surrogate";
    EXPECT_EQ(api::to_utf16("a\xff"), L"a\xFFFD");
}
