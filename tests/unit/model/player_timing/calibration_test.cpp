// The loop-speed probe and the period calibration as functions of the probe counts: scripted counts
// and model machines. (How the probes are run, hooked and masked is checked on the real program.)
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "model/player/timing.h"
#include "player/rate_class.h"

namespace {

using player::model::nearest;
using player::model::ProbePass;

class Calibration : public ::testing::Test {
 protected:
  // Calibrates with scripted counts from the given machine state; returns the kept period.
  uint16_t calibrate(uint16_t rate, std::vector<uint16_t> counts, uint16_t loop_speed = 36400, uint8_t fast = 0,
                     uint8_t slow = 0) {
    state.loop_speed = loop_speed;
    state.fast_mode = fast;
    state.slow_machine = slow;
    result = player::model::calibrate_period(state, rate, counts);
    passes = result.probes;
    EXPECT_EQ(passes.size(), counts.size()) << "calibration stopped before its scripted probes ran out";
    EXPECT_EQ(result.passes, passes.size());
    return state.pulse_period;
  }

  std::vector<uint16_t> probe_periods() const {
    std::vector<uint16_t> v;
    for (const auto& p : passes) v.push_back(p.period);
    return v;
  }

  player::PlayerState state = fresh();
  player::model::Calibration result;
  std::vector<ProbePass> passes;

  static player::PlayerState fresh() {
    player::PlayerState s{};
    s.pulse_period = 16;
    return s;
  }
};

// --- probe_loop_speed ------------------------------------------------------------------------

struct SpeedCase {
  uint16_t count;
  uint8_t fast;
  uint16_t loop_speed;
};

TEST_F(Calibration, SpeedProbeDecidesFastModeAndLoopSpeed) {
  const SpeedCase cases[] = {
      {6000, 0, 65535}, {6001, 1, 65535}, {0, 1, 65535},  {3599, 0, 65502},
      {3600, 0, 65535}, {1, 0, 18},       {100, 0, 1820}, {65535, 1, 65535},
  };
  for (const auto& c : cases) {
    state = fresh();
    player::model::probe_loop_speed(state, [&](const player::PlayerState&) { return c.count; });
    EXPECT_EQ(state.fast_mode, c.fast) << c.count;
    EXPECT_EQ(state.loop_speed, c.loop_speed) << c.count;
  }
}

TEST_F(Calibration, SpeedProbeRunsAtPeriodSixEveryCycleASample) {
  state.loop_patch = {0x1234, 0x5678};
  int probes = 0;
  player::model::probe_loop_speed(state, [&](const player::PlayerState& s) -> uint16_t {
    ++probes;
    EXPECT_EQ(s.pulse_period, 6);
    EXPECT_EQ(s.pulse_tables[0][0], 3);
    EXPECT_EQ(s.step_pattern, 0xFFFF);
    EXPECT_EQ(s.loop_patch.off, 0);
    EXPECT_EQ(s.loop_patch.seg, 0);
    return 4000;
  });
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(state.pulse_period, 6);
}

TEST_F(Calibration, SpeedProbeNeverClearsFastMode) {
  state.fast_mode = 1;
  player::model::probe_loop_speed(state, [](const player::PlayerState&) -> uint16_t { return 100; });
  EXPECT_EQ(state.fast_mode, 1);
}

// --- calibrate_period ------------------------------------------------------------------------

struct TargetCase {
  uint16_t rate;
  uint16_t target;
  uint16_t pattern;
};

TEST_F(Calibration, TargetPerTickAndStepPatternFromTheRate) {
  const TargetCase cases[] = {
      {11011, 605, 0xAAAA}, {10993, 604, 0xAAAA}, {22000, 1209, 0xFFFF},
      {10, 1, 0x8888},      {7000, 385, 0x9248},  {65535, 3601, 0xFFFF},
      {9, 1, 0x8888},       {0, 1, 0x8888},  // below 10 Hz: calibrated as 10 Hz
  };
  for (const auto& c : cases) {
    state = fresh();
    // One probe that hits the target ends calibration.
    calibrate(c.rate, {c.target});
    EXPECT_EQ(state.target_per_tick, c.target) << c.rate;
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].pattern, c.pattern) << c.rate;
    EXPECT_EQ(state.pulse_period, 255) << c.rate;
    EXPECT_EQ(result.outcome, player::kCalibrationConverged) << c.rate;
    EXPECT_EQ(result.count, c.target) << c.rate;
  }
}

