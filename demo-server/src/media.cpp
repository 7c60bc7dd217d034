/*
 * Draws sample photos and avatars with cairo and synthesises speech-like audio, returning finished
 * PNG or WAV bytes in a string. The pictures are painted on a Canvas in coordinates proportional
 * to its size, then encoded by its png method. The variant number is the only source of variety:
 * remainders, shifts and a seeded generator turn it into colours, counts and positions. Nothing is
 * kept between calls, so changing any constant or the order of generator draws changes the output
 * for existing variants.
 */
#include "media.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tvrl::demo {
namespace {

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Owns a surface and the context drawing on it. The order of the fields matters: cr is built from
// surface, and it is destroyed first because members go in reverse order.
struct Canvas {
    std::unique_ptr<cairo_surface_t, SurfaceCloser> surface;
    std::unique_ptr<cairo_t, ContextCloser> cr;

    Canvas(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr(cairo_create(surface.get())) {}

    std::string png() {
        std::string out;
        // Cairo hands over the PNG in chunks, so each one is appended to the string passed as the
        // closure.
        auto write = [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        };
        cairo_surface_flush(surface.get());
        // An invalid surface, for example one asked for with a negative size, also reports its
        // error here, so earlier drawing calls need no checks of their own.
        if (cairo_surface_write_to_png_stream(surface.get(), write, &out) != CAIRO_STATUS_SUCCESS) {
            throw std::runtime_error("не удалось построить изображение");
        }
        return out;
    }
};

struct Colour {
    double r, g, b;
};

// A small palette walk keyed by the variant: believable, varied, never garish.
Colour palette(std::uint64_t variant, std::size_t slot) {
    static constexpr std::array<Colour, 8> colours{{{0.82, 0.71, 0.55},
                                                    {0.70, 0.45, 0.36},
                                                    {0.88, 0.86, 0.80},
                                                    {0.55, 0.62, 0.70},
                                                    {0.93, 0.83, 0.62},
                                                    {0.62, 0.55, 0.50},
                                                    {0.78, 0.80, 0.74},
                                                    {0.46, 0.52, 0.44}}};
    // The slot both divides the variant and shifts the result, so parts of one picture tend to
    // differ in colour. Variant 10 with slot 2 gives 10 / 3 = 3, plus 6 is 9, and 9 % 8 selects
    // entry 1. The slot + 1 keeps slot 0 from dividing by zero.
    return colours[(variant / (slot + 1) + slot * 3) % colours.size()];
}

void fill(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void sky(cairo_t* cr, double w, double h, std::uint64_t variant) {
    auto gradient = cairo_pattern_create_linear(0, 0, 0, h);
    // Ranges from 0 to 0.16, so the red at the bottom of the sky peaks at 0.96 and stays within
    // cairo's 0 to 1.
    double warm = static_cast<double>(variant % 5) * 0.04;
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.38 + warm, 0.60, 0.86);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.80 + warm, 0.88, 0.95);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void facade(cairo_t* cr, double w, double h, std::uint64_t v) {
    sky(cr, w, h * 0.8, v);
    fill(cr, {0.45, 0.55, 0.38});
    cairo_rectangle(cr, 0, h * 0.8, w, h * 0.2);
    cairo_fill(cr);
    // Gives 2 to 9 floors and, below, 3 to 6 columns. Variant 21 makes 2 + 5 = 7 floors, 3 + 2 = 5
    // columns and a house 0.45 of the picture wide.
    const int floors = 2 + static_cast<int>(v % 8);
    const int columns = 3 + static_cast<int>((v / 8) % 4);
    const double bw = w * (0.45 + static_cast<double>(v % 3) * 0.1);
    const double bx = (w - bw) / 2;
    // Up to four floors each take 0.14 of the height; from five on they share 0.65 of it, so a
    // tall house never runs off the top.
    const double floor_h = std::min(h * 0.65 / floors, h * 0.14);
    const double bh = floor_h * floors;
    // The base lies at 0.82 of the height, slightly below the grass line at 0.8, so the house
    // stands in the grass instead of hovering at its edge.
    const double by = h * 0.82 - bh;
    fill(cr, palette(v, 0));
    cairo_rectangle(cr, bx, by, bw, bh);
    cairo_fill(cr);
    if (floors <= 3) {  // low houses get a pitched roof
        fill(cr, palette(v, 1));
        cairo_move_to(cr, bx - bw * 0.06, by);
        cairo_line_to(cr, bx + bw / 2, by - bh * 0.45);
        cairo_line_to(cr, bx + bw * 1.06, by);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    const double cell_w = bw / columns;
    for (int f = 0; f < floors; ++f) {
        for (int c = 0; c < columns; ++c) {
            // Each window reads its own bit of the variant. The largest index is 8 * 6 + 5 = 53,
            // so the remainder does not make windows share bits at these limits, and it keeps the
            // shift below 64 if the limits grow.
            bool lit = ((v >> ((f * columns + c) % 60)) & 1U) != 0;
            cairo_set_source_rgb(cr, lit ? 0.98 : 0.32, lit ? 0.92 : 0.42, lit ? 0.66 : 0.55);
            cairo_rectangle(cr, bx + c * cell_w + cell_w * 0.25, by + f * floor_h + floor_h * 0.22,
                            cell_w * 0.5, floor_h * 0.5);
            cairo_fill(cr);
        }
    }
}

void interior(cairo_t* cr, double w, double h, std::uint64_t v) {
    fill(cr, palette(v, 2));  // walls
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    fill(cr, palette(v, 5));  // floor
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, w * 0.18, h * 0.7);
    cairo_line_to(cr, w * 0.82, h * 0.7);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The left edge lies between 0.25 and 0.49 of the width; with a window 0.28 wide the right
    // edge reaches 0.77 at most.
    const double wx = w * (0.25 + static_cast<double>(v % 4) * 0.08);  // window with a view
    sky(cr, 0, 0, v);
    auto gradient = cairo_pattern_create_linear(0, h * 0.15, 0, h * 0.5);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.45, 0.66, 0.90);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.85, 0.92, 0.97);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, wx, h * 0.15, w * 0.28, h * 0.38);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_set_line_width(cr, w * 0.012);
    cairo_rectangle(cr, wx, h * 0.15, w * 0.28, h * 0.38);
    // Moving begins a new subpath without dropping the rectangle, so one stroke draws both the
    // frame and the bar in the middle.
    cairo_move_to(cr, wx + w * 0.14, h * 0.15);
    cairo_line_to(cr, wx + w * 0.14, h * 0.53);
    cairo_stroke(cr);
    fill(cr, palette(v, 3));  // a sofa
    cairo_rectangle(cr, w * 0.5, h * 0.6, w * 0.36, h * 0.16);
    cairo_fill(cr);
    fill(cr, palette(v, 4));
    cairo_rectangle(cr, w * 0.5, h * 0.53, w * 0.36, h * 0.08);
    cairo_fill(cr);
}

