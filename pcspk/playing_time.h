// How long a sound image plays: its played samples at its sample rate, stretched by the speed
// setting through the player's speed table.
#pragma once

#include <cstdint>
#include <optional>

namespace pcspk {

constexpr uint16_t kMaxSpeedSetting = 209;  // speed / 10 indexes a table of 21 entries
constexpr uint16_t kMaxVolumeSetting = 200;

// The percentage the player applies to its output period for a speed setting: 200, 190, … 100 for
// settings 0–109, then 95, 90, … 50 up to 209. Nothing beyond 209.
std::optional<unsigned> speed_percent(uint16_t speed);

// Seconds the samples last at their own rate; nothing for rate 0.
std::optional<double> nominal_seconds(uint64_t samples, uint16_t sample_rate);
// Seconds they last at a speed setting; nothing for rate 0 or a setting beyond the table.
std::optional<double> playing_seconds(uint64_t samples, uint16_t sample_rate, uint16_t speed);

}  // namespace pcspk