struct StartCase {
  uint8_t slow, fast;
  uint16_t period;
  uint16_t entry0;
};

TEST_F(Calibration, StartingPeriodAndEntryZero) {
  const StartCase cases[] = {
      {0, 0, 255, 253 << 8 | 2},
      {0, 1, 1000, 2},
      {1, 0, 99, 97 << 8 | 2},
      {1, 1, 99, 2},  // slow machine takes precedence over fast mode
  };
  for (const auto& c : cases) {
    state = fresh();
    calibrate(11011, {605}, 36400, c.fast, c.slow);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].period, c.period);
    EXPECT_EQ(passes[0].entry0, c.entry0);
  }
}

TEST_F(Calibration, EachProbeSeesItsPeriodEntryAndPatternInTheState) {
  std::vector<ProbePass> seen;
  const uint16_t counts[] = {100, 590, 605};
  std::size_t next = 0;
  state.loop_speed = 36400;
  passes = player::model::calibrate_period(state, 11011, [&](const player::PlayerState& s) {
    seen.push_back({s.pulse_period, s.pulse_tables[0][0], s.step_pattern, counts[next]});
    return counts[next++];
  }).probes;
  ASSERT_EQ(passes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].period, passes[i].period) << i;
    EXPECT_EQ(seen[i].entry0, passes[i].entry0) << i;
    EXPECT_EQ(seen[i].pattern, 0xAAAA) << i;
    EXPECT_EQ(passes[i].count, counts[i]) << i;
  }
}

TEST_F(Calibration, TooFewCountsIsAnError) {
  EXPECT_THROW(player::model::calibrate_period(state, 11011, std::vector<uint16_t>{100, 590}), std::length_error);
}

TEST_F(Calibration, StopsWhenTheCountIsWithinOneAndKeepsItsOwnRescaledPeriod) {
  // 606 is within 1 of 605: last iteration, yet the period is rescaled from this very probe.
  EXPECT_EQ(calibrate(11011, {606}, 36400, /*fast=*/1), 1002);  // nearest(606 × 1000 / 605)
  EXPECT_EQ(passes.size(), 1u);
  state = fresh();
  EXPECT_EQ(calibrate(11011, {604}, 36400, 1), 998);
}

TEST_F(Calibration, GrownErrorNextToTheBestPeriodEndsWithTheBestPair) {
  // 255: 100 (best); 42: 590 (best, error 15); 41: 640 (worse, within 1 of 42).
  EXPECT_EQ(calibrate(11011, {100, 590, 640}), 41);  // nearest(590 × 42 / 605), not 640 × 41
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 42, 41}));
  EXPECT_EQ(result.count, 590);
  EXPECT_EQ(result.outcome, player::kCalibrationConverged);
}

TEST_F(Calibration, EqualErrorReplacesTheBestPair) {
  // 255: 591 (error 14, best); 249: 619 (error 14 again: replaces it, best period 249);
  // 255: 560 (worse, but 6 from the best period 249: goes on); 236: 605 (hit).
  // Were ties kept out, the third probe would end at nearest(591 × 255 / 605) = 249.
  EXPECT_EQ(calibrate(11011, {591, 619, 560, 605}), 236);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 249, 255, 236}));
}

