// What pcspk make warns about once an image is made (the image is written all the same): a sound
// that plays as silence (near-silent audio whose normalising gain was held, volume 0), samples clipped at the ends of the player's range, a carrier within hearing,
// a rate beyond what the player keeps up with on slower machines and one the XT plays with few pulse
// widths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcspk/rate_advice.h"

namespace pcspk {

// Fewer pulse widths than this (2 bits) leave little more than a 1-bit sound.
constexpr unsigned kFewWidths = 4;

// A machine that plays the sound with fewer than kFewWidths widths, and rates that give it more.
struct FewWidths {
  std::string machine;  // as the warning names it: "the XT (IBM PC/XT, 4.77 MHz)"
  unsigned widths = 0;
  RateAdvice advice;
};

struct SoundFacts {
  uint16_t rate = 0;
  unsigned speed_percent = 100;
  bool packed = false;
  // The stored samples as the player plays them (4-bit ones as their 8-bit levels), before the fade:
  // the fade moves the ends to the off level on purpose.
  std::span<const uint8_t> unfaded;
  uint64_t clipped = 0;  // samples beyond the player's range before quantising
  std::optional<FewWidths> few_widths;
  std::optional<double> capped_gain_db;  // the gain normalising wanted, when it was held at the cap
  uint16_t volume = 100;                 // the volume setting
};

constexpr uint64_t kFewClipped = 10;           // more than this many clipped samples are heard
constexpr double kAlmostAllAtRest = 0.95;      // this share at the rest level plays as near silence
constexpr uint16_t kHighestSteadyRate = 22050;  // above this the slower machines fall short

// One line of text per warning, without the "warning:" prefix; none when all is well.
std::vector<std::string> make_warnings(const SoundFacts& f);

}  // namespace pcspk
