// What pcspk make warns about once an image is made (the image is written all the same): a sound
// that plays as silence, samples clipped at the ends of the player's range, a carrier within hearing
// and a rate beyond what the player keeps up with on slower machines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pcspk {

struct SoundFacts {
  uint16_t rate = 0;
  unsigned speed_percent = 100;
  bool packed = false;
  // The stored samples as the player plays them (4-bit ones as their 8-bit levels), before the fade:
  // the fade moves the ends to the off level on purpose.
  std::span<const uint8_t> unfaded;
  uint64_t clipped = 0;  // samples beyond the player's range before quantising
};

constexpr uint64_t kFewClipped = 10;           // more than this many clipped samples are heard
constexpr double kAlmostAllAtRest = 0.95;      // this share at the rest level plays as near silence
constexpr uint16_t kHighestSteadyRate = 22050;  // above this the slower machines fall short

// One line of text per warning, without the "warning:" prefix; none when all is well.
std::vector<std::string> make_warnings(const SoundFacts& f);

}  // namespace pcspk
