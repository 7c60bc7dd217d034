// The arguments the page sends with a call, decoded by every command and shell operation: each
// either yields an action or refuses with its Russian text; none is run here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/text.hpp"
#include "check.hpp"
#include "commands/commands.hpp"
#include "fake_platform.hpp"
#include "host/operations.hpp"

namespace {

using namespace tvrl;

struct Table {
    desktop::FakePlatform platform;
    std::shared_ptr<api::ApiClient> api = std::make_shared<api::ApiClient>(
        "http://127.0.0.1:9", std::make_unique<api::MemoryCredentialStore>());
    std::shared_ptr<desktop::FileGrants> files = std::make_shared<desktop::FileGrants>();
    std::vector<desktop::Operation> operations;

    Table() {
        operations = commands::native_commands(api, files);
        for (auto& operation : desktop::shell_operations(platform, files)) {
            operations.push_back(std::move(operation));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Table table;
    const auto args = api::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (args.is_discarded()) return 0;
    for (const auto& operation : table.operations) {
        try {
            const desktop::Arguments decoded(operation.name, args);
            FUZZ_CHECK(operation.decode(decoded) != nullptr);
        } catch (const desktop::BadArguments& refused) {
            FUZZ_CHECK(!refused.text.empty());
            FUZZ_CHECK(api::to_valid_utf8(refused.text) == refused.text);
        }
    }
    return 0;
}
