/*
 * Turns the command line into an Options value or a Russian error message, and supplies the help
 * text and the default data folder. Arguments are read once from left to right, and the first bad
 * one ends parsing with no options at all. Numbers go through one strict range-checked parser.
 * Nothing is printed and no folder is touched here; the caller does both.
 */
#include "options.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace tvrl::demo {
namespace {

// T decides what is accepted: from_chars takes a minus sign only for signed types, so "-1" is out
// of range for a port and not a number at all for the seed.
template <typename T>
std::optional<T> parse_number(const std::string& text, T min, T max) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The pointer check rejects trailing text: "80a" parses as 80 but stops before the end. Empty
    // text, a leading space or plus sign, and values too large for T fail through ec. Both bounds
    // are inclusive.
    if (ec != std::errc{} || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts; an empty or relative XDG_DATA_HOME is passed over in favour of
    // HOME.
    if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / "tvrl-demo";
    const char* home = std::getenv("HOME");
    // Without a usable HOME the folder ends up under the current directory, so it then depends on
    // where the program is started.
    std::filesystem::path base = (home != nullptr && *home != '\0') ? home : ".";
    return base / ".local" / "share" / "tvrl-demo";
}

// The defaults and limits in this text are typed by hand, so a change in Options or in the ranges
// of parse_options has to be repeated here.
std::string usage_text() {
    return "Использование: tvrl-demo-server [параметры]\n"
           "Демо-сервер CRM TVRL с примером агентства, только для локальной работы.\n"
           "\n"
           "  --port N            порт на 127.0.0.1 (по умолчанию 8787; 0 — выбрать свободный)\n"
           "  --data-dir ПАПКА    папка с базой и файлами\n"
           "                      (по умолчанию $XDG_DATA_HOME/tvrl-demo или "
           "~/.local/share/tvrl-demo)\n"
           "  --reset             удалить данные и заполнить папку заново\n"
           "  --seed N            зерно генерации примера агентства (по умолчанию 1);\n"
           "                      действует при первом запуске и вместе с --reset\n"
           "  --hostile           все тексты примера заменить пробами (разметка, скрипты,\n"
           "                      javascript:-адреса, длинные слова) для проверки интерфейса;\n"
           "                      действует при первом запуске и вместе с --reset\n"
           "  --scale N           агентство в N раз больше примера (объекты, заявки, клиенты,\n"
           "                      задачи, звонки…) для замеров; при первом запуске и с --reset\n"
           "  --log               журнал запросов в stderr: метод, путь, код ответа, мс\n"
           "                      (без параметров запроса, заголовков и тел)\n"
           "  --access-ttl СЕК    срок жизни токена доступа в секундах (по умолчанию 900)\n"
           "  --refresh-grace СЕК сколько секунд заменённый токен обновления ещё действует\n"
           "                      (параллельные обновления одного клиента; по умолчанию 30)\n"
           "  --head-timeout СЕК  за сколько секунд клиент должен передать заголовки запроса\n"
           "                      (по умолчанию 10)\n"
           "  --body-timeout СЕК  за сколько секунд клиент должен передать тело запроса\n"
           "                      (по умолчанию 60)\n"
           "  --help              показать эту справку\n";
}

// A repeated parameter overrides the earlier one, so "--port 1 --port 2" gives 2. Values must be
// separate arguments; "--port=80" is reported as unknown.
ParsedOptions parse_options(const std::vector<std::string>& args) {
    Options opts;
    // Set before the loop so that --data-dir can replace it.
    opts.data_dir = default_data_dir();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves the loop index on, so the value is not read again as a parameter; call it once per
        // parameter. It takes whatever follows, even another flag: "--port --help" fails as a bad
        // port.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a later mistake still wins over the help request.
            opts.help = true;
        } else if (arg == "--reset") {
            opts.reset = true;
        } else if (arg == "--hostile") {
            opts.hostile = true;
        } else if (arg == "--log") {
            opts.log = true;
        } else if (arg == "--scale") {
            auto v = value();
            // 1000 times the sample is about a gigabyte of database: plenty for any benchmark.
            auto scale = v ? parse_number<std::int64_t>(*v, 1, 1000) : std::nullopt;
            // A missing value and a bad number share this message; value_or leaves the end blank
            // when there was nothing to quote.
            if (!scale) return {std::nullopt, "неверный масштаб (1–1000): " + v.value_or("")};
            opts.scale = *scale;
        } else if (arg == "--port" || arg == "--data-dir" || arg == "--seed" ||
                   arg == "--access-ttl" || arg == "--refresh-grace" || arg == "--head-timeout" ||
                   arg == "--body-timeout") {
            auto v = value();
            if (!v) return {std::nullopt, "не указано значение параметра " + arg};
            if (arg == "--port") {
                // Port 0 is allowed on purpose, since it asks the system for a free port.
                auto port = parse_number<int>(*v, 0, 65535);
                if (!port) return {std::nullopt, "неверный порт: " + *v};
                opts.port = *port;
            } else if (arg == "--data-dir") {
                // An empty argument is refused here, for instance one from an unset shell variable
                // in quotes; otherwise it would silently replace the default folder.
                if (v->empty()) return {std::nullopt, "пустой путь в --data-dir"};
                opts.data_dir = *v;
            } else if (arg == "--seed") {
                auto seed =
                    parse_number<std::uint64_t>(*v, 0, std::numeric_limits<std::uint64_t>::max());
                if (!seed) return {std::nullopt, "неверное зерно: " + *v};
                // Options keeps the seed optional, so a seed of 1 given here can still be told
                // apart from none given.
                opts.seed = *seed;
            } else if (arg == "--refresh-grace") {
                auto grace = parse_number<std::int64_t>(*v, 0, 600);
                if (!grace) return {std::nullopt, "неверный запас для обновления (0–600 с): " + *v};
                opts.refresh_grace_seconds = *grace;
            } else if (arg == "--head-timeout") {
                // Unlike the refresh grace and the token lifetime, both timeouts start at 1, so
                // zero is refused.
                auto timeout = parse_number<std::int64_t>(*v, 1, 300);
                if (!timeout) return {std::nullopt, "неверное время на заголовки (1–300 с): " + *v};
                opts.head_timeout_seconds = *timeout;
            } else if (arg == "--body-timeout") {
                auto timeout = parse_number<std::int64_t>(*v, 1, 3600);
                if (!timeout) return {std::nullopt, "неверное время на тело (1–3600 с): " + *v};
                opts.body_timeout_seconds = *timeout;
            } else {
                // A day at most: longer lifetimes defeat the point of short-lived access tokens.
                auto ttl = parse_number<std::int64_t>(*v, 0, 86400);
                // This last branch serves --access-ttl only because the outer condition lists the
                // names. A name added there without its own branch would be read as a token
                // lifetime.
                if (!ttl) return {std::nullopt, "неверный срок жизни токена (0–86400 с): " + *v};
                opts.access_ttl_seconds = *ttl;
            }
        } else {
            return {std::nullopt, "неизвестный параметр: " + arg};
        }
    }
    return {opts, {}};
}

}  // namespace tvrl::demo