TEST_F(Calibration, PeriodWithinOneOfTheBestEndsCalibration) {
  // 255: 100 → 42; 42: 590 (best) → 41; 41: 603 (better; within 1 of the best) → last, with the
  // period rescaled from this probe: nearest(603 × 41 / 605) = 41. Without the rule 41 would have
  // settled and probed its neighbour.
  EXPECT_EQ(calibrate(11011, {100, 590, 603}), 41);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 42, 41}));
  EXPECT_EQ(result.count, 603);
}

// The starting pair (the loop speed's count at period 6) is only the first error to beat: a probe
// next to its period goes on, and the pair kept is always one a probe measured.
TEST_F(Calibration, BestCountStartsFromTheSpeedProbeButIsNeverKept) {
  // Loop speed 65535 gives a best count of 3601 at period 6, error 0 against 3601 (65,535 Hz).
  // 255: 85 → nearest(85 × 255 / 3601) = 6; 6: 3000 (worse, but 6 was never measured: no end)
  // → nearest(3000 × 6 / 3601) = 5; 5: 3600 is on target → 5.
  EXPECT_EQ(calibrate(65535, {85, 3000, 3600}, 65535), 5);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 6, 5}));
  EXPECT_EQ(result.count, 3600);
  EXPECT_EQ(result.outcome, player::kCalibrationConverged);
}

// Out of reach, the count reported is the one measured at the shortest period itself: a probe next to
// the starting pair's period whose rescaling falls below the shortest period does not end it there.
TEST_F(Calibration, OutOfReachCountIsMeasuredAtTheShortestPeriod) {
  // 44,100 Hz: target 2423; loop speed 44299 gives a starting count of 2434 at period 6.
  // 255: 66 → nearest(66 × 255 / 2423) = 7; 7: 1000 → 3 (clamped); 3: 2000 → 3 again, settled, and
  // no shorter neighbour: 3 is kept with the count measured there.
  EXPECT_EQ(calibrate(44100, {66, 1000, 2000}, 44299), 3);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 7, 3}));
  EXPECT_EQ(result.count, 2000);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

// The same where the last pass probes a longer period: its rescaling falls to the shortest period,
// which is then probed once, and its own count kept.
TEST_F(Calibration, OutOfReachFromALongerPeriodProbesTheShortestOnce) {
  // 30,000 Hz on a slow machine: target 1648. 99: 83 → 5; 5: 1200 → 4; 4: 1400 (better, within 1
  // of 5: the last pass) → nearest(1400 × 4 / 1648) = 3; 3: 1640 is probed, closer, and kept.
  EXPECT_EQ(calibrate(30000, {83, 1200, 1400, 1640}, 36400, 0, 1), 3);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{99, 5, 4, 3}));
  EXPECT_EQ(result.count, 1640);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

// A run whose next probe would repeat the period just probed has settled: the neighbour towards the
// target is probed once and the closer of the two, as measured, kept (the probe's own period).
struct SettleCase {
  std::vector<uint16_t> counts;
  std::vector<uint16_t> periods;  // probed
  uint16_t kept, count;
};

TEST_F(Calibration, SettledPeriodProbesItsNeighbourTowardsTheTargetOnce) {
  const SettleCase cases[] = {
      // 255: 100 → 42; 42: 600 (error 5) → nearest(600 × 42 / 605) = 42 again: settled, too few
      // samples, so 41 is probed: 603 (error 2) is closer and kept.
      {{100, 600, 603}, {255, 42, 41}, 41, 603},
      // The same with 41 further off (error 7), and as far off (5): 42 stays.
      {{100, 600, 612}, {255, 42, 41}, 42, 600},
      {{100, 600, 610}, {255, 42, 41}, 42, 600},
      // Too many samples at 42: 610 (error 5) → 42 settled; 43 is probed: 604 kept.
      {{100, 610, 604}, {255, 42, 43}, 43, 604},
  };
  for (const auto& c : cases) {
    state = fresh();
    EXPECT_EQ(calibrate(11011, c.counts), c.kept) << c.counts[2];
    EXPECT_EQ(probe_periods(), c.periods) << c.counts[2];
    EXPECT_EQ(result.count, c.count) << c.counts[2];
    EXPECT_EQ(result.outcome, player::kCalibrationConverged) << c.counts[2];
  }
}

