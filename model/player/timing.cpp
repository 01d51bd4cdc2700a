// Timing calibration. The BIOS timer tick (18.2 per second) is the only clock: probes count output
// cycles between two ticks, and the pulse period is rescaled until one tick advances the sample
// rate / 18.2 samples. Figures per second and per tick convert by 182 / 10 and 10 / 182.
#include "model/player/timing.h"

#include <stdexcept>
#include <utility>
#include <string>

#include "model/player/output.h"
#include "player/rate_class.h"
#include "player/speed_table.h"

namespace player::model {
namespace {

constexpr uint16_t kByteMask = 0xFF;

uint16_t distance(uint16_t a, uint16_t b) { return a > b ? a - b : b - a; }

uint16_t probe_count(uint16_t steps) { return steps == 0 ? kNoAdvance : steps; }

}  // namespace

uint16_t nearest(uint32_t n, uint16_t d) {
  if (d == 0 || (n >> 16) >= d) return kSaturated;  // where a 16-bit DIV would fault
  const uint16_t q = uint16_t(n / d);
  const uint32_t r = n % d;
  if (2 * r >= d) return q == kSaturated ? kSaturated : uint16_t(q + 1);
  return q;
}

uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d) {
  const uint32_t n = uint32_t(a) * b;
  if (d == 0 || (n >> 16) >= d) return kSaturated;
  return uint16_t(n / d);
}

uint16_t hold_playback_period(const PlayerState& s, uint16_t period) {
  if (period < kShortestPeriod) return kShortestPeriod;
  if (!s.fast_mode && period > kLongestNormalPeriod) return kLongestNormalPeriod;
  return period;
}

// Entry 0 spins 2 and then the period − 2, which is exact only from 3 on, and in normal mode (8-bit
// counts, 0 spinning 256) only up to 258. Outside that a probe would time a different cycle than it
// stands for, so the probe runs at the nearest period the loop can time. The period kept for
// playback is not held here (apply_speed_factor holds it).
uint16_t hold_probe_period(const PlayerState& s, uint16_t period) {
  if (period < kShortestProbePeriod) return kShortestProbePeriod;
  if (!s.fast_mode && period > kLongestNormalProbePeriod) return kLongestNormalProbePeriod;
  return period;
}

uint16_t calibration_entry(const PlayerState& s, uint16_t period) {
  if (s.fast_mode) return kCalibrationFirstCount;
  const uint16_t second = (period - kCalibrationFirstCount) & kByteMask;
  return uint16_t(second << 8 | kCalibrationFirstCount);
}

// The service's carry flag is not trusted (some BIOSes lie): only a table pointer of 0000:0000
// means there is no table.
void probe_machine_class(PlayerState& s, std::optional<uint8_t> model_byte) {
  s.slow_machine = model_byte && (*model_byte == kModelAt || *model_byte == kModelPs2_80) ? 0 : kFlagSet;
}

uint16_t probe_loop_speed(PlayerState& s, const Probe& probe) {
  s.pulse_period = kSpeedProbePeriod;
  s.pulse_tables[0][0] = kSpeedProbeEntry;
  s.step_pattern = kPatternEvery;
  s.loop_patch = {0, 0};
  const uint16_t n = probe_count(probe(s));  // the word-count probe in either mode
  if (n > kFastModeCountLimit) s.fast_mode = kFlagSet;
  s.loop_speed = n < kLoopSpeedCountLimit ? nearest(uint32_t(n) * kTicksPerTenSeconds, kTenths) : kSaturated;
  return n;
}

uint16_t cost_shift(const PlayerState& s) { return s.fast_mode ? 0 : kFixedCostShift; }

uint16_t cycle_cost(const PlayerState& s, uint16_t period, uint16_t fixed) {
  const uint16_t shift = cost_shift(s);
  if (shift && period > kLongestShiftedPeriod) return kSaturated;
  const uint32_t cost = (uint32_t(period) << shift) + fixed;
  return cost > kSaturated ? kSaturated : uint16_t(cost);
}

// Two probes at periods p1 < p2 count c1 > c2: c × (p + fixed) is the same for both, so
// fixed = (c2 p2 − c1 p1) / (c1 − c2). Where the counts do not fall with the period, or the fixed
// part would be negative, the cost is taken as spin steps alone.
uint16_t fixed_cost(const PlayerState& s, uint16_t p1, uint16_t c1, uint16_t p2, uint16_t c2) {
  if (p1 == p2) return 0;
  if (p1 > p2) {
    std::swap(p1, p2);
    std::swap(c1, c2);
  }
  if (c1 <= c2) return 0;
  const uint32_t longer = uint32_t(c2) * p2, shorter = uint32_t(c1) * p1;
  if (longer < shorter) return 0;
  const uint32_t n = (longer - shorter) << cost_shift(s);
  const uint16_t d = uint16_t(c1 - c2);
  if ((n >> 16) >= d) return kSaturated;
  return uint16_t(n / d);
}

// The cycle's cost scales with count / target: cost' = nearest(count × cost / target), and the
// period is what remains of it beside the fixed part, to the nearest step.
uint16_t rescaled_period(const PlayerState& s, uint16_t count, uint16_t period, uint16_t target, uint16_t fixed) {
  const uint16_t cost = nearest(uint32_t(count) * cycle_cost(s, period, fixed), target);
  if (cost <= fixed) return 0;
  const uint32_t steps = cost - fixed;
  const uint16_t shift = cost_shift(s);
  return shift ? uint16_t((steps + (1u << (shift - 1))) >> shift) : uint16_t(steps);
}

