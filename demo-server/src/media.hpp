#pragma once

#include <cstdint>
#include <string>

namespace tvrl::demo {

enum class Scene { Facade, Interior, Land };

// Small generated pictures and sounds for the sample agency. Each call is a pure function of
// its arguments, so a seed always yields the same files.
std::string render_photo_png(Scene scene, std::uint64_t variant, int width, int height);
std::string render_avatar_png(std::uint64_t variant, int size);
// A mono 8 kHz WAV that sounds like speech from afar (a call's recording).
std::string render_speech_wav(double seconds, std::uint64_t variant);

}  // namespace tvrl::demo
