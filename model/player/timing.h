// Timing calibration: the machine class, the loop-speed probe, the period calibration and the
// speed factor, in unsigned 16-bit values with 32-bit products, rounding only where `nearest` says
// so. The probes themselves (the output loops timed by the BIOS tick) are the caller's: a function
// from the state the player sets up for a probe to the count the loop returns.
//
// Every division is guarded: a divisor of 0 or a quotient that does not fit 16 bits (where an
// 8086 DIV would fault) gives 65535 instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "player/state.h"
#include "player/timing_limits.h"

// The fixed values and limits (kTicksPerTenSeconds, kCalibrationPassLimit, kShortestPeriod, the
// calibration outcomes, ...) are the player's, in player/timing_limits.h.
namespace player::model {

constexpr uint16_t kNoAdvance = 0xFFFF;  // a probe count of 0 stands for this

// The quotient of n / d plus one when twice the remainder is at least d (halves go up).
// Saturates at 65535 (also for d = 0).
uint16_t nearest(uint32_t n, uint16_t d);
// a × b / d, the remainder dropped. Saturates at 65535 (also for d = 0).
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d);

// Holds a playback period to what the output loops play exactly and audibly: at least 3 (at 2 every
// pulse entry is 1 and 1, whatever the level: silence), and in normal mode (8-bit spin counts) at
// most 255. The speed factor and the drift correction share it.
uint16_t hold_playback_period(const PlayerState& s, uint16_t period);
// Holds a calibration probe's period to what entry 0 times exactly: at least 3, and in normal mode
// at most 258.
uint16_t hold_probe_period(const PlayerState& s, uint16_t period);
// Entry 0 of the pulse table for a calibration probe at `period`.
uint16_t calibration_entry(const PlayerState& s, uint16_t period);

// The BIOS model byte of INT 15h C0h (nothing: no configuration table) decides slow_machine: only
// the AT family (FCh) and the PS/2 models 70 and 80 (F8h) are not slow.
void probe_machine_class(PlayerState& s, std::optional<uint8_t> model_byte);

// A probe: the count the loop returns for the state the player set up for it (0: no advance).
using Probe = std::function<uint16_t(const PlayerState&)>;

// The loop-speed probe: set up at period 6 with every cycle a sample, then fast_mode (set, never
// cleared, above kFastModeCountLimit) and loop_speed from its count. Returns the count as the
// player takes it (0 becomes kNoAdvance).
uint16_t probe_loop_speed(PlayerState& s, const Probe& probe);

// One calibration probe: the state it started from and the count it returned.
struct ProbePass {
  uint16_t period;   // pulse_period
  uint16_t entry0;   // pulse_table[0]
  uint16_t pattern;  // step_pattern
  uint16_t count;    // as the loop returned it
};
// What a calibration ran and how it ended: the probes, and what the player records beside
// PlayerState for those who watch it (calibration_outcome, _passes and _count).
struct Calibration {
  std::vector<ProbePass> probes;
  uint8_t outcome = kCalibrationConverged;  // kCalibration*
  uint16_t passes = 0;                      // the probes run
  uint16_t count = 0;                       // the count of the pair the kept period came from
};
// A cycle's cost beside its spin steps, in steps << cost_shift (4 in normal mode, 0 in fast mode).
uint16_t cost_shift(const PlayerState& s);
// A cycle's whole cost at `period` with fixed part `fixed`, in the same unit (saturating).
uint16_t cycle_cost(const PlayerState& s, uint16_t period, uint16_t fixed);
// The fixed part that two probes at different periods measured (0 where they do not show one).
uint16_t fixed_cost(const PlayerState& s, uint16_t p1, uint16_t c1, uint16_t p2, uint16_t c2);
// The period at which a loop that counted `count` at `period` would count `target` (0: none).
uint16_t rescaled_period(const PlayerState& s, uint16_t count, uint16_t period, uint16_t target, uint16_t fixed);

// The period calibration for a sample rate, from slow_machine and fast_mode: probes until a count
// is within 1 of the target per tick, or the period settles and the best period's neighbour
// towards the target was probed, or kCalibrationPassLimit passes ran. Leaves target_per_tick, the
// pulse_period and calibrated_period (the measured period whose count came nearest the target),
// calibrated_count and the fixed_cost the probes measured.
Calibration calibrate_period(PlayerState& s, uint16_t rate, const Probe& probe);
// The same with the counts the probes returned, in order; throws std::length_error when the
// calibration asks for more probes than there are counts.
Calibration calibrate_period(PlayerState& s, uint16_t rate, std::span<const uint16_t> counts);

// The speed setting's percentage applied to the calibrated period (held to what the loops play),
// and the playback target per tick rescaled to it (never 0).
void apply_speed_factor(PlayerState& s);

}  // namespace player::model
