// What the listener hears of the speaker's level: `flat` is the level itself (freed of DC), `cone`
// adds the response of a PC speaker cone in its case, which passes little below its resonance and
// rolls off the highs, among them most of the PWM carrier's hiss.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pcsim {

enum class SpeakerResponse { Flat, Cone };

// The cone model. The figures come from published measurements of the small cones that PC cases
// carry: a resonance near 120 Hz, below which the cone in its closed case falls off at 12 dB per
// octave (here a second-order high-pass), and a roll-off from about 4.3 kHz, where the cone's mass
// and the voice coil's inductance act together (a third-order low-pass). It models the kind, not
// one measured speaker. The filters are Butterworth sections designed for the audio rate by the
// bilinear transform (liquid-dsp).
struct ConeModel {
  static constexpr double kHighPassHz = 120;
  static constexpr unsigned kHighPassOrder = 2;
  static constexpr double kLowPassHz = 4300;
  static constexpr unsigned kLowPassOrder = 3;
};

std::optional<SpeakerResponse> parse_speaker_response(std::string_view name);
const char* speaker_response_name(SpeakerResponse r);

// Filters audio at `rate` in place through the response (Flat leaves it as it is).
void apply_speaker_response(std::span<float> audio, unsigned rate, SpeakerResponse r);

// The magnitude of the response at `hz` for audio at `rate`, as the filters realise it.
double speaker_response_gain(SpeakerResponse r, unsigned rate, double hz);

}  // namespace pcsim
