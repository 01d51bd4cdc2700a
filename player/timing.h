// Timing calibration: the machine-class probe, the loop-speed probe, the period calibration, the
// speed factor and the drift correction's arithmetic, all in unsigned 16-bit values with 32-bit
// products, rounding only where `nearest` says so.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint8_t kSpeedTableEntries = 21;
extern const uint8_t SpeedTable[kSpeedTableEntries];  // percent by speed setting / 10

// The quotient of n / d plus one when twice the remainder is at least d (halves go up).
uint16_t nearest(uint32_t n, uint16_t d);

// Drift correction, called by drift_tick_handler:
// the samples advanced since the previous tick (updates last_tick_offset) ...
uint16_t drift_difference(uint16_t current_offset);
// ... whether that is within 3 of the playback target ...
bool drift_close_enough(uint16_t difference);
// ... and otherwise the corrected pulse period, held to the speed factor's bounds.
uint16_t drift_corrected_period(uint16_t difference);

}  // namespace player

extern "C" {
void probe_machine_class();
void probe_loop_speed();
void calibrate_period(uint16_t rate);
void apply_speed_factor();
}
