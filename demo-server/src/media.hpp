#pragma once

#include <cstdint>
#include <string>

namespace tvrl::demo {

enum class Scene { Facade, Interior, Land };

// Small generated pictures and sounds for the sample agency. Each call is a pure function of
// its arguments, so a seed always yields the same files.
std::string render_photo_png(Scene scene, std::uint64_t variant, int width, int height);
std::string render_avatar_png(std::uint64_t variant, int size);
std::string render_tone_wav(double seconds, double frequency_hz);

}  // namespace tvrl::demo
