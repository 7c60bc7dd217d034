/*
 * Seeds the call log: each call gets a time, a direction, an outcome and a worker, often a lead,
 * and for some answered calls a recording.
 */
#include "common.hpp"
#include "media.hpp"

namespace tvrl::demo::seed {

void seed_calls(SeedContext& ctx, const std::vector<Staff>& staff,
                const std::vector<LeadInfo>& leads) {
    Connection& db = ctx.db;
    Rng& rng = ctx.rng;
    const std::int64_t now = ctx.now;
    // Neither team nor leads may be empty, because pick() would then read the first item of an
    // empty list.
    const auto team = workers(staff);
    std::int64_t recordings = 0;
    const std::int64_t count = 80 * ctx.scale;
    for (std::int64_t i = 0; i < count; ++i) {
        // Calls stand 9 hours apart, so 80 of them cover 30 days. Dividing by the scale keeps that
        // span for a larger agency: at scale 10 there are 800 calls 54 minutes apart. The random
        // part is subtracted, so no call lies in the future.
        const std::int64_t at = now - (count - i) * 9 * 3600 / ctx.scale - rng.below(3600);
        const bool inbound = rng.chance(60);
        const std::int64_t outcome = rng.below(10);
        // Outcomes 0 to 6 are answered, 7 and 8 missed and 9 busy: 70, 20 and 10 percent.
        const std::string status = outcome < 7 ? "Отвечен" : (outcome < 9 ? "Пропущен" : "Занято");
        std::optional<std::int64_t> lead;
        // Drawn even when a lead's phone replaces it below, so that the caller number agrees with
        // the linked lead.
        std::string number = mobile_phone(rng);
        if (rng.chance(60)) {
            const auto& l = rng.pick(leads);
            lead = l.id;
            number = l.phone;
        }
        std::optional<std::int64_t> duration;
        std::optional<std::string> recording;
        if (status == "Отвечен") {
            duration = rng.between(15, 600);
            // The limit is tested first, so once it is reached no further chance is drawn. The
            // voice is drawn even when the file is only linked.
            if (recordings < 15 * ctx.scale && rng.chance(40)) {
                const auto voice = static_cast<std::uint64_t>(rng.below(300));
                // Beyond the sample's fifteen, a larger agency links to them.
                recording =
                    ctx.shared_file("recording " + std::to_string(recordings++ % 15), "recordings",
                                    "call.wav", [&] { return render_speech_wav(3.0, voice); });
            }
        }
        db.insert(
            "INSERT INTO calls (call_date, direction, caller_number, status, duration, lead_id, "
            "user_id, recording_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {iso_utc(at), std::string(inbound ? "Inbound" : "Outbound"), number, status,
             nullable(duration), nullable(lead), rng.pick(team).id, nullable(recording)});
    }
}

}  // namespace tvrl::demo::seed
