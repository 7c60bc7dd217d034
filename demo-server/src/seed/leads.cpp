/*
 * Fills the leads table, oldest lead first, together with the clients behind the leads and a log
 * of what happened to each lead. A lead's age is computed first, since it steers the status, and
 * the status in turn decides whether a manager must be set and how long the log gets. Listings
 * have to be seeded beforehand, because leads link to active ones. The returned list carries the
 * new row ids along with contact and manager.
 */
#include <algorithm>

#include "catalogue.hpp"
#include "common.hpp"

namespace tvrl::demo::seed {
namespace {

// Repeated entries in the table act as weights: three of the ten are InProgress and two each are
// Won and Lost, so an old lead can still come out as New, but rarely.
std::string lead_status(Rng& rng, std::int64_t age_days) {
    // Fresh leads are mostly new; older ones have moved on.
    if (age_days < 3) return rng.chance(70) ? "New" : "InProgress";
    static constexpr std::string_view later[] = {"InProgress", "InProgress", "Scheduled",  "Won",
                                                 "Lost",       "New",        "InProgress", "Won",
                                                 "Lost",       "Spam"};
    return std::string(rng.pick(later));
}

std::string source_label(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"Visitka", "визитка"},
        {"ObjectPage", "карточка объекта"},
        {"Phone", "телефон"},
        {"Avito", "Авито"},
        {"CIAN", "ЦИАН"},
        {"YandexRealty", "Яндекс"},
        {"DomClick", "ДомКлик"},
        {"Mobile", "мобильное приложение"},
        {"Import", "импорт"},
        {"Telegram", "Telegram"},
        {"Manual", "вручную"},
        {"Api", "API"},
        {"Other", "другой источник"}};
    for (auto [c, label] : labels)
        if (c == code) return std::string(label);
    // A code without a label is shown as it is, so a new source still gives a readable log line.
    return std::string(code);
}
}  // namespace

std::vector<LeadInfo> seed_leads(SeedContext& ctx, const std::vector<Staff>& staff,
                                 const std::vector<ObjectInfo>& objects) {
    Connection& db = ctx.db;
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    static constexpr std::string_view messages[] = {
        "Здравствуйте! Интересует объект, можно ли посмотреть в выходные?",
        "Ищем двухкомнатную квартиру в районе ФМР, бюджет до 7 млн.",
        "Хочу продать квартиру, нужна оценка.",
        "Актуально ли объявление? Торг возможен?",
        "Нужна аренда на длительный срок, с животными.",
        "Рассматриваем покупку дома с участком под ипотеку.",
        "Перезвоните, пожалуйста, после 17:00."};
    const auto team = workers(staff);
    std::vector<ObjectInfo> active;
    for (const auto& o : objects)
        if (o.status == "Active") active.push_back(o);

    std::vector<ClientRef> clients;
    std::vector<LeadInfo> leads;
    const std::int64_t count = 120 * ctx.scale;
    for (std::int64_t i = 0; i < count; ++i) {
        // Lead ages spread over two months, denser in recent weeks.
        const std::int64_t rank = (count - 1 - i) / ctx.scale;
        // Squaring the rank bunches leads near today: rank 119 gives 14161 / 240 = 59 days, rank
        // 60 gives 15, and ranks up to 15 give 0. Dividing by the scale above lets a larger agency
        // have more leads per rank over the same two months.
        const std::int64_t age = rank * rank / 240;
        const std::int64_t created = now - age * kDay - rng.below(kDay / 2) - 3600;
        ClientRef client;
        // The empty check comes first, so the first lead creates a client; later ones reuse an
        // earlier client in about 30% of cases.
        if (!clients.empty() && rng.chance(30)) {
            client = rng.pick(clients);
        } else {
            client = seed_client(ctx, created);
            clients.push_back(client);
        }
        const std::string status = lead_status(rng, age);
        // The bound is written out, so it must not exceed the length of codes::lead_sources.
        const std::string source(codes::lead_sources[static_cast<std::size_t>(rng.below(13))]);
        std::optional<std::int64_t> manager;
        // Any lead past New has a manager, which the log entries below rely on as their author; a
        // New one may still be unassigned.
        if (status != "New" || rng.chance(60)) {
            manager = rng.pick(team).id;
        }
        std::optional<std::int64_t> object;
        if (rng.chance(50) && !active.empty()) {
            object = rng.pick(active).id;
        }
        // Only Telegram leads may lack a phone, and only in the row: the LeadInfo below takes the
        // client's number regardless.
        const bool phone_known = source != "Telegram" || rng.chance(50);
        std::int64_t id = db.insert(
            "INSERT INTO leads (contact_name, phone, email, message, source, status, "
            "assigned_manager_id, object_id, client_id, consent_given, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {client.person.full(), phone_known ? SqlValue(client.phone) : SqlValue(nullptr),
             nullable(client.email),
             rng.chance(80) ? SqlValue(std::string(rng.pick(messages))) : SqlValue(nullptr), source,
             status, nullable(manager), nullable(object), client.id,
             std::int64_t{rng.chance(90) ? 1 : 0}, iso_utc(created)});
        leads.push_back({id, client.person.full(), client.phone, manager});

        // The lead arrives by itself; what follows is the manager's doing.
        auto activity = [&](std::int64_t at, const char* type, std::string text,
                            std::optional<std::int64_t> author) {
            // Follow-up times are offsets from the creation time and could pass the present for a
            // lead an hour old, so they are capped at one minute ago.
            db.insert(
                "INSERT INTO lead_activities (lead_id, at, type, text, user_id) VALUES (?, ?, ?, "
                "?, ?)",
                {id, iso_utc(std::min(at, now - 60)), std::string(type), std::move(text),
                 nullable(author)});
        };
        activity(created, "Создана", "Заявка поступила: " + source_label(source), std::nullopt);
        if (status == "New") continue;
        std::int64_t at = created + 1800 + rng.below(3 * 3600);
        activity(at, "Назначение", "Назначен ответственный", manager);
        activity(at + 600, "Звонок",
                 "Исходящий звонок, " + std::to_string(rng.between(1, 9)) + " мин.", manager);
        if (rng.chance(60)) {
            // Moving the base time itself, by 12 to 36 hours, keeps the order call, comment,
            // status change, as the last entry is timed from it.
            at += kDay / 2 + rng.below(kDay);
            activity(at, "Комментарий", std::string(rng.pick(kLeadComments)), manager);
        }
        activity(at + 3600, "Статус",
                 "Статус изменён на «" + std::string(codes::lead_status_label(status)) + "»",
                 manager);
    }
    return leads;
}
}  // namespace tvrl::demo::seed
