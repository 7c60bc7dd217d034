/*
 * Inserts 50 tasks per unit of scale, each built from a random lead, object and team member. The
 * kind of title decides whether the task is linked to the object. The choices draw from the shared
 * ctx.rng, so adding, removing or moving a draw changes the values that later draws receive.
 */
#include "catalogue.hpp"
#include "common.hpp"

namespace tvrl::demo::seed {

void seed_tasks(SeedContext& ctx, const std::vector<Staff>& staff,
                const std::vector<ObjectInfo>& objects, const std::vector<LeadInfo>& leads) {
    Connection& db = ctx.db;
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    static constexpr std::string_view descriptions[] = {"Уточнить удобное время и адрес.",
                                                        "Взять с собой копии документов.",
                                                        "Согласовать с руководителем отдела.", ""};
    const auto team = workers(staff);
    for (std::int64_t i = 0; i < 50 * ctx.scale; ++i) {
        // Lead and object are both drawn on each pass, even though a title uses at most one of
        // them, so the number of draws does not depend on the kind of task.
        const auto& lead = rng.pick(leads);
        const auto& object = rng.pick(objects);
        std::string title;
        std::optional<std::int64_t> related;
        switch (rng.below(6)) {
            case 0:
                title = "Позвонить клиенту: " + lead.name;
                break;
            case 1:
                title = "Показ объекта «" + object.title + "»";
                related = object.id;
                break;
            case 2:
                title = "Подготовить договор по объекту #" + std::to_string(object.id);
                related = object.id;
                break;
            case 3:
                title = "Обновить фото объекта #" + std::to_string(object.id);
                related = object.id;
                break;
            case 4:
                title = "Проверить документы собственника";
                related = object.id;
                break;
            default:
                title = "Отправить подборку объектов: " + lead.name;
                break;
        }
        // Repeated entries act as weights: New, InProgress and Done each hold two of the eight
        // places, Postponed and Canceled one each.
        static constexpr std::string_view statuses[] = {
            "New", "InProgress", "New", "Done", "InProgress", "Postponed", "Done", "Canceled"};
        const std::string status(rng.pick(statuses));
        const std::string priority(codes::task_priorities[static_cast<std::size_t>(rng.below(4))]);
        // Some tasks are overdue on purpose of the range: -2 days and 5 hours give a due time 43
        // hours before now.
        const std::int64_t due = now + rng.between(-10, 14) * kDay + rng.below(8) * 3600;
        const std::string description(rng.pick(descriptions));
        const auto& who = rng.pick(team);
        // A braced list is evaluated left to right, so the draws inside it happen in a fixed
        // order. When chance(95) fails the task has no assignee, but it still has a creator.
        db.insert(
            "INSERT INTO tasks (title, description, priority, status, due_at, assigned_to_user_id, "
            "related_object_id, created_by_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {title, description.empty() ? SqlValue(nullptr) : SqlValue(description), priority,
             status, rng.chance(90) ? SqlValue(iso_utc(due)) : SqlValue(nullptr),
             rng.chance(95) ? SqlValue(who.id) : SqlValue(nullptr), nullable(related), who.id,
             iso_utc(now - rng.between(1, 20) * kDay)});
    }
}

}  // namespace tvrl::demo::seed