// No neighbour where no probe can run it: below 3, and in normal mode above 258.
TEST_F(Calibration, SettledAtTheEdgeOfTheProbeRangeEndsThere) {
  // 255: 1000 → 421, probed at 258; 258: 990 → 422, held to 258 again: settled with too many
  // samples, and 259 is held to 258: ends at 258 itself.
  EXPECT_EQ(calibrate(11011, {1000, 990}), 258);
  EXPECT_EQ(result.count, 990);
  EXPECT_EQ(result.outcome, player::kCalibrationConverged);
  // 255: 1 → 0, held to 3; 3: 603 → 3 again, too few samples, and 2 is held to 3: ends at 3,
  // out of the machine's reach (603 + 2 ≤ 605).
  state = fresh();
  EXPECT_EQ(calibrate(11011, {1, 603}), 3);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 3}));
  EXPECT_EQ(result.count, 603);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

// At the shortest period, a count more than 1 below the target: the machine cannot reach the rate.
struct ReachCase {
  uint16_t count;  // at period 3
  uint8_t outcome;
};

TEST_F(Calibration, OutOfReachWhenTheShortestPeriodFallsShort) {
  const ReachCase cases[] = {
      {603, player::kCalibrationOutOfReach},  // 603 + 2 = 605: out of reach
      {604, player::kCalibrationConverged},   // within 1 of 605: on target at period 3
      {605, player::kCalibrationConverged},
      {10, player::kCalibrationOutOfReach},
  };
  for (const auto& c : cases) {
    state = fresh();
    // 255: 1 → period 0, held to 3.
    EXPECT_EQ(calibrate(11011, {1, c.count}), 3) << c.count;
    EXPECT_EQ(result.outcome, c.outcome) << c.count;
    EXPECT_EQ(result.count, c.count) << c.count;
  }
}

TEST_F(Calibration, ZeroCountsAsNoAdvance) {
  // A probe that advanced nothing counts 65535: the period grows (held to 258 for the probe).
  calibrate(11011, {0, 605});
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 258}));
}

// Decisions of this implementation.

TEST_F(Calibration, ProbePeriodHeldToWhatEntryZeroTimesExactly) {
  // Normal mode: 255: 1000 → 421, probed at 258 (entry 2, then a byte count 0 = 256 spins).
  // 258: 990 (better) → 422, held to 258 again: settled, and 259 is held to 258 too: ends at 258.
  EXPECT_EQ(calibrate(11011, {1000, 990}), 258);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 258}));
  EXPECT_EQ(passes[1].entry0, 0x0002);

  // The kept period is the arithmetic's, which the speed factor holds for playback: 255: 610
  // (error 5) → 257; 257: 609 (error 4, best) → nearest(609 × 257 / 605) = 259, probed at 258;
  // 258: 990, worse and within 1 of the best period: the best pair, 259.
  state = fresh();
  EXPECT_EQ(calibrate(11011, {610, 609, 990}), 259);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 257, 258}));

  // Below 3 the probe runs at 3, in both formats.
  for (uint8_t fast : {0, 1}) {
    state = fresh();
    // 255 or 1000: count 1 → period 0, held to 3; then 3: 1209 hits.
    const uint16_t start = fast ? 1000 : 255;
    const uint16_t kept = calibrate(22000, {1, 1209}, 36400, fast);
    EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{start, 3}));
    EXPECT_EQ(passes[1].entry0, fast ? 2 : (1 << 8 | 2));
    EXPECT_EQ(kept, 3);
  }
}

