// The timing calibration against scripted probe counts and model machines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "player/interrupts.h"
#include "player/output.h"
#include "player/state.h"
#include "player/timing.h"
#include "tests/unit/fake_dos.h"
#include "tests/unit/player_timing_doubles.h"

using player::nearest;
using timing_test::rig;

namespace {

class Timing : public ::testing::Test {
 protected:
  void SetUp() override { timing_test::reset(); }

  // Calibrates with scripted counts from the given machine state; returns the kept period.
  uint16_t calibrate(uint16_t rate, std::vector<uint16_t> counts, uint16_t loop_speed = 36400,
                     uint8_t fast = 0, uint8_t slow = 0) {
    player_state.loop_speed = loop_speed;
    player_state.fast_mode = fast;
    player_state.slow_machine = slow;
    rig().counts.assign(counts.begin(), counts.end());
    calibrate_period(rate);
    EXPECT_TRUE(rig().counts.empty()) << "calibration stopped before its scripted probes ran out";
    return player_state.pulse_period;
  }

  std::vector<uint16_t> probe_periods() const {
    std::vector<uint16_t> v;
    for (const auto& p : rig().probes) v.push_back(p.period);
    return v;
  }

  std::vector<uint8_t> pic_writes() const {
    std::vector<uint8_t> v;
    for (const auto& w : fake::platform().writes)
      if (w.port == dos::kPicMask) v.push_back(w.value);
    return v;
  }
};

// --- arithmetic -----------------------------------------------------------------------------

struct NearestCase {
  uint32_t n;
  uint16_t d;
  uint16_t q;
};

TEST(TimingArithmetic, NearestRoundsHalvesUpAndSaturates) {
  const NearestCase cases[] = {
      {110110, 182, 605},          // 11,011 Hz
      {109930, 182, 604},          // 10,993 Hz
      {220000, 182, 1209},         // 22,000 Hz
      {100, 182, 1},               // 10 Hz
      {90, 182, 0},                // 9 Hz
      {5, 2, 3},                   // a half goes up
      {7, 3, 2},
      {3599u * 182, 10, 65502},    // the largest loop speed computed
      {655350, 182, 3601},         // a loop speed of 65535 gives back 3601
      {65535u * 65535, 65535, 65535},
      {131069, 2, 65535},          // 65534.5 rounds to 65535
      {131071, 2, 65535},          // 65535.5 would round past 16 bits
      {65536u * 7, 7, 65535},      // quotient past 16 bits
      {12345, 0, 65535},           // no divisor
  };
  for (const auto& c : cases) EXPECT_EQ(nearest(c.n, c.d), c.q) << c.n << " / " << c.d;
}

TEST(TimingArithmetic, MulDivDropsRemainderAndSaturates) {
  EXPECT_EQ(player::mul_div(605, 200, 255), 474);
  EXPECT_EQ(player::mul_div(605, 1, 2), 302);
  EXPECT_EQ(player::mul_div(65535, 65535, 65535), 65535);
  EXPECT_EQ(player::mul_div(65535, 65535, 1), 65535);
  EXPECT_EQ(player::mul_div(2, 32768, 1), 65535);
  EXPECT_EQ(player::mul_div(1, 1, 0), 65535);
}

TEST(TimingArithmetic, SpeedTableRunsFrom200To50Percent) {
  const uint8_t expected[] = {200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100,
                              95,  90,  85,  80,  75,  70,  65,  60,  55,  50};
  ASSERT_EQ(sizeof(player::SpeedTable), sizeof(expected));
  for (size_t i = 0; i < sizeof(expected); ++i) EXPECT_EQ(player::SpeedTable[i], expected[i]) << i;
}

// --- probe_machine_class -----------------------------------------------------------------------

struct ModelCase {
  bool supported;
  uint8_t model;
  bool carry;
  uint8_t slow;
};

TEST_F(Timing, MachineClassFromTheBiosModelByte) {
  const ModelCase cases[] = {
      {false, 0, true, 1},      // "not supported": the pointer stays null
      {false, 0, false, 1},     // null even without carry
      {true, 0xFE, false, 1},   // XT
      {true, 0xFF, false, 1},   // PC
      {true, 0xFB, false, 1},
      {true, 0xFC, false, 0},   // AT family
      {true, 0xF8, false, 0},   // PS/2 70, 80
      {true, 0xFC, true, 0},    // carry is not examined
  };
  constexpr uint16_t kTableSeg = 0xF000, kTableOff = 0xE6F5;
  for (const auto& c : cases) {
    timing_test::reset();
    player_state.slow_machine = c.slow ? 0 : 1;  // must be overwritten either way
    fake::platform().at(kTableSeg, kTableOff + 2) = c.model;
    int calls = 0;
    fake::platform().on_intcall = [&](uint8_t n, dos::Regs& r) {
      ++calls;
      EXPECT_EQ(n, dos::kIntSystem);
      EXPECT_EQ(r.ax >> 8, 0xC0);
      EXPECT_EQ(r.es, 0);  // preset to 0000:0000
      EXPECT_EQ(r.bx, 0);
      if (c.supported) {
        r.es = kTableSeg;
        r.bx = kTableOff;
        r.ax &= 0x00FF;
      } else {
        r.ax = 0x8600;
      }
      r.flags = c.carry ? dos::kFlagCarry : 0;
    };
    probe_machine_class();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(player_state.slow_machine, c.slow) << "model " << int(c.model) << " supported "
                                                  << c.supported;
  }
}

// --- probe_loop_speed ------------------------------------------------------------------------

struct SpeedCase {
  uint16_t count;
  uint8_t fast;
  uint16_t loop_speed;
};

TEST_F(Timing, SpeedProbeDecidesFastModeAndLoopSpeed) {
  const SpeedCase cases[] = {
      {6000, 0, 65535}, {6001, 1, 65535}, {0, 1, 65535},  {3599, 0, 65502},
      {3600, 0, 65535}, {1, 0, 18},       {100, 0, 1820}, {65535, 1, 65535},
  };
  for (const auto& c : cases) {
    timing_test::reset();
    rig().counts = {c.count};
    probe_loop_speed();
    EXPECT_EQ(player_state.fast_mode, c.fast) << c.count;
    EXPECT_EQ(player_state.loop_speed, c.loop_speed) << c.count;
  }
}

TEST_F(Timing, SpeedProbeRunsTheWordCountProbeFromATickToTheNext) {
  fake::platform().port_values[dos::kPicMask] = 0xBA;  // IRQ1 already masked on entry
  fake::platform().interrupts = false;
  player_state.loop_patch = {0x1234, 0x5678};
  player_state.stop_request = 1;
  rig().counts = {4000};
  probe_loop_speed();

  ASSERT_EQ(rig().probes.size(), 1u);
  const auto& p = rig().probes[0];
  EXPECT_TRUE(p.wide) << "the word-count probe whatever fast mode says";
  EXPECT_EQ(p.period, 6);
  EXPECT_EQ(p.entry0, 3);
  EXPECT_EQ(p.pattern, 0xFFFF);
  EXPECT_EQ(p.stop_request, 0);
  EXPECT_EQ(p.patch_off, 0);
  EXPECT_EQ(p.patch_seg, 0);
  EXPECT_TRUE(p.interrupts);
  EXPECT_EQ(p.pic_mask & dos::kPicIrq1, dos::kPicIrq1) << "keyboard masked during the probe";
  EXPECT_EQ(rig().hooked_offset,
            uint16_t(reinterpret_cast<uintptr_t>(&countdown_tick_handler)));
  EXPECT_EQ(rig().events, (std::vector<std::string>{"hook", "wait", "probe", "unhook", "restore"}));
  EXPECT_EQ(player_state.stop_request, 0);
  EXPECT_EQ(player_state.tick_handler_installed, 0);
  EXPECT_EQ(player_state.pulse_period, 6);
  EXPECT_EQ(rig().pic_mask_at_restore, 0xBA) << "the speaker port comes back before the keyboard";
  EXPECT_EQ(pic_writes(), (std::vector<uint8_t>{0xBA, 0xB8}))
      << "IRQ1 set then cleared by read-modify-write, whatever it was on entry";
}

TEST_F(Timing, SpeedProbeNeverClearsFastMode) {
  player_state.fast_mode = 1;
  rig().counts = {100};
  probe_loop_speed();
  EXPECT_EQ(player_state.fast_mode, 1);
}

// --- calibrate_period ------------------------------------------------------------------------

struct TargetCase {
  uint16_t rate;
  uint16_t target;
  uint16_t pattern;
};

TEST_F(Timing, TargetPerTickAndStepPatternFromTheRate) {
  const TargetCase cases[] = {
      {11011, 605, 0xAAAA}, {10993, 604, 0xAAAA}, {22000, 1209, 0xFFFF},
      {10, 1, 0x8888},      {7000, 385, 0x9248},  {65535, 3601, 0xFFFF},
      {9, 1, 0x8888},       {0, 1, 0x8888},  // below 10 Hz: calibrated as 10 Hz
  };
  for (const auto& c : cases) {
    timing_test::reset();
    // One probe that hits the target ends calibration.
    calibrate(c.rate, {c.target});
    EXPECT_EQ(player_state.target_per_tick, c.target) << c.rate;
    ASSERT_EQ(rig().probes.size(), 1u);
    EXPECT_EQ(rig().probes[0].pattern, c.pattern) << c.rate;
    EXPECT_EQ(player_state.pulse_period, 255) << c.rate;
  }
}

struct StartCase {
  uint8_t slow, fast;
  uint16_t period;
  uint16_t entry0;
  bool wide;
};

TEST_F(Timing, StartingPeriodAndEntryZero) {
  const StartCase cases[] = {
      {0, 0, 255, 253 << 8 | 2, false},
      {0, 1, 1000, 2, true},
      {1, 0, 99, 97 << 8 | 2, false},
      {1, 1, 99, 2, true},  // slow machine takes precedence over fast mode
  };
  for (const auto& c : cases) {
    timing_test::reset();
    calibrate(11011, {605}, 36400, c.fast, c.slow);
    ASSERT_EQ(rig().probes.size(), 1u);
    EXPECT_EQ(rig().probes[0].period, c.period);
    EXPECT_EQ(rig().probes[0].entry0, c.entry0);
    EXPECT_EQ(rig().probes[0].wide, c.wide);
  }
}

TEST_F(Timing, CalibrationMasksTheKeyboardAndCleansUp) {
  player_state.stop_request = 1;
  calibrate(11011, {100, 590, 605});
  EXPECT_EQ(rig().events, (std::vector<std::string>{"hook", "wait", "probe", "probe", "probe",
                                                    "unhook", "restore"}));
  for (const auto& p : rig().probes) {
    EXPECT_EQ(p.stop_request, 0);
    EXPECT_EQ(p.countdown, 1);
    EXPECT_EQ(p.pic_mask & dos::kPicIrq1, dos::kPicIrq1);
  }
  EXPECT_EQ(pic_writes(), (std::vector<uint8_t>{0xBA, 0xB8}));
  EXPECT_EQ(player_state.stop_request, 0);
  EXPECT_EQ(player_state.tick_handler_installed, 0);
  EXPECT_EQ(rig().pic_mask_at_restore, 0xB8) << "the keyboard is unmasked before the speaker port";
}

TEST_F(Timing, StopsWhenTheCountIsWithinOneAndKeepsItsOwnRescaledPeriod) {
  // 606 is within 1 of 605: last iteration, yet the period is rescaled from this very probe.
  EXPECT_EQ(calibrate(11011, {606}, 36400, /*fast=*/1), 1002);  // nearest(606 × 1000 / 605)
  EXPECT_EQ(rig().probes.size(), 1u);
  timing_test::reset();
  EXPECT_EQ(calibrate(11011, {604}, 36400, 1), 998);
}

TEST_F(Timing, GrownErrorNextToTheBestPeriodEndsWithTheBestPair) {
  // 255: 100 (best); 42: 590 (best, error 15); 41: 640 (worse, within 1 of 42).
  EXPECT_EQ(calibrate(11011, {100, 590, 640}), 41);  // nearest(590 × 42 / 605), not 640 × 41
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 42, 41}));
}

