// Timing calibration. The BIOS timer tick (18.2 per second) is the only clock: probes count output
// cycles between two ticks, and the pulse period is rescaled until one tick advances the sample
// rate / 18.2 samples. Figures per second and per tick convert by 182 / 10 and 10 / 182.
#include "model/player/timing.h"

#include <stdexcept>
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
  s.pulse_table[0] = kSpeedProbeEntry;
  s.step_pattern = kPatternEvery;
  s.loop_patch = {0, 0};
  const uint16_t n = probe_count(probe(s));  // the word-count probe in either mode
  if (n > kFastModeCountLimit) s.fast_mode = kFlagSet;
  s.loop_speed = n < kLoopSpeedCountLimit ? nearest(uint32_t(n) * kTicksPerTenSeconds, kTenths) : kSaturated;
  return n;
}

// So that no machine and no sound makes it hang or fault, and no sound plays faster than asked:
// - the pair that ends calibration is always one a probe of this loop measured: the starting pair
//   (the loop speed's count at period 6, from the speed probe) serves only as the first error to
//   beat, and a probe next to its period does not end calibration (the count would be rescaled
//   from a pair never measured, or, out of reach, reported at a period it was not measured at);
// - at most kCalibrationPassLimit probes (one tick each, under 2 s); a run that reaches the limit
//   without settling ends from the best pair measured;
// - a run whose next probe would repeat the period just probed has settled, but the rescaling
//   rounds as if the cycle were all spin, so the period next to it, towards the target, may play
//   closer: that one is probed once, and the closer of the two, as measured, is kept;
// - the period kept is at least kShortestProbePeriod, the shortest a probe times: where the
//   arithmetic asks for less, the machine cannot reach the rate and plays, slower than asked, at
//   the shortest period measured, and the count kept is one measured at that period (where the
//   pair that ends calibration has a longer period, the shortest is probed once more);
// - a probe runs at a period the loop times exactly (hold_probe_period); the period kept for
//   playback is the arithmetic's, which apply_speed_factor then holds to the playable bounds;
// - a sample rate below 10 Hz (a target of 0) is calibrated as 10 Hz, a target of 1;
// - a quotient beyond 16 bits saturates at 65535.
Calibration calibrate_period(PlayerState& s, uint16_t rate, const Probe& probe) {
  const uint16_t pattern = step_pattern_for(rate_class_for(rate));

  uint16_t target = nearest(uint32_t(rate) * kTenths, kTicksPerTenSeconds);
  if (target == 0) target = 1;
  s.target_per_tick = target;

  struct Pair {
    uint16_t count, period, error;
  };
  // The best pair: the starting pair until a probe replaces it.
  const uint16_t start_count = nearest(uint32_t(s.loop_speed) * kTenths, kTicksPerTenSeconds);
  Pair best{start_count, kSpeedProbePeriod, distance(start_count, target)};
  bool best_measured = false;
  Pair measured{0, 0, kSaturated};  // the best pair a probe measured: every probe's error beats it
  std::optional<Pair> settled;      // set for the pass that probes the settled period's neighbour
  Calibration c;

  uint16_t period = s.slow_machine ? kSlowStartPeriod : s.fast_mode ? kFastStartPeriod : kNormalStartPeriod;
  s.pulse_period = period;
  // The pair the period kept comes from, and how calibration ended.
  auto end = [&](uint16_t kept, uint16_t count) {
    s.pulse_period = kept;
    c.count = count;
    c.passes = uint16_t(c.probes.size());
    if (kept == kShortestProbePeriod && uint32_t(count) + kCloseEnoughStep <= target)
      c.outcome = kCalibrationOutOfReach;  // slower than asked at the shortest period
    return c;
  };

  for (uint16_t pass = 1;; ++pass) {
    period = hold_probe_period(s, period);
    const uint16_t probed = period;
    s.pulse_period = period;
    s.pulse_table[0] = calibration_entry(s, period);
    s.step_pattern = pattern;
    const uint16_t returned = probe(s);
    c.probes.push_back({period, s.pulse_table[0], pattern, returned});
    uint16_t count = probe_count(returned);

    const uint16_t best_error = best.error;
    const uint16_t error = distance(count, target);
    if (error <= measured.error) measured = {count, period, error};  // the newer of equals
    if (settled) {  // the neighbour: kept if it measured closer
      if (error < settled->error) return end(period, count);
      return end(settled->period, settled->count);
    }

    bool last = false;
    if (best_measured && distance(period, best.period) < kCloseEnoughStep) {
      last = true;  // within 1 of the best period a probe measured: the last pass
      if (error > best_error) {
        // Worse: the probe is dropped in favour of the best pair.
        count = best.count;
        period = best.period;
      }
    }
    if (error <= best_error) {
      best = {count, period, error};  // as good or better (the newer of equals)
      best_measured = true;
    }
    if (distance(count, target) < kCloseEnoughStep) last = true;  // on target
    if (!last && pass >= kCalibrationPassLimit) {
      count = measured.count;  // out of passes: the best pair measured
      period = measured.period;
      last = true;
      c.outcome = kCalibrationPassLimitReached;
    }
    const uint16_t pair_period = period;
    period = nearest(uint32_t(count) * period, target);
    if (period < kShortestProbePeriod) period = kShortestProbePeriod;  // out of reach
    if (last && period == kShortestProbePeriod && pair_period != kShortestProbePeriod &&
        uint32_t(count) + kCloseEnoughStep <= target && pass < kCalibrationPassLimit) {
      // Out of reach from a pair measured at a longer period: the shortest period is probed once,
      // so that the count kept is the one measured where the sound plays.
      settled = Pair{count, kShortestProbePeriod, distance(count, target)};
      s.pulse_period = period;
      continue;
    }
    if (last) return end(period, count);
    if (hold_probe_period(s, period) == probed) {
      // Settled: the next probe would repeat this one. Its neighbour towards the target, unless no
      // probe can run it (the shortest or the longest period a probe times, or none past 65535).
      const uint16_t neighbour = count > target ? probed + 1 : probed - 1;
      if (neighbour == 0 || hold_probe_period(s, neighbour) == probed) return end(probed, count);
      settled = Pair{count, probed, error};
      period = neighbour;
    }
    s.pulse_period = period;
  }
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