TEST_F(Calibration, CalibrationThatNeverSettlesStopsAtThePassLimitWithTheBestMeasured) {
  // Speed probe 600 cycles a tick at period 6 (the starting pair's error 5, which no probe beats);
  // 255: 237 → 100; then 100: 1210 (error 605) → 200 and 200: 302 (error 303) → 100 for ever,
  // never within 1 of period 6, never on target. The best measured pair is 200: 302 (the newest of
  // equals), nearest(302 × 200 / 605) = 100; the starting pair would have given 6.
  state.loop_speed = nearest(600u * 182, 10);
  result = player::model::calibrate_period(state, 11011, [](const player::PlayerState& s) -> uint16_t {
    return s.pulse_period == 255 ? 237 : s.pulse_period == 100 ? 1210 : 302;
  });
  EXPECT_EQ(result.probes.size(), player::kCalibrationPassLimit);
  EXPECT_EQ(result.passes, player::kCalibrationPassLimit);
  EXPECT_EQ(result.probes.back().period, 100);
  EXPECT_EQ(state.pulse_period, 100);
  EXPECT_EQ(result.count, 302);
  EXPECT_EQ(result.outcome, player::kCalibrationPassLimitReached);
}

TEST_F(Calibration, MachineThatCannotReachTheRateSettlesAtTheShortestPeriod) {
  // Speed probe 600 cycles a tick at period 6 (best count 600, error 5); every later probe only
  // 10 samples: 255 → 4 → 0, held to 3; 3: 10 → 3 again, settled with too few samples, and no
  // period below 3 to probe: 3 passes, the shortest period, out of reach.
  state.loop_speed = nearest(600u * 182, 10);
  result = player::model::calibrate_period(state, 11011, [](const player::PlayerState&) -> uint16_t { return 10; });
  EXPECT_EQ(result.probes.size(), 3u);
  EXPECT_EQ(state.pulse_period, 3);
  EXPECT_EQ(result.count, 10);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

TEST_F(Calibration, OverflowingRescaleSaturates) {
  // Fast mode, 10 Hz (target 1): 600 × 1000 / 1 is far past 16 bits → 65535; at 65535 a probe of
  // 5 keeps it there: settled with too many samples. There is no longer period to probe, so
  // 65535 stays without a further probe.
  EXPECT_EQ(calibrate(10, {600, 5}, 36400, 1), 65535);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{1000, 65535}));
  EXPECT_EQ(result.count, 5);
}

// A model machine: `per_tick` spin steps and loop overhead per tick, pattern-dependent advances.
struct ModelMachine {
  double per_tick;  // spin steps one tick holds
  double overhead;  // per cycle, in spin steps
  uint16_t operator()(const player::PlayerState& s) const { return at(s.pulse_period, s.step_pattern); }
  uint16_t at(uint16_t period, uint16_t pattern) const {
    const double cycles = per_tick / (overhead + period);
    const double n = std::floor(cycles / player::cycles_per_sample(pattern));
    return n < 1 || n > 65535 ? 0 : uint16_t(n);
  }
};

struct MachineCase {
  double per_tick;
  uint16_t rate;
};

TEST_F(Calibration, ModelMachinesSettleNearTheTarget) {
  const MachineCase cases[] = {
      {60'000, 11011}, {200'000, 11011}, {1'500'000, 11011}, {50'000'000, 22000},
      {400'000, 10993}, {3'000'000, 5500}, {60'000'000, 7333},
  };
  for (const auto& c : cases) {
    state = fresh();
    const ModelMachine m{c.per_tick, 12};
    // The speed probe first, then calibration, as the run sequence does.
    player::model::probe_loop_speed(state, m);
    passes = player::model::calibrate_period(state, c.rate, m).probes;

    const uint16_t target = state.target_per_tick;
    const double achieved =
        m.at(state.pulse_period, player::step_pattern_for(player::rate_class_for(c.rate)));
    EXPECT_LE(passes.size(), 10u) << c.per_tick;
    EXPECT_NEAR(achieved, target, target * 0.02 + 2) << c.per_tick << " steps/tick, " << c.rate
                                                     << " Hz, period " << state.pulse_period;
  }
}

}  // namespace
