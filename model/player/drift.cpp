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

// The expected period and the window around it: with the fixed cost, the calibrated pair says
// where the playback target lies; neighbours in the window differ by about the tolerance.
void plan_pulse_pages(PlayerState& s) {
  const uint16_t target = drift_target(s);
  const uint16_t fixed = s.fixed_cost;
  const uint16_t expected =
      hold_playback_period(s, rescaled_period(s, s.calibrated_count, s.calibrated_period, target, fixed));
  uint16_t spacing = uint16_t(mul_div(kDriftTolerance, cycle_cost(s, expected, fixed), target) >> cost_shift(s));
  if (spacing == 0) spacing = 1;
  uint16_t window[kPulsePages - 1];
  for (uint16_t k = 0; k < kPulsePages - 1; ++k) {
    // 1, 2 and 4 spacings for the slots 1, 2 and 3 away from the middle: the farther pages reach a
    // larger drift, the nearer keep the steps fine.
    const int32_t away = int32_t(k) - kPageWindow, slots = away < 0 ? -away : away;
    const int32_t spacings = slots == 0 ? 0 : (away < 0 ? -1 : 1) * (1 << (slots - 1));
    const int32_t p = int32_t(expected) + spacings * spacing;
    window[k] = hold_playback_period(s, uint16_t(p < 0 ? 0 : p > kSaturated ? kSaturated : p));
  }
  // The period play starts with, in its place among them.
  uint8_t start = 0;
  while (start < kPulsePages - 1 && window[start] <= s.pulse_period) ++start;
  for (uint16_t k = 0, w = 0; k < kPulsePages; ++k) s.page_periods[k] = k == start ? s.pulse_period : window[w++];
  s.pulse_page = start;

  const uint32_t calibrated = uint32_t(s.calibrated_count) * cycle_cost(s, s.calibrated_period, fixed);
  for (uint16_t k = 0; k < kPulsePages; ++k) s.page_counts[k] = nearest(calibrated, cycle_cost(s, s.page_periods[k], fixed));
  // Between pages k and k + 1 lies the difference at which page j's measurement makes both as far
  // from the target: 2 × target × count j / (count k + count k + 1), the remainder dropped.
  for (uint16_t j = 0; j < kPulsePages; ++j) {
    for (uint16_t k = 0; k + 1 < kPulsePages; ++k) {
      uint32_t n = uint32_t(target) * s.page_counts[j], sum = uint32_t(s.page_counts[k]) + s.page_counts[k + 1];
      bool fits = true;
      if (sum > kSaturated)
        sum >>= 1;  // a sum past 16 bits: its half, the product whole
      else if (n >> 31)
        fits = false;
      else
        n <<= 1;
      s.page_bounds[j][k] = !fits || sum == 0 || (n >> 16) >= sum ? kSaturated : uint16_t(n / sum);
    }
    s.page_bounds[j][kPulsePages - 1] = kSaturated;
  }
}

void build_pulse_pages(PlayerState& s) {
  plan_pulse_pages(s);
  const uint8_t start = s.pulse_page;
  for (uint8_t k = 0; k < kPulsePages; ++k) {
    s.pulse_page = k;
    build_pulse_table(s, s.page_periods[k]);
  }
  s.pulse_page = start;
}

// From the page that measured the difference, up or down to the page whose expected difference
// comes nearest the target. A page of the same period is no change.
bool choose_page(PlayerState& s, uint16_t difference) {
  const uint8_t from = s.pulse_page;
  auto bound = [&](uint8_t k) { return s.page_bounds[from][k]; };
  uint8_t k = from;
  if (difference > bound(k)) {
    while (difference > bound(k)) ++k;  // the last bound is kSaturated
  } else {
    while (k > 0 && difference <= bound(k - 1)) --k;
  }
  if (s.page_periods[k] == s.page_periods[from]) return false;
  s.pulse_page = k;
  s.pulse_period = s.page_periods[k];
  return true;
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
  if (s.saved_pic_mask_stored) return d;  // finished: a tick after it (the timer unmasked by another) does nothing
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
    d.corrected = choose_page(s, difference);
    if (countdown != kLastTick) return d;
  }
  d.finished = true;
  return d;
}

}  // namespace player::model
