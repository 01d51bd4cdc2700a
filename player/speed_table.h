// SpeedTable: the percentage applied to the calibrated pulse period, by speed setting / 10.
// Settings 0-99 slow playback down, 100-109 play as calibrated, 110-209 speed it up; settings of
// 210 and more play as the last entry.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint8_t kSpeedTableEntries = 21;
inline constexpr uint8_t SpeedTable[kSpeedTableEntries] = {
    200, 190, 180, 170, 160, 150, 140, 130, 120, 110,  // 0-99
    100,                                              // 100-109
    95,  90,  85,  80,  75,  70,  65,  60,  55,  50,   // 110-209
};
constexpr uint16_t kSpeedSettingsPerEntry = 10;
constexpr uint16_t kLastSpeedIndex = kSpeedTableEntries - 1;

}  // namespace player
