// The player's carrier: the rate of its output cycles. The player chooses, from the sample rate, how
// many output cycles each sample lasts (its rate class), so the carrier is the rate times that
// count, stretched by the speed setting. A carrier within hearing (20 kHz or lower) whines through
// the whole sound.
#pragma once

#include <cstdint>
#include <optional>

namespace pcspk {

constexpr double kHearingLimitHz = 20000;

// Output cycles per sample of the rate class the player picks for `sample_rate`: 1 above
// 15,000 Hz, 2 above 9,000, 3.2 (16 cycles for 5 samples) above 6,000, 4 otherwise.
double cycles_per_sample(uint16_t sample_rate);

// Output cycles per second at a speed percentage (100 = the recorded speed; 200 makes each cycle
// twice as long).
double carrier_hz(uint16_t sample_rate, unsigned speed_percent = 100);

// True when the carrier lies above the hearing limit.
bool carrier_inaudible(uint16_t sample_rate, unsigned speed_percent = 100);

// The rates nearest to `sample_rate`, below and above it, whose carrier lies above the hearing limit
// (within 10–65,535 Hz); nothing on a side that has none.
struct QuietRates {
  std::optional<uint16_t> below, above;
};
QuietRates nearest_quiet_rates(uint16_t sample_rate, unsigned speed_percent = 100);

}  // namespace pcspk
