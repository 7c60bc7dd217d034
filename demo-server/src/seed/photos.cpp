/*
 * Gives a listing its photos by rendering each scene at two sizes, saving the files and inserting
 * a row that points to both.
 */
#include "common.hpp"
#include "media.hpp"

namespace tvrl::demo::seed {

void seed_object_photos(SeedContext& ctx, std::int64_t object_id, std::int64_t index,
                        const std::string& status, bool is_land) {
    Rng& rng = ctx.rng;
    // Drafts have at most one photo; the first photo is the cover.
    const std::int64_t photo_count = status == "Draft" ? rng.below(2) : rng.between(2, 4);
    for (std::int64_t p = 0; p < photo_count; ++p) {
        // A plot shows land in every photo; other listings open with the facade as cover and
        // continue with interiors.
        const Scene scene = is_land ? Scene::Land : (p == 0 ? Scene::Facade : Scene::Interior);
        // One variant serves both sizes, so the thumbnail shows the same picture. Drawing it
        // before the branch uses the generator equally either way.
        const std::uint64_t variant = rng.next();
        std::string full, thumb;
        if (index < kSampleObjects) {
            full =
                ctx.files.save("photos", "photo.png", render_photo_png(scene, variant, 480, 320));
            // A third of the full size, with 320 / 3 rounded up to 107.
            thumb =
                ctx.files.save("photos", "thumb.png", render_photo_png(scene, variant, 160, 107));
        } else {
            // A larger agency draws a few photos per scene and links the rest to them.
            const std::string key = "photo " + std::to_string(static_cast<int>(scene)) + " " +
                                    std::to_string(variant % 6);
            // The key allows six variants per scene: 20 and 26 both leave 2 and share a picture.
            // The thumbnail needs its own key.
            full = ctx.shared_file(key, "photos", "photo.png",
                                   [&] { return render_photo_png(scene, variant, 480, 320); });
            thumb = ctx.shared_file(key + " thumb", "photos", "thumb.png",
                                    [&] { return render_photo_png(scene, variant, 160, 107); });
        }
        ctx.db.insert(
            "INSERT INTO object_photos (object_id, path, thumb_path, file_name, is_cover, "
            "sort_order) VALUES (?, ?, ?, ?, ?, ?)",
            {object_id, full, thumb, "фото-" + std::to_string(p + 1) + ".png",
             std::int64_t{p == 0 ? 1 : 0}, p});
    }
}

}  // namespace tvrl::demo::seed
