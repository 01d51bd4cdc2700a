// The sample rates pcspk make accepts.
#pragma once

#include <cstdint>

namespace pcspk {

// The header holds the rate in 16 bits.
inline constexpr uint16_t kMaxRate = 0xFFFF;

// The lowest rate that every machine profile plays correctly, for the sound's rate (which the
// player calibrates at) and for the rate as played (at the speed setting's percentage of the
// period) alike. Found with `machine_outlook_bench --lowest 100 1500 10 100`, which runs the player
// on every profile at rates down from 1,500 Hz and marks where one plays at its longest period,
// faster than asked: from 700 Hz up none does. The 8 MHz AT, whose spin counts are 8 bits, reaches
// its longest period (255) at 690 Hz and plays anything lower faster than asked (+12 % at 620 Hz);
// the 6 MHz AT does from about 500 Hz down, the Pentium II (16-bit counts) from about 380 Hz, the
// XT and the Pentium from about 150 Hz. 1,000 Hz leaves the drift correction room to lengthen the 8 MHz AT's period,
// and covers an AT at 10 MHz (`--clock 10`: about 860 Hz).
inline constexpr uint16_t kMinRate = 1000;
// Where the 8 MHz AT reaches its longest period, for the message that refuses a lower rate.
inline constexpr uint16_t kAtLongestPeriodRate = 690;

}  // namespace pcspk