TEST_F(Timing, EqualErrorReplacesTheBestPair) {
  // 255: 591 (error 14, best); 249: 619 (error 14 again: replaces it, best period 249);
  // 255: 560 (worse, but 6 from the best period 249: goes on); 236: 605 (hit).
  // Were ties kept out, the third probe would end at nearest(591 × 255 / 605) = 249.
  EXPECT_EQ(calibrate(11011, {591, 619, 560, 605}), 236);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 249, 255, 236}));
}

TEST_F(Timing, PeriodWithinOneOfTheBestEndsCalibration) {
  // 255: 100 → 42; 42: 600 (best) → 42; 42: 603 (better; within 1 of the best) → last.
  EXPECT_EQ(calibrate(11011, {100, 600, 603}), 42);  // nearest(603 × 42 / 605)
}

TEST_F(Timing, BestCountStartsFromTheSpeedProbe) {
  // Loop speed 65535 gives a best count of 3601 at period 6, error 0 against 3601 (65,535 Hz):
  // the first probe near period 6 that is worse gives way to it.
  // 255: 85 → nearest(85 × 255 / 3601) = 6; 6: 3000 (worse, within 1 of 6) → 3601 × 6 / 3601.
  EXPECT_EQ(calibrate(65535, {85, 3000}, 65535), 6);
}

