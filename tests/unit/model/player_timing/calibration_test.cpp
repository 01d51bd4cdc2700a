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

  std::vector<uint16_t> probe_periods() const { return probe_periods_of(result); }
  static std::vector<uint16_t> probe_periods_of(const player::model::Calibration& c) {
    std::vector<uint16_t> v;
    for (const auto& p : c.probes) v.push_back(p.period);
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

TEST_F(Calibration, StopsWhenTheCountIsWithinOneAndKeepsThatProbesPeriod) {
  // 606 is within 1 of 605: the last probe, and its own period is kept (a period scaled from it
  // would be one no probe measured).
  EXPECT_EQ(calibrate(11011, {606}, 36400, /*fast=*/1), 1000);
  EXPECT_EQ(passes.size(), 1u);
  state = fresh();
  EXPECT_EQ(calibrate(11011, {604}, 36400, 1), 1000);
}

// Settled (the next period is the last one's, or within 1 of the best one): the best period's
// neighbour towards the target is probed once, and the nearer of the two, as measured, kept.
struct SettleCase {
  std::vector<uint16_t> counts;
  std::vector<uint16_t> periods;  // probed
  uint16_t kept, count;
};

TEST_F(Calibration, SettledPeriodProbesItsNeighbourTowardsTheTargetOnce) {
  const SettleCase cases[] = {
      // 255: 100 -> 42 (no fixed part yet: scaled alone); 42: 590 (error 15) -> 41 with the fixed
      // part the two probes show, within 1 of the best: too few samples, so 41 is probed: 603.
      {{100, 590, 603}, {255, 42, 41}, 41, 603},
      // 41 measured worse: 42 is kept, never a period no probe measured.
      {{100, 590, 640}, {255, 42, 41}, 42, 590},
      // Too many samples at 42: 610 -> 42 again; 43 is probed: 604 kept, or 42 where 43 is worse.
      {{100, 610, 604}, {255, 42, 43}, 43, 604},
      {{100, 610, 598}, {255, 42, 43}, 42, 610},
  };
  for (const auto& c : cases) {
    state = fresh();
    EXPECT_EQ(calibrate(11011, c.counts), c.kept) << c.counts[2];
    EXPECT_EQ(probe_periods(), c.periods) << c.counts[2];
    EXPECT_EQ(result.count, c.count) << c.counts[2];
    EXPECT_EQ(state.calibrated_period, c.kept) << c.counts[2];
    EXPECT_EQ(state.calibrated_count, c.count) << c.counts[2];
    EXPECT_EQ(result.outcome, player::kCalibrationConverged) << c.counts[2];
  }
}

TEST_F(Calibration, EqualErrorReplacesTheBestPair) {
  // 255: 591 (error 14, best); 249: 619 (error 14 again: replaces it, best period 249) -> 255,
  // 6 from the best: goes on; 255: 560 (worse) -> 236; 236: 605 (hit). Were ties kept out, 255
  // would be the best period and the next one within 1 of it.
  EXPECT_EQ(calibrate(11011, {591, 619, 560, 605}), 236);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 249, 255, 236}));
}

// The speed probe's count plays no part: only probes of this loop and pattern are compared.
TEST_F(Calibration, TheSpeedProbesCountIsNeverThePairKept) {
  // 65,535 Hz, target 3601. 255: 85 -> 6; 6: 3000 -> 5 with the fixed part, within 1 of 6: too
  // few samples, so 5 is probed: 3600, kept.
  EXPECT_EQ(calibrate(65535, {85, 3000, 3600}, 65535), 5);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 6, 5}));
  EXPECT_EQ(result.count, 3600);
  EXPECT_EQ(result.outcome, player::kCalibrationConverged);
}

// Out of reach, the count reported is the one measured at the shortest period itself.
TEST_F(Calibration, OutOfReachCountIsMeasuredAtTheShortestPeriod) {
  // 44,100 Hz: target 2423. 255: 66 -> 7; 7: 1000 -> below 0 with the fixed part (10.5 steps),
  // held to 3; 3: 2000 -> 3 again, settled, and no shorter neighbour: 3 is kept with its count.
  EXPECT_EQ(calibrate(44100, {66, 1000, 2000}, 44299), 3);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 7, 3}));
  EXPECT_EQ(result.count, 2000);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

// No neighbour where no probe can run it: below 3, and in normal mode above 258.
TEST_F(Calibration, SettledAtTheEdgeOfTheProbeRangeEndsThere) {
  // 255: 1000 -> 421, probed at 258; 258: 990 -> held to 258 again: settled with too many
  // samples, and 259 is held to 258: ends at 258 itself.
  EXPECT_EQ(calibrate(11011, {1000, 990}), 258);
  EXPECT_EQ(result.count, 990);
  EXPECT_EQ(result.outcome, player::kCalibrationConverged);
  // 255: 1 -> 0, held to 3; 3: 603 -> 3 again, too few samples, and 2 is held to 3: ends at 3,
  // out of the machine's reach (603 + 2 <= 605).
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
    // 255: 1 -> period 0, held to 3.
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
  // Normal mode: 255: 1000 -> 421, probed at 258 (entry 2, then a byte count 0 = 256 spins).
  EXPECT_EQ(calibrate(11011, {1000, 990}), 258);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 258}));
  EXPECT_EQ(passes[1].entry0, 0x0002);
  // Below 3 the probe runs at 3, in both formats.
  for (uint8_t fast : {0, 1}) {
    state = fresh();
    // 255 or 1000: count 1 -> period 0, held to 3; then 3: 1209 hits.
    const uint16_t start = fast ? 1000 : 255;
    const uint16_t kept = calibrate(22000, {1, 1209}, 36400, fast);
    EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{start, 3}));
    EXPECT_EQ(passes[1].entry0, fast ? 2 : (1 << 8 | 2));
    EXPECT_EQ(kept, 3);
  }
}

