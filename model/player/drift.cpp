#include "model/player/drift.h"

#include "model/player/output.h"
#include "model/player/timing.h"

namespace player::model {
namespace {

// Countdown values after the tick's decrement.
constexpr uint16_t kSynchronisingTick = 3;  // output starts; nothing measured yet
constexpr uint16_t kMeasureOnlyTick = 1;
constexpr uint16_t kLastTick = 0;

uint16_t distance(uint16_t a, uint16_t b) { return a > b ? a - b : b - a; }

// The playback target drives the divisions; never let it be 0.
uint16_t drift_target(const PlayerState& s) { return s.playback_target ? s.playback_target : 1; }

}  // namespace

uint16_t drift_difference(PlayerState& s, uint16_t current_offset) {
  const uint16_t last = s.last_tick_offset;
  // Below the last offset the loop has moved into the next bank, a full bank playing 65535.
  const uint16_t d = current_offset >= last ? current_offset - last : current_offset + (kSaturated - last);
  s.last_tick_offset = current_offset;
  return d;
}

bool drift_close_enough(const PlayerState& s, uint16_t difference) {
  return distance(difference, s.playback_target) <= kDriftTolerance;
}

uint16_t drift_corrected_period(const PlayerState& s, uint16_t difference) {
  return hold_playback_period(s, mul_div(difference, s.pulse_period, drift_target(s)));
}

// Active for at most four ticks: 3 synchronises, 2 measures and may correct or finish, 1 only
// measures, 0 measures, may correct, and finishes in any case.
DriftTick correct_drift(PlayerState& s, uint16_t current_offset) {
  DriftTick t;
  if (s.tick_countdown != 0) --s.tick_countdown;
  const uint16_t countdown = s.tick_countdown;
  if (countdown == kSynchronisingTick) return t;
  t.measured = true;
  const uint16_t difference = drift_difference(s, current_offset);
  if (countdown == kMeasureOnlyTick) return t;
  if (!drift_close_enough(s, difference)) {
    s.pulse_period = drift_corrected_period(s, difference);
    build_pulse_table(s, s.pulse_period);
    t.corrected = true;
    if (countdown != kLastTick) return t;
  }
  t.finished = true;
  return t;
}

}  // namespace player::model