TEST_F(Timing, ZeroCountsAsNoAdvance) {
  // A probe that advanced nothing counts 65535: the period grows (held to 258 for the probe).
  calibrate(11011, {0, 605});
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 258}));
}

// Decisions of this implementation.

TEST_F(Timing, ProbePeriodHeldToWhatEntryZeroTimesExactly) {
  // Normal mode: 255: 1000 → 421, probed at 258 (entry 2, then a byte count 0 = 256 spins).
  // 258: 990 (better) → 422, probed at 258 again; 258: 990 equal error, within 1 → last.
  // The kept period is the arithmetic's, 422: the speed factor holds it for playback.
  EXPECT_EQ(calibrate(11011, {1000, 990, 990}), 422);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{255, 258, 258}));
  EXPECT_EQ(rig().probes[1].entry0, 0x0002);

  // Below 3 the probe runs at 3, in both formats.
  for (uint8_t fast : {0, 1}) {
    timing_test::reset();
    // 255 or 1000: count 1 → period 0 → 1, probed at 3; then 3: 605 hits.
    const uint16_t start = fast ? 1000 : 255;
    const uint16_t kept = calibrate(22000, {1, 1209}, 36400, fast);
    EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{start, 3}));
    EXPECT_EQ(rig().probes[1].entry0, fast ? 2 : (1 << 8 | 2));
    EXPECT_EQ(kept, 3);
  }
}

