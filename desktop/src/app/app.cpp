#include "app/app.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "api/api_client.hpp"
#include "api/credential_store.hpp"
#include "commands/commands.hpp"
#include "host/assets.hpp"
#include "host/build_config.hpp"
#include "host/file_grants.hpp"
#include "host/operations.hpp"
#include "host/page_scripts.hpp"
#include "host/shell.hpp"
#include "host/window_geometry.hpp"

namespace tvrl::desktop {

namespace {

constexpr std::string_view kStartFailure = "ошибка запуска приложения TVRL: ";
constexpr std::string_view kDevServerOrigin = "http://localhost:1420";

// What --help prints; --automation only exists in test builds.
std::string usage() {
    std::string text =
        "Использование: tvrl [ПАРАМЕТР]\n"
        "TVRL — десктоп-клиент CRM для агентств недвижимости (сервер: " +
        std::string(build::kApiBaseUrl) +
        ").\n"
        "Повторный запуск показывает уже открытое окно.\n\n"
        "Параметры:\n"
        "  --help       показать эту справку и выйти\n"
        "  --version    показать версию и выйти\n";
    if (build::kAutomation) {
        text += "  --automation отдать окно под управление WebDriver (только в тестовых сборках)\n";
    }
    return text;
}

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag) return true;
    }
    return false;
}

AppOrigins app_origins() {
    std::vector<std::string> origins{std::string(kAppOrigin)};
    if (build::kDevServer) origins.emplace_back(kDevServerOrigin);
    return AppOrigins(std::move(origins));
}

// A number of the environment, or nothing when unset or not a whole number.
std::optional<std::uint64_t> number_setting(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    const std::string_view view(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc{} || end != view.data() + view.size()) return std::nullopt;
    return value;
}

// Test builds let the tests and the soak shorten the idle time and lower the threshold.
RecyclePolicy recycle_policy() {
    RecyclePolicy policy;
    if constexpr (build::kAutomation) {
        if (const auto ms = number_setting("TVRL_RECYCLE_IDLE_MS")) {
            policy.idle = std::chrono::milliseconds(*ms);
        }
        if (const auto mib = number_setting("TVRL_RECYCLE_GROWTH_MIB")) {
            policy.growth_bytes = *mib << 20;
        }
    }
    return policy;
}

ShellConfig app_config(bool automation, const std::string& token, std::shared_ptr<FileGrants> files,
                       std::shared_ptr<CloseGuard> close_guard) {
    std::string opener_log;
    std::string dialog_answers;
    std::string notification_log;
    // None of the three settings exists in a release build: the branch is not compiled
    // there.
    if constexpr (build::kAutomation) {
        if (const char* log = std::getenv("TVRL_OPENER_LOG")) opener_log = log;
        if (const char* answers = std::getenv("TVRL_DIALOG_ANSWERS")) dialog_answers = answers;
        if (const char* log = std::getenv("TVRL_NOTIFICATION_LOG")) notification_log = log;
    }
    const std::string app_id(api::kCredentialService);
    return ShellConfig{
        .app_name = "TVRL",
        .app_id = app_id,
        .version = build::kVersion,
        .window = {.label = "main",
                   .title = "TVRL",
                   .width = 1200,
                   .height = 800,
                   .min_width = 900,
                   .min_height = 600},
        .geometry_file = geometry_file(app_id),
        .start_url = build::kDevServer ? std::string(kDevServerOrigin) + "/"
                                       : std::string(kAppOrigin) + std::string(kStartPage),
        .origins = app_origins(),
        .page_scripts = page_scripts(token),
        .assets = AssetTable(embedded_files()),
        .files = std::move(files),
        .close_guard = std::move(close_guard),
        .recycle = recycle_policy(),
        .automation = automation,
        .opener_log = std::move(opener_log),
        .dialog_answers = std::move(dialog_answers),
        .notification_log = std::move(notification_log),
    };
}

// The build setting; test builds (automation compiled in) let the end-to-end tests point the
// client at their own loopback server.
std::string api_base_url() {
    if (build::kAutomation) {
        if (const char* url = std::getenv("TVRL_API_BASE_URL"); url != nullptr && *url != '\0')
            return url;
    }
    return build::kApiBaseUrl;
}

}  // namespace

int run_app(int argc, char** argv) {
    // Answered on the terminal, before anything starts.
    if (has_flag(argc, argv, "--help")) {
        std::cout << usage();
        return EXIT_SUCCESS;
    }
    if (has_flag(argc, argv, "--version")) {
        std::cout << "TVRL " << build::kVersion << std::endl;
        return EXIT_SUCCESS;
    }

    // 1. The one ApiClient, with the stored session if there is one. Reading it is a round trip
    // to the Secret Service, so it runs while the toolkit starts instead of before it.
    auto api_ready = std::async(std::launch::async, [] {
        return std::make_shared<api::ApiClient>(
            api_base_url(),
            api::make_system_credential_store(std::string(api::kCredentialService),
                                              std::string(api::kCredentialAccount)));
    });

    // 2. The shell with the page scripts, then the commands and shell operations it serves.
    const bool automation = build::kAutomation && has_flag(argc, argv, "--automation");
    const std::string token = make_bridge_token();
    // What the dialogs return and what is dropped on the window: the files the page may upload.
    auto files = std::make_shared<FileGrants>();
    auto close_guard = std::make_shared<CloseGuard>();
    auto started = start_shell(app_config(automation, token, files, close_guard), argc, argv);
    if (!started) {
        std::cerr << kStartFailure << started.error() << std::endl;
        return EXIT_FAILURE;
    }
    if (std::holds_alternative<HandedOver>(started.value())) return EXIT_SUCCESS;
    Shell& app_shell = *std::get<std::unique_ptr<Shell>>(started.value());
    const auto api = api_ready.get();
    auto operations = commands::native_commands(api, files);
    for (auto& operation : shell_operations(app_shell.platform(), files)) {
        operations.push_back(std::move(operation));
    }
    operations.push_back(close_operation(close_guard));
    std::optional<Bridge> bridge;
    try {
        bridge.emplace(std::move(operations), app_origins(), token,
                       app_shell.platform().main_thread_post());
    } catch (const std::invalid_argument& e) {
        std::cerr << kStartFailure << e.what() << std::endl;
        return EXIT_FAILURE;
    }

    // 3-4. Window "main" on the start page until it is closed.
    if (const auto ran = app_shell.run(*bridge); !ran) {
        std::cerr << kStartFailure << ran.error() << std::endl;
        return EXIT_FAILURE;
    }
    // Requests still in flight would outlive the client they use; nothing is saved at exit, so
    // end without running destructors under them.
    if (bridge->tasks_in_flight() > 0) std::_Exit(EXIT_SUCCESS);
    return EXIT_SUCCESS;
}

}  // namespace tvrl::desktop