void land(cairo_t* cr, double w, double h, std::uint64_t v) {
    // The horizon lies between 0.45 and 0.57 of the height, and the ground starts exactly where
    // the sky ends, leaving no unpainted strip.
    const double horizon = h * (0.45 + static_cast<double>(v % 4) * 0.04);
    sky(cr, w, horizon, v);
    fill(cr, {0.50 + static_cast<double>(v % 3) * 0.07, 0.60 + static_cast<double>(v % 2) * 0.06,
              0.36});
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_fill(cr);
    // Gives 2 to 7 trees, so the largest shift in the loop is 5 + 6 * 4 = 29, well inside 64 bits.
    const int trees = 2 + static_cast<int>((v >> 3) % 6);
    for (int i = 0; i < trees; ++i) {  // trees on the horizon
        double x = w * static_cast<double>((v >> (5 + i * 4)) % 97) / 97.0;
        double r = h * (0.04 + static_cast<double>((v >> (7 + i * 3)) % 5) * 0.01);
        cairo_set_source_rgb(cr, 0.22, 0.40 + static_cast<double>(i % 3) * 0.04, 0.22);
        cairo_arc(cr, x, horizon - r * 0.6, r, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
    // Yields 0 to 0.11. The rightmost corner therefore reaches 0.85 + 0.11 = 0.96 of the width and
    // the boundary stays inside the picture.
    auto jitter = [&](int shift) { return static_cast<double>((v >> shift) % 12) / 100.0; };
    cairo_set_source_rgb(cr, 0.55, 0.40, 0.25);  // the plot's boundary
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, w * (0.05 + jitter(40)), h * 0.92);
    cairo_line_to(cr, w * (0.2 + jitter(44)), horizon + h * (0.08 + jitter(48) / 2));
    cairo_line_to(cr, w * (0.75 + jitter(52)), horizon + h * (0.08 + jitter(56) / 2));
    cairo_line_to(cr, w * (0.85 + jitter(60)), h * 0.94);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

}  // namespace

// The scene painters cover the whole canvas themselves; a new scene must do the same, or the
// surface's initial black shows through.
std::string render_photo_png(Scene scene, std::uint64_t variant, int width, int height) {
    Canvas canvas(width, height);
    auto* cr = canvas.cr.get();
    const double w = width, h = height;
    switch (scene) {
        case Scene::Facade:
            facade(cr, w, h, variant);
            break;
        case Scene::Interior:
            interior(cr, w, h, variant);
            break;
        case Scene::Land:
            land(cr, w, h, variant);
            break;
    }
    return canvas.png();
}

std::string render_avatar_png(std::uint64_t variant, int size) {
    // A silhouette rather than initials: text would pull in fontconfig, whose process-wide
    // caches are never released.
    Canvas canvas(size, size);
    auto* cr = canvas.cr.get();
    const double s = size;
    // Slot 3 divides the variant by 4, so neighbouring variants share a background: 0 to 3 all
    // give entry 9 % 8 = 1.
    const Colour bg = palette(variant, 3);
    cairo_set_source_rgb(cr, bg.r * 0.8, bg.g * 0.8, bg.b * 0.9);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_arc(cr, s / 2, s * 0.4, s * 0.18, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // Since y grows downwards, angles from pi to 2 pi trace the upper half. The shoulders peak at
    // 0.64 of the size, just under the head, which ends at 0.58.
    cairo_arc(cr, s / 2, s * 1.02, s * 0.38, std::numbers::pi, 2 * std::numbers::pi);
    cairo_fill(cr);
    return canvas.png();
}

std::string render_speech_wav(double seconds, std::uint64_t variant) {
    // Not words, but it sounds like someone talking: syllables of a voiced tone whose pitch
    // falls through each phrase, vowel-like colour from two formant peaks over the harmonics,
    // and short pauses between words.
    constexpr std::uint32_t rate = 8000;
    // 2.5 seconds make 20000 samples. The length must not be negative, because converting a
    // negative double to an unsigned type is undefined.
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    struct Vowel {
        double f1, f2;
    };
    static constexpr Vowel vowels[] = {
        {700, 1200}, {500, 1800}, {300, 2200}, {450, 900}, {350, 700}};
    const double base_pitch = 110.0 + static_cast<double>(variant % 7) * 15.0;  // male to female

    std::vector<double> wave(samples, 0.0);
    std::uint64_t state = variant * 6364136223846793005ULL + 1442695040888963407ULL;
    auto next = [&](double lo, double hi) {  // a small deterministic generator
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so the
        // fraction is at least 0 and below 1. The multiplication above is meant to wrap, which
        // unsigned arithmetic allows.
        return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    double t = 0.15;
    double phase = 0;
    int syllable = 0;
    // A syllable lasts at most 0.26 s, so one that starts before this limit also ends inside the
    // recording. Lengths of 0.45 s or less get no syllable and stay silent.
    while (t < seconds - 0.3) {
        const double length = next(0.12, 0.26);
        // The upper bound stays under 5, so truncation gives an index from 0 to 4, inside the
        // vowel table.
        const Vowel v = vowels[static_cast<std::size_t>(next(0, 4.999))];
        // The factor falls from 1.15 to 0.99 over five syllables and then starts again: with a
        // base of 110 the pitch goes from 126.5 to 108.9 Hz.
        const double start_pitch = base_pitch * (1.15 - 0.04 * (syllable % 5));
        // The vowel's colour per harmonic, taken at the syllable's starting pitch.
        std::vector<double> colour;
        // Harmonics stop below 3600 Hz, which leaves room for the 1% vibrato under the 4000 Hz
        // limit of this sample rate; higher ones would fold back as noise. At 126.5 Hz this keeps
        // 28 harmonics.
        for (int k = 1; k * start_pitch < rate / 2.0 - 400; ++k) {
            const double f = k * start_pitch;
            colour.push_back((std::exp(-std::pow((f - v.f1) / 150, 2)) +
                              0.6 * std::exp(-std::pow((f - v.f2) / 200, 2)) + 0.05) /
                             k);
        }
        const auto from = static_cast<std::uint32_t>(t * rate);
        const auto to = std::min(samples, static_cast<std::uint32_t>((t + length) * rate));
        for (std::uint32_t i = from; i < to; ++i) {
            const double x = static_cast<double>(i - from) / rate;
            const double pitch = start_pitch * (1.0 - 0.12 * x / length) *
                                 (1 + 0.01 * std::sin(2 * std::numbers::pi * 5.5 * x));
            // The phase is accumulated rather than computed from the time, so it stays continuous
            // while the pitch glides and the tone does not click.
            phase += 2 * std::numbers::pi * pitch / rate;
            double sample = 0;
            for (std::size_t k = 0; k < colour.size(); ++k) {
                sample += colour[k] * std::sin(static_cast<double>(k + 1) * phase);
            }
            // Fades the syllable in from zero and out towards zero to avoid clicks. Since x does
            // not pass length, the sine is not negative and the fractional power stays defined.
            const double envelope = std::pow(std::sin(std::numbers::pi * x / length), 0.6);
            wave[i] += sample * envelope;
        }
        // Every third syllable ends a word and gets the longer pause. The draws share one
        // generator, so adding one here alters everything after it.
        t += length + (++syllable % 3 == 0 ? next(0.12, 0.3) : next(0.01, 0.04));
    }

    // Starting just above zero avoids dividing by zero when the whole recording is silent.
    double peak = 1e-9;
    for (double w : wave) peak = std::max(peak, std::abs(w));
    std::string out;
    // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 20000 samples give 40000 bytes of data,
    // 40036 here and a file of 40044.
    u32(36 + samples * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(samples * 2);
    for (double w : wave) {
        // Scales the loudest sample to 12000 of the possible 32767, which leaves headroom. The
        // signed step comes first so that negative values keep their two's complement bits.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(12000 * w / peak))));
    }
    return out;
}

}  // namespace tvrl::demo
