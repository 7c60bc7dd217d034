#pragma once

// Shared by the seed files of the sample agency: one file per domain, called in order by
// seed_agency() (seed.cpp). A seed file takes what it needs from SeedContext and from the
// records of the domains seeded before it.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "db.hpp"
#include "files.hpp"

namespace tvrl::demo::seed {

inline constexpr std::int64_t kDay = 86400;
// How many objects the sample agency (scale 1) has.
inline constexpr std::int64_t kSampleObjects = 60;

// mt19937_64's output sequence is fixed by the standard, unlike the library's distributions,
// so the sample is the same with every compiler.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t next() { return engine_(); }
    std::int64_t below(std::int64_t n) {
        return n <= 0 ? 0 : static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n));
    }
    std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(N)))];
    }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(items.size())))];
    }

  private:
    std::mt19937_64 engine_;
};

// What every seed file works with. The order in which the files draw from `rng` fixes the
// sample: a file that draws more (or earlier) changes every record seeded after it.
// `scale` multiplies every count of records (objects, leads, tasks, calls, activity…) for a larger
// agency; the records beyond the sample's count draw after it, so scale 1 is the sample itself.
struct SeedContext {
    Connection& db;
    const FileStore& files;
    Rng& rng;
    std::int64_t now;
    std::int64_t scale = 1;
    // Files rendered once and shared (hard-linked) by the records of a larger agency beyond the
    // sample's: key → stored path.
    std::map<std::string, std::string> shared_files = {};

    // A stored file for `key`: rendered by `make` the first time, a link to it afterwards.
    template <typename Make>
    std::string shared_file(const std::string& key, std::string_view folder, std::string_view name,
                            Make&& make) {
        auto found = shared_files.find(key);
        if (found != shared_files.end()) return files.link(found->second);
        return shared_files[key] = files.save(folder, name, make());
    }
};

// --- records later domains refer to ---

struct Staff {
    std::int64_t id;
    std::string name;
    std::string role;
    std::int64_t office;
    bool active;
};

struct ObjectInfo {
    std::int64_t id;
    std::string title;
    std::string deal_type;
    std::string status;
    double price;
    std::int64_t manager;
};

struct Person {
    std::string first, last;
    bool female;
    std::string full() const { return first + " " + last; }
};

struct ClientRef {
    std::int64_t id;
    Person person;
    std::string phone;
    std::optional<std::string> email;
};

struct LeadInfo {
    std::int64_t id;
    std::string name;
    std::string phone;
    std::optional<std::int64_t> manager;
};

// --- helpers ---

// Notes on clients and comments in the history of leads.
inline constexpr std::string_view kLeadComments[] = {
    "Клиент просил перезвонить на следующей неделе.",
    "Отправил подборку из пяти объектов в Telegram.",
    "Одобрена ипотека в Сбербанке, ищем вариант до конца месяца.",
    "Не берёт трубку, написал в WhatsApp.", "Клиент сравнивает с предложением другого агентства."};

std::string translit(std::string_view text);
std::string two(std::int64_t n);  // two digits, zero-padded
std::string mobile_phone(Rng& rng);
Person random_person(Rng& rng);
std::string day_of(std::int64_t epoch);  // "2024-03-05"
// The members who carry records: everyone active but the administrator and the viewer (the
// owner still sells, as owners of small agencies do).
std::vector<Staff> workers(const std::vector<Staff>& staff);

// --- the domains, in the order seed_agency() calls them ---

void seed_agency_settings(SeedContext& ctx);      // settings.cpp
void seed_offices(SeedContext& ctx);              // offices.cpp
void seed_platforms(SeedContext& ctx);            // publications.cpp
void seed_plans(SeedContext& ctx);                // billing.cpp
void seed_roles(SeedContext& ctx);                // roles.cpp
std::vector<Staff> seed_staff(SeedContext& ctx);  // team.cpp
std::vector<ObjectInfo> seed_objects(SeedContext& ctx, const std::vector<Staff>& staff);
// Per object, called by seed_objects in this order (photos.cpp, comments.cpp, publications.cpp,
// analytics.cpp).
// `index` counts the objects from 0: those beyond the sample's share its rendered photos.
void seed_object_photos(SeedContext& ctx, std::int64_t object_id, std::int64_t index,
                        const std::string& status, bool is_land);
void seed_object_comments(SeedContext& ctx, std::int64_t object_id, std::int64_t created,
                          const std::vector<Staff>& team);
void seed_object_publications(SeedContext& ctx, std::int64_t object_id, bool listed);
void seed_object_views(SeedContext& ctx, std::int64_t object_id, bool listed);
// A new client first met at `created` (clients.cpp); called by seed_leads.
ClientRef seed_client(SeedContext& ctx, std::int64_t created);
std::vector<LeadInfo> seed_leads(SeedContext& ctx, const std::vector<Staff>& staff,
                                 const std::vector<ObjectInfo>& objects);
void seed_tasks(SeedContext& ctx, const std::vector<Staff>& staff,
                const std::vector<ObjectInfo>& objects, const std::vector<LeadInfo>& leads);
void seed_deals(SeedContext& ctx, const std::vector<ObjectInfo>& objects);
void seed_calls(SeedContext& ctx, const std::vector<Staff>& staff,
                const std::vector<LeadInfo>& leads);
void seed_member_activity(SeedContext& ctx, const std::vector<Staff>& staff,
                          const std::vector<ObjectInfo>& objects,
                          const std::vector<LeadInfo>& leads);  // team.cpp
void seed_subscription(SeedContext& ctx);                       // billing.cpp
void seed_api_keys(SeedContext& ctx);                           // api_keys.cpp
void seed_feed_gaps(SeedContext& ctx);                          // publications.cpp
// With --hostile, after everything else: the texts replaced by probes (hostile.cpp).
void seed_hostile_texts(SeedContext& ctx);

}  // namespace tvrl::demo::seed
