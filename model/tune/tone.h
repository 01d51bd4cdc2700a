// What TUNE.EXE makes of one (frequency, duration) pair: timer channel 2 as a square-wave
// generator at 1,190,000 / frequency, gated onto the speaker for the duration in BIOS ticks.
#pragma once

#include <cstdint>
#include <optional>

#include "tune/tune.h"

namespace model::tune {

// Control word for port 0x43, written for every note, skipped or not.
constexpr uint8_t kPitChannel2SquareWave = TUNE_PIT_CHANNEL2_SQUARE;
// The timer count is worked out against 1,190,000 rather than the timer's true input clock of
// 1,193,182 Hz, so every note sounds about 0.27 % sharp: that is how this tune sounds.
constexpr uint32_t kToneClock = TUNE_TONE_CLOCK;
// Notes below this frequency (taken as unsigned) are skipped: no tone and no wait.
constexpr uint16_t kLowestFrequency = TUNE_LOWEST_FREQUENCY;

// The channel 2 count for a frequency (18 to 32,162); none for a note that is skipped.
constexpr std::optional<uint16_t> tone_divisor(uint16_t frequency) {
  if (frequency < kLowestFrequency) return std::nullopt;
  return uint16_t(kToneClock / frequency);
}

// BIOS ticks a sounded note waits with the speaker on: none for a duration of 0 or less.
constexpr int ticks_waited(int16_t duration) { return duration > 0 ? duration : 0; }

}  // namespace model::tune