TEST_F(Calibration, CalibrationThatNeverSettlesStopsAtThePassLimitWithTheBestMeasured) {
  // A loop that always counts 50 x 605 / period samples too many (no machine does): each period
  // comes out some 70 steps longer than the last, each probe nearer than the one before yet never
  // within 1 of the target. At the pass limit the best measured pair, the last, is kept.
  state.fast_mode = 1;
  result = player::model::calibrate_period(state, 11011, [](const player::PlayerState& s) -> uint16_t {
    return uint16_t(605 * (s.pulse_period + 50u) / s.pulse_period);
  });
  EXPECT_EQ(result.probes.size(), player::kCalibrationPassLimit);
  EXPECT_EQ(result.passes, player::kCalibrationPassLimit);
  EXPECT_EQ(state.pulse_period, result.probes.back().period);
  EXPECT_EQ(result.count, result.probes.back().count);
  EXPECT_EQ(result.outcome, player::kCalibrationPassLimitReached);
}

TEST_F(Calibration, MachineThatCannotReachTheRateSettlesAtTheShortestPeriod) {
  // Every probe only 10 samples: 255 -> 4; 4: 10 -> 0, held to 3, within 1 of the best (4, the
  // newer of equals): settled, too few samples, so 3 is probed as the last; 3 is the newest of
  // equals, the shortest period, out of reach.
  result = player::model::calibrate_period(state, 11011, [](const player::PlayerState&) -> uint16_t { return 10; });
  EXPECT_EQ(probe_periods_of(result), (std::vector<uint16_t>{255, 4, 3}));
  EXPECT_EQ(state.pulse_period, 3);
  EXPECT_EQ(result.count, 10);
  EXPECT_EQ(result.outcome, player::kCalibrationOutOfReach);
}

TEST_F(Calibration, OverflowingRescaleSaturates) {
  // Fast mode, 10 Hz (target 1): 600 x 1000 / 1 is far past 16 bits -> 65535; at 65535 a probe of
  // 5 keeps it there: settled with too many samples. There is no longer period to probe, so
  // 65535 stays without a further probe.
  EXPECT_EQ(calibrate(10, {600, 5}, 36400, 1), 65535);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{1000, 65535}));
  EXPECT_EQ(result.count, 5);
}

// The fixed part: two probes at periods p1 < p2 count c1 > c2, and c x (p + fixed) is the same for
// both; in 16ths of a step in normal mode, whole steps in fast mode.
struct FixedCase {
  uint8_t fast;
  uint16_t p1, c1, p2, c2, fixed;
};

TEST_F(Calibration, FixedCostFromTwoProbes) {
  const FixedCase cases[] = {
      {0, 3, 283, 4, 265, 187},    // an XT-like loop: 16 (265 x 4 - 283 x 3) / 18 = 187.6
      {0, 4, 265, 3, 283, 187},    // either order
      {0, 99, 38, 14, 163, 189},   // the probes far apart give the same part
      {1, 617, 605, 1000, 373, 0}, // less than nothing: spin steps alone
      {1, 100, 600, 110, 550, 10}, // 550 x 110 - 600 x 100 = 500, / 50
      {0, 42, 590, 42, 600, 0},    // one period shows no fixed part
      {0, 40, 590, 42, 600, 0},    // counts that rise with the period
  };
  for (const auto& c : cases) {
    state.fast_mode = c.fast;
    EXPECT_EQ(player::model::fixed_cost(state, c.p1, c.c1, c.p2, c.c2), c.fixed) << c.p1 << " " << c.p2;
  }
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

// Slow machines, whose loop costs a large fixed part beside its spin steps: the period kept is the
// one nearest the target among the periods a probe can run, its neighbours included (scaling the
// period alone stopped a step short: 8,000 Hz on a 500,000-instruction machine played at period 4,
// -7.2 %, where 3 plays about +2.8 %).
struct SlowCase {
  double per_tick, overhead;
  uint16_t rate;
};

TEST_F(Calibration, SlowMachinesKeepTheNearestPeriod) {
  const SlowCase cases[] = {
      {16'980, 12, 5000},  {16'980, 12, 6500}, {16'980, 12, 11025}, {27'472, 6, 8000},
      {27'472, 6, 11025},  {60'000, 12, 8000}, {60'000, 12, 22050}, {200'000, 30, 6000},
  };
  for (const auto& c : cases) {
    state = fresh();
    state.slow_machine = 1;
    const ModelMachine m{c.per_tick, c.overhead};
    player::model::probe_loop_speed(state, m);
    player::model::calibrate_period(state, c.rate, m);
    const uint16_t pattern = player::step_pattern_for(player::rate_class_for(c.rate));
    const uint16_t target = state.target_per_tick, kept = state.pulse_period;
    auto error = [&](uint16_t period) { return std::abs(double(m.at(period, pattern)) - target); };
    for (uint16_t other : {uint16_t(kept - 1), uint16_t(kept + 1)}) {
      if (other < player::kShortestProbePeriod) continue;
      EXPECT_LE(error(kept), error(other)) << c.per_tick << "/" << c.overhead << " at " << c.rate << " Hz: kept "
                                           << kept << ", " << other << " is nearer";
    }
  }
}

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