TEST_F(Timing, CalibrationThatNeverSettlesStopsAtThePassLimitWithTheBestPair) {
  // Speed probe 600 cycles a tick at period 6 (best count 600, error 5); every later probe only
  // 10 samples: the period falls to 0 and stays 2 or more from the best period.
  player_state.loop_speed = nearest(600u * 182, 10);
  rig().machine = [](const timing_test::Probe&) -> uint16_t { return 10; };
  calibrate_period(11011);
  EXPECT_EQ(rig().probes.size(), player::kCalibrationPassLimit);
  EXPECT_EQ(player_state.pulse_period, nearest(600u * 6, 605));  // 6
  EXPECT_EQ(player_state.tick_handler_installed, 0);
  EXPECT_EQ(pic_writes().back(), 0xB8);
}

TEST_F(Timing, OverflowingRescaleSaturates) {
  // Fast mode, 10 Hz (target 1): 600 × 1000 / 1 is far past 16 bits → 65535; at 65535 a probe of
  // 5 keeps it there, within 1 of the best period → last.
  EXPECT_EQ(calibrate(10, {600, 5, 5}, 36400, 1), 65535);
  EXPECT_EQ(probe_periods(), (std::vector<uint16_t>{1000, 65535, 65535}));
}

// A model machine: `per_tick` spin steps and loop overhead per tick, pattern-dependent advances.
struct ModelMachine {
  double per_tick;  // spin steps one tick holds
  double overhead;  // per cycle, in spin steps
  uint16_t operator()(const timing_test::Probe& p) const {
    const double cycles = per_tick / (overhead + p.period);
    const double per_sample = p.pattern == 0xFFFF ? 1 : p.pattern == 0xAAAA ? 2
                              : p.pattern == 0x9248 ? 3.2 : 4;
    const double n = std::floor(cycles / per_sample);
    return n < 1 || n > 65535 ? 0 : uint16_t(n);
  }
};

struct MachineCase {
  double per_tick;
  uint16_t rate;
};

