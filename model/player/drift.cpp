#include "model/player/drift.h"

#include "model/player/output.h"
#include "model/player/timing.h"

namespace player::model {
namespace {

uint16_t distance(uint16_t a, uint16_t b) { return a > b ? a - b : b - a; }

// The playback target drives the divisions; never let it be 0.
uint16_t drift_target(const PlayerState& s) { return s.playback_target ? s.playback_target : 1; }

}  // namespace

// Ticks the foreground missed (back to back, or inside a long BIOS routine) cannot hold the wait
// for ever: it does not count on seeing 3.
bool start_up_wait_over(const PlayerState& s) { return s.tick_countdown <= kSynchronisingTick || s.stop_request; }

void start_output(PlayerState& s, PlayTick& t) {
  if (s.tick_countdown < kSynchronisingTick) s.tick_countdown = kFirstMeasuredTick;
  s.last_tick_offset = 0;
  s.current_bank = 0;
  t.output_started = kFlagSet;
}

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

// Rounded to the nearest, not down: dropping the remainder can move a right period a whole step
// away (16.72 played as 16).
uint16_t drift_corrected_period(const PlayerState& s, uint16_t difference) {
  return hold_playback_period(s, nearest(uint32_t(difference) * s.pulse_period, drift_target(s)));
}

// Active for at most four ticks of output: 3 synchronises, 2 measures and may correct or finish,
// 1 only measures, 0 measures, may correct, and finishes in any case. Every tick before output
// starts synchronises. A tick that found other code than the player's running has no offset to
// measure: the handler finishes there without a correction.
DriftTick correct_drift(PlayerState& s, const PlayTick& t) {
  DriftTick d;
  if (!t.output_started) {
    s.tick_countdown = kSynchronisingTick;
    return d;
  }
  if (s.tick_countdown != 0) --s.tick_countdown;
  const uint16_t countdown = s.tick_countdown;
  if (countdown == kSynchronisingTick) return d;
  if (!t.offset_known) {
    d.finished = true;
    return d;
  }
  d.measured = true;
  const uint16_t difference = drift_difference(s, t.offset);
  if (countdown == kMeasureOnlyTick) return d;
  if (!drift_close_enough(s, difference)) {
    s.pulse_period = drift_corrected_period(s, difference);
    build_pulse_table(s, s.pulse_period);
    d.corrected = true;
    if (countdown != kLastTick) return d;
  }
  d.finished = true;
  return d;
}

}  // namespace player::model