// So that no machine and no sound makes it hang or fault, and the sound plays as near its rate as
// the machine allows:
// - the period kept is always one a probe measured, the one whose count came nearest the target
//   (the newer of equals); before calibration ends, the neighbour of that period towards the
//   target is probed too, unless a probe measured it already;
// - the next period comes from the last probe with the cycle's fixed cost, which that probe and the
//   probe farthest from it in period measure: on a slow machine the fixed part is most of a cycle,
//   and scaling the period alone would stop a step short;
// - calibration ends when a count is within 1 of the target, when the next period would be the
//   last one's or lie within 1 of the best one (after the neighbour's probe), or after
//   kCalibrationPassLimit probes (one tick each, under 2 s);
// - a probe runs at a period the loop times exactly (hold_probe_period); where the machine cannot
//   reach the rate even at the shortest, that is the period kept, slower than asked;
// - a sample rate below 10 Hz (a target of 0) is calibrated as 10 Hz, a target of 1;
// - a quotient beyond 16 bits saturates at 65535.
Calibration calibrate_period(PlayerState& s, uint16_t rate, const Probe& probe) {
  const uint16_t pattern = step_pattern_for(rate_class_for(rate));

  uint16_t target = nearest(uint32_t(rate) * kTenths, kTicksPerTenSeconds);
  if (target == 0) target = 1;
  s.target_per_tick = target;

  struct Pair {
    uint16_t period = 0, count = 0;
  };
  Pair best, shortest, longest, previous;
  uint16_t best_error = kSaturated;
  bool final_probe = false;
  Calibration c;

  auto measured = [&](uint16_t period) {
    return period == previous.period || period == shortest.period || period == longest.period;
  };
  // The probe farthest in period from (period, count), for the fixed cost.
  auto fixed_from = [&](uint16_t period, uint16_t count) {
    const Pair& far = distance(shortest.period, period) > distance(longest.period, period) ? shortest : longest;
    return fixed_cost(s, period, count, far.period, far.count);
  };

  uint16_t period = s.slow_machine ? kSlowStartPeriod : s.fast_mode ? kFastStartPeriod : kNormalStartPeriod;
  for (uint16_t pass = 1;; ++pass) {
    period = hold_probe_period(s, period);
    s.pulse_period = period;
    s.pulse_tables[0][0] = calibration_entry(s, period);
    s.step_pattern = pattern;
    const uint16_t returned = probe(s);
    c.probes.push_back({period, s.pulse_tables[0][0], pattern, returned});
    const uint16_t count = probe_count(returned);

    const uint16_t error = distance(count, target);
    if (error <= best_error) {
      best = {period, count};
      best_error = error;
    }
    if (!shortest.period || period < shortest.period) shortest = {period, count};
    if (period > longest.period) longest = {period, count};

    bool last = final_probe || error < kCloseEnoughStep;
    if (!last && pass >= kCalibrationPassLimit) {
      last = true;
      c.outcome = kCalibrationPassLimitReached;
    }
    uint16_t next = 0;
    if (!last) {
      next = hold_probe_period(s, rescaled_period(s, count, period, target, fixed_from(period, count)));
      if (next == period || distance(next, best.period) < kCloseEnoughStep) {
        // Settled: only the best period's neighbour towards the target may still play closer.
        const uint16_t towards = best.count > target ? uint16_t(best.period + 1) : uint16_t(best.period - 1);
        next = towards == 0 ? best.period : hold_probe_period(s, towards);
        if (next == best.period || measured(next) || next == period) last = true;
        final_probe = true;
      }
    }
    previous = {period, count};
    if (last) break;
    period = next;
  }

  s.pulse_period = best.period;
  s.calibrated_period = best.period;
  s.calibrated_count = best.count;
  s.fixed_cost = fixed_from(best.period, best.count);
  c.count = best.count;
  c.passes = uint16_t(c.probes.size());
  if (best.period == kShortestProbePeriod && uint32_t(best.count) + kCloseEnoughStep <= target)
    c.outcome = kCalibrationOutOfReach;  // slower than asked at the shortest period
  return c;
}

Calibration calibrate_period(PlayerState& s, uint16_t rate, std::span<const uint16_t> counts) {
  std::size_t next = 0;
  return calibrate_period(s, rate, [&](const PlayerState&) -> uint16_t {
    if (next == counts.size())
      throw std::length_error("the calibration asks for probe " + std::to_string(next + 1) + " of " +
                              std::to_string(counts.size()) + " counts");
    return counts[next++];
  });
}

// Speed settings of 210 and more play as the last entry, at 50 percent of the period.
void apply_speed_factor(PlayerState& s) {
  const uint16_t old = s.pulse_period;
  uint16_t index = s.speed_setting / kSpeedSettingsPerEntry;
  if (index > kLastSpeedIndex) index = kLastSpeedIndex;
  const uint16_t period = hold_playback_period(s, mul_div(SpeedTable[index], old, kPercent));
  s.pulse_period = period;
  const uint16_t target = mul_div(s.target_per_tick, old, period);
  s.playback_target = target ? target : 1;  // the drift correction divides by it
}

}  // namespace player::model