TEST_F(Timing, ModelMachinesSettleNearTheTarget) {
  const MachineCase cases[] = {
      {60'000, 11011}, {200'000, 11011}, {1'500'000, 11011}, {50'000'000, 22000},
      {400'000, 10993}, {3'000'000, 5500}, {60'000'000, 7333},
  };
  for (const auto& c : cases) {
    timing_test::reset();
    const ModelMachine m{c.per_tick, 12};
    // The speed probe first, then calibration, as the run sequence does.
    rig().machine = m;
    probe_loop_speed();
    calibrate_period(c.rate);

    const uint16_t target = player_state.target_per_tick;
    timing_test::Probe at{player_state.fast_mode != 0, player_state.pulse_period, 0,
                          player::step_pattern_for(player::rate_class_for(c.rate)),
                          1, 0, 0, 0, true, true, 0};
    const double achieved = m(at);
    EXPECT_LE(rig().probes.size(), 10u) << c.per_tick;
    EXPECT_NEAR(achieved, target, target * 0.02 + 2) << c.per_tick << " steps/tick, " << c.rate
                                                     << " Hz, period " << player_state.pulse_period;
  }
}

// --- apply_speed_factor ------------------------------------------------------------------------

struct FactorCase {
  uint16_t speed;
  uint8_t fast;
  uint16_t period, target;
  uint16_t new_period, playback_target;
};

TEST_F(Timing, SpeedFactorScalesAndHoldsThePeriod) {
  const FactorCase cases[] = {
      {106, 0, 200, 605, 200, 605},     // 100 %
      {100, 0, 200, 605, 200, 605},
      {0, 0, 100, 605, 200, 302},       // 200 %
      {209, 0, 200, 605, 100, 1210},    // 50 %
      {150, 0, 200, 605, 150, 806},     // 75 %
      {0, 0, 200, 605, 255, 474},       // 400 held to 255
      {100, 0, 1, 605, 2, 302},         // 1 raised to 2
      {150, 0, 1, 605, 2, 302},         // 0 raised to 2
      {0, 1, 300, 605, 600, 302},       // fast mode: no upper bound
      {100, 0, 422, 605, 255, 1001},    // an unheld calibrated period, held now
      {209, 0, 422, 605, 211, 1210},
      {0, 1, 65535, 605, 65535, 605},   // 131070 saturates
      {0, 0, 65535, 605, 255, 65535},   // 605 × 65535 / 255 saturates
      // Decisions: settings past the table play at its last entry; the target is never 0.
      {210, 0, 200, 605, 100, 1210},
      {65535, 0, 200, 605, 100, 1210},
      {100, 0, 1, 1, 2, 1},
  };
  for (const auto& c : cases) {
    timing_test::reset();
    player_state.speed_setting = c.speed;
    player_state.fast_mode = c.fast;
    player_state.pulse_period = c.period;
    player_state.target_per_tick = c.target;
    apply_speed_factor();
    EXPECT_EQ(player_state.pulse_period, c.new_period) << c.speed << " " << c.period;
    EXPECT_EQ(player_state.playback_target, c.playback_target) << c.speed << " " << c.period;
    EXPECT_EQ(player_state.target_per_tick, c.target);
  }
}

// --- drift arithmetic --------------------------------------------------------------------------

struct DifferenceCase {
  uint16_t last, cur, d;
};

TEST_F(Timing, DriftDifferenceAcrossBanks) {
  const DifferenceCase cases[] = {
      {0, 605, 605}, {100, 705, 605}, {65000, 500, 1035},  // a bank change: 500 + (65535 − 65000)
      {300, 300, 0}, {65534, 0, 1},   {0, 65534, 65534},   {1, 0, 65534},
  };
  for (const auto& c : cases) {
    player_state.last_tick_offset = c.last;
    EXPECT_EQ(player::drift_difference(c.cur), c.d) << c.last << " → " << c.cur;
    EXPECT_EQ(player_state.last_tick_offset, c.cur);
  }
}

TEST_F(Timing, DriftCloseEnoughWithinThree) {
  player_state.playback_target = 605;
  for (uint16_t d : {602, 603, 605, 607, 608}) EXPECT_TRUE(player::drift_close_enough(d)) << d;
  for (uint16_t d : {0, 601, 609, 65535}) EXPECT_FALSE(player::drift_close_enough(d)) << d;
  player_state.playback_target = 2;
  EXPECT_TRUE(player::drift_close_enough(0));
}

struct CorrectionCase {
  uint8_t fast;
  uint16_t period, target, d, corrected;
};

TEST_F(Timing, DriftCorrectedPeriod) {
  const CorrectionCase cases[] = {
      {0, 200, 605, 609, 201},      // 609 × 200 / 605, remainder dropped
      {0, 200, 605, 550, 181},
      {0, 200, 605, 0, 2},          // no advance at all: the shortest period
      {0, 200, 605, 65535, 255},    // normal mode cap
      {1, 1000, 605, 1210, 2000},   // fast mode: no cap
      {1, 65535, 1, 65535, 65535},  // saturates
      {0, 100, 0, 10, 255},         // a target of 0 divides as 1
      {1, 100, 0, 10, 1000},
  };
  for (const auto& c : cases) {
    player_state.fast_mode = c.fast;
    player_state.pulse_period = c.period;
    player_state.playback_target = c.target;
    EXPECT_EQ(player::drift_corrected_period(c.d), c.corrected) << c.d;
    EXPECT_EQ(player_state.pulse_period, c.period) << "the handler stores the period itself";
  }
}

}  // namespace
