// How long a sound image plays: its played samples at its sample rate, stretched by the speed
// setting through the player's speed table.
#pragma once

#include <cstdint>
#include <optional>

#include "player/speed_table.h"

namespace pcspk {

// speed / 10 indexes the player's SpeedTable; the player plays larger settings as its last entry,
// which pcspk make does not write.
constexpr uint16_t kMaxSpeedSetting = player::kSpeedTableEntries * player::kSpeedSettingsPerEntry - 1;  // 209
constexpr uint16_t kMaxVolumeSetting = 200;

// The percentage the player applies to its output period for a speed setting: 200, 190, … 100 for
// settings 0–109, then 95, 90, … 50 up to 209. Nothing beyond 209.
std::optional<unsigned> speed_percent(uint16_t speed);

// Seconds the samples last at their own rate; nothing for rate 0.
std::optional<double> nominal_seconds(uint64_t samples, uint16_t sample_rate);
// Seconds they last at a speed setting; nothing for rate 0 or a setting beyond the table.
std::optional<double> playing_seconds(uint64_t samples, uint16_t sample_rate, uint16_t speed);

}  // namespace pcspk
