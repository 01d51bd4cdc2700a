// One note on the speaker: timer channel 2 as a square-wave generator, gated onto the speaker
// through port 0x61, timed by the BIOS tick count.
#pragma once

#include <stdint.h>

namespace tune {

// Control word for port 0x43: select channel 2, low byte then high byte, mode 3, binary count.
constexpr uint8_t kPitSelectChannel2 = 0x80;
constexpr uint8_t kPitAccessLowHigh = 0x30;
constexpr uint8_t kPitModeSquareWave = 0x06;
constexpr uint8_t kPitBinary = 0x00;
constexpr uint8_t kPitChannel2SquareWave = kPitSelectChannel2 | kPitAccessLowHigh | kPitModeSquareWave | kPitBinary;

// The timer count is worked out against 1,190,000 rather than the timer's true input clock of
// 1,193,182 Hz, so every note sounds about 0.27 % sharp: that is how this tune sounds.
constexpr uint32_t kToneClock = 1'190'000;
// Notes below this frequency are skipped: no tone and no wait.
constexpr uint16_t kLowestFrequency = 37;

// The channel 2 count for a frequency of at least kLowestFrequency (18 to 32,162).
constexpr uint16_t tone_divisor(uint16_t frequency) { return uint16_t(kToneClock / frequency); }

// Sounds `frequency` Hz for `duration` BIOS ticks; returns when the note has ended. A duration of
// 0 or less switches the speaker on and straight off.
void play_tone(int16_t frequency, int16_t duration);
// Returns after `count` changes of the BIOS tick count (at once for 0 or less); the first tick is
// whatever is left of the current one.
void wait_ticks(int16_t count);

}  // namespace tune
