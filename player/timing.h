// Timing calibration: the machine-class probe, the loop-speed probe, the period calibration, the
// speed factor and the drift correction's arithmetic, all in unsigned 16-bit values with 32-bit
// products, rounding only where `nearest` says so.
//
// Every division is guarded: a divisor of 0 or a quotient that does not fit 16 bits (where an
// 8086 DIV would fault) gives 65535 instead.
#pragma once

#include <stdint.h>

#include "player/speed_table.h"

namespace player {


// The quotient of n / d plus one when twice the remainder is at least d (halves go up).
// Saturates at 65535 (also for d = 0).
uint16_t nearest(uint32_t n, uint16_t d);
// a × b / d, the remainder dropped. Saturates at 65535 (also for d = 0).
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d);

// Holds a playback period to what the output loops play exactly: at least 2, and in normal mode
// (8-bit spin counts) at most 255.
uint16_t hold_playback_period(uint16_t period);

// Drift correction, called by drift_tick_handler:
// the samples advanced since the previous tick (updates last_tick_offset) ...
uint16_t drift_difference(uint16_t current_offset);
// ... whether that is within 3 of the playback target ...
bool drift_close_enough(uint16_t difference);
// ... and otherwise the corrected pulse period, held to the speed factor's bounds.
uint16_t drift_corrected_period(uint16_t difference);

// Limits of the calibration (see timing.cpp).
constexpr uint16_t kCalibrationPassLimit = 32;
constexpr uint16_t kShortestProbePeriod = 3;    // entry 0 spins 2, then at least 1
constexpr uint16_t kLongestNormalProbePeriod = 258;  // 2 + a byte count of 0, which spins 256

}  // namespace player

extern "C" {
void probe_machine_class();
void probe_loop_speed();
void calibrate_period(uint16_t rate);
void apply_speed_factor();

// Busy-waits until a tick handler has brought the tick countdown to `value` (timing_wait.cpp).
void wait_for_countdown(uint16_t value);
}
