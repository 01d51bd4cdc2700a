// The real player's timing in the emulated PC, on machines from 1 to 200 million instructions per
// second: fast mode, the achieved sample rate, the drift handler and the masked timer, the BIOS
// clock, the machine class and the speed setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "tests/emu/player_timing_rig.h"

namespace {

using timing_rig::PlayerRun;
using timing_rig::Sound;

constexpr double kTicksPerSecond = double(pcsim::kPitClockHz) / 65536;
constexpr double kTick = 1 / kTicksPerSecond;
constexpr uint16_t kFastModeCount = 6000;
constexpr uint16_t kLongEnoughPeriod = 20;  // from here on a period step is at most 5 %
constexpr double kRateTolerance = 0.005;
constexpr double kDriftTolerance = 3;        // samples a tick the drift handler lets pass
constexpr double kSpinStepInstructions = 2;  // one decrement, one branch
constexpr uint8_t kPicIrq0 = 0x01;

// How close the design holds the achieved rate: 0.5 %, or the 3 samples a tick that the drift
// handler lets pass where that is more (a playback target below 600: low rates, slowed speeds),
// plus half a period step, the best a whole period can do (one spin step of the cycle's length).
double rate_tolerance(const pcspk::PlayerFigures& f, uint64_t ips) {
  const double cycle_instructions = double(ips) * f.output_seconds / double(f.output_cycles);
  const double half_step = kSpinStepInstructions / cycle_instructions / 2;
  return std::max(kRateTolerance, kDriftTolerance / f.playback_target) + half_step;
}

// Runs are deterministic: each is made once and shared by the tests that look at it.
const PlayerRun& run_of(const Sound& s, uint64_t ips, std::optional<uint8_t> model = 0xFC) {
  using Key = std::tuple<uint16_t, double, uint16_t, uint64_t, int>;
  static std::map<Key, PlayerRun> runs;
  const Key key{s.rate, s.seconds, s.speed, ips, model ? int(*model) : -1};
  if (auto it = runs.find(key); it != runs.end()) return it->second;
  return runs.emplace(key, timing_rig::run(s, ips, model)).first->second;
}

class PlayerOnMachine : public testing::TestWithParam<uint64_t> {
 protected:
  const PlayerRun& run() {
    const PlayerRun& r = run_of(Sound{}, GetParam());
    EXPECT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
    EXPECT_TRUE(r.figures.played);
    return r;
  }
};

TEST_P(PlayerOnMachine, FastModeAsTheSpeedProbeCountDecides) {
  const auto& f = run().figures;
  const auto cycles = f.speed_probe_cycles;
  if (cycles == kFastModeCount || cycles == kFastModeCount + 1) GTEST_SKIP() << "on the boundary";
  EXPECT_EQ(f.fast_mode, cycles > kFastModeCount ? 1 : 0) << cycles << " cycles in the speed probe";
  if (cycles < 3600) {
    EXPECT_NEAR(f.loop_speed, cycles * 18.2, 18.2 * 1.5) << cycles;
  } else {
    EXPECT_EQ(f.loop_speed, 65535);
  }
}

TEST_P(PlayerOnMachine, PlaysAtTheSoundsRate) {
  const auto& f = run().figures;
  EXPECT_EQ(f.target_per_tick, 605);
  EXPECT_EQ(f.speed_percent, 100);
  if (f.playback_period < kLongEnoughPeriod)
    GTEST_SKIP() << "period " << f.playback_period << ": too short to hold the rate to 0.5 %";
  EXPECT_NEAR(f.rate_error(), 0, rate_tolerance(f, GetParam()))
      << f.achieved_rate << " Hz for " << f.asked_rate << " Hz at period " << f.final_period;
}

TEST_P(PlayerOnMachine, DriftHandlerFinishesWithinFourTicksAndMasksTheTimerToTheEnd) {
  const PlayerRun& r = run();
  const auto& f = r.figures;
  ASSERT_TRUE(f.drift_finished);
  EXPECT_LE(f.drift_corrections, 2u);
  EXPECT_GT(f.timer_masked_at, f.play_start);
  EXPECT_LE(f.timer_masked_at - f.play_start, 4 * kTick + 0.002);
  // A second of play would see 18 ticks; masked, only the drift handler's four arrive.
  EXPECT_LE(f.ticks_during_play, 4u);
  EXPECT_EQ(r.machine->pic_mask(), r.pic_mask_before) << "the mask is put back after play";
  EXPECT_EQ(r.machine->pic_mask() & kPicIrq0, 0);
}

TEST_P(PlayerOnMachine, BiosClockBehindByTheMaskedTime) {
  const auto& f = run().figures;
  ASSERT_GT(f.masked_seconds(), 0.5);
  EXPECT_NEAR(f.clock_lag_ticks(), f.masked_seconds() * kTicksPerSecond, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayerOnMachine,
                         testing::Values(1'000'000, 2'000'000, 4'770'000, 8'000'000, 16'000'000, 33'000'000,
                                         66'000'000, 200'000'000),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "kips"; });

// Other step patterns on one machine.
TEST(PlayerTiming, OtherRateClassesPlayAtTheirRate) {
  for (uint16_t rate : {22000, 8000, 5000}) {
    const PlayerRun& r = run_of(Sound{rate, 1.0, 106}, 33'000'000);
    ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
    EXPECT_NEAR(r.figures.rate_error(), 0, rate_tolerance(r.figures, 33'000'000))
        << rate << " Hz: " << r.figures.achieved_rate;
  }
}

// A slow machine where a period step is large: the drift correction rounds its period to the
// nearest, so the rate stays within half a step plus what the correction lets pass.
TEST(PlayerTiming, SlowMachineHoldsHalfAStepPlusTheTolerance) {
  constexpr uint64_t kIps = 1'000'000;
  const PlayerRun& r = run_of(Sound{11025, 1.0, 106}, kIps);
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  EXPECT_NEAR(r.figures.rate_error(), 0, rate_tolerance(r.figures, kIps))
      << r.figures.achieved_rate << " Hz at period " << r.figures.final_period;
}

// --- rates at the edge of a machine's reach ------------------------------------------------------

// The lengths of the phase between the two speaker writes of each output cycle of play, with how
// often each occurs: it moves with the sample as long as the sound is audible.
std::map<uint64_t, std::size_t> phase_lengths(const PlayerRun& r) {
  const pcsim::Clock& clock = r.machine->clock();
  std::vector<uint64_t> at;
  for (const auto& w : r.machine->port_writes()) {
    const double t = clock.seconds(w.time);
    if (w.port == 0x61 && t > r.figures.play_start && t <= r.figures.play_end) at.push_back(w.time);
  }
  std::map<uint64_t, std::size_t> lengths;
  for (std::size_t k = 0; k + 1 < at.size(); k += 2) ++lengths[at[k + 1] - at[k]];
  return lengths;
}

class RateAtTheEdge : public testing::TestWithParam<std::tuple<uint16_t, uint64_t>> {};

// Every sound is audible; none plays faster than asked by more than half a period step and the
// drift tolerance; where the loop can reach the rate at its shortest audible period (3), it plays
// within that of the rate, and where it cannot, it plays slower, at period 3, and says so.
TEST_P(RateAtTheEdge, AudibleNeverFasterAndAtTheRateWhereTheMachineReachesIt) {
  const auto [rate, ips] = GetParam();
  const PlayerRun& r = run_of(Sound{rate, 1.0, 106}, ips);
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  const auto& f = r.figures;
  ASSERT_TRUE(f.played);
  const auto where = testing::Message() << rate << " Hz at " << ips / 1000 << " k instructions/s, period "
                                        << f.final_period << ": " << f.achieved_rate << " Hz";

  EXPECT_GE(f.final_period, 3) << where;
  const auto lengths = phase_lengths(r);
  int widths = 0;  // lengths that more than 1 % of the cycles have
  for (const auto& [length, n] : lengths)
    if (n * 100 > f.output_cycles) ++widths;
  EXPECT_GE(widths, 2) << where << ": the pulse does not follow the sound";

  const double tolerance = rate_tolerance(f, ips);
  EXPECT_LE(f.rate_error(), tolerance) << where << ": faster than asked";

  // The loop's cost beyond its spins, from play itself: what it plays at period 3.
  const double cycle = double(ips) * f.output_seconds / double(f.output_cycles);
  const double overhead = cycle - kSpinStepInstructions * f.final_period;
  const double per_sample = double(f.output_cycles) / f.samples_played;
  const double fastest = double(ips) / (overhead + 3 * kSpinStepInstructions) / per_sample;
  if (fastest > f.asked_rate * (1 + tolerance)) {
    EXPECT_NEAR(f.rate_error(), 0, tolerance) << where;
    EXPECT_EQ(f.calibration_outcome, pcspk::PlayerFigures::Outcome::Converged) << where;
  } else if (fastest < f.asked_rate * (1 - tolerance)) {
    EXPECT_LT(f.rate_error(), 0) << where;
    EXPECT_EQ(f.final_period, 3) << where;
    EXPECT_EQ(f.calibration_outcome, pcspk::PlayerFigures::Outcome::OutOfReach) << where;
  }
  const bool out_of_reach = f.calibration_outcome == pcspk::PlayerFigures::Outcome::OutOfReach;
  EXPECT_EQ(pcspk::format_player_report(f).find("the machine cannot reach the rate") != std::string::npos,
            out_of_reach)
      << pcspk::format_player_report(f);
  std::printf("%6u Hz at %5llu k/s: period %u (calibrated %u), %.0f Hz, %+.2f %% (tolerance %.2f %%)%s\n", rate,
              (unsigned long long)(ips / 1000), f.final_period, f.calibrated_period, f.achieved_rate,
              f.rate_error() * 100, tolerance * 100,
              out_of_reach ? ", out of reach" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, RateAtTheEdge,
                         testing::Combine(testing::Values(22050, 65000, 65450, 65535),
                                          testing::Values(600'000, 3'000'000, 8'000'000, 16'000'000, 33'000'000)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "Hz_" +
                                  std::to_string(std::get<1>(info.param) / 1000) + "kips";
                         });

// --- machine class -------------------------------------------------------------------------------

struct ModelCase {
  std::optional<uint8_t> model;
  uint8_t slow;
};

TEST(PlayerTiming, ModelByteDecidesTheStartingPeriod) {
  const ModelCase cases[] = {{0xFE, 1}, {0xFF, 1}, {std::nullopt, 1}, {0xFC, 0}, {0xF8, 0}};
  for (const auto& c : cases) {
    const PlayerRun& r = run_of(Sound{11011, 0.3, 106}, 16'000'000, c.model);
    ASSERT_TRUE(r.figures.calibrated) << r.result.message;
    const auto& f = r.figures;
    EXPECT_EQ(f.slow_machine, c.slow);
    const uint16_t start = c.slow ? 99 : f.fast_mode ? 1000 : 255;
    EXPECT_EQ(f.first_probe_period, start) << "model " << (c.model ? int(*c.model) : -1);
    EXPECT_NEAR(f.rate_error(), 0, rate_tolerance(f, 16'000'000)) << "every start settles";
  }
}

// --- speed setting -------------------------------------------------------------------------------

TEST(PlayerTiming, SpeedSettingsPlayTwiceOnceAndHalfAsLong) {
  constexpr uint64_t kIps = 25'000'000;
  const PlayerRun& normal = run_of(Sound{11011, 1.0, 106}, kIps);
  const PlayerRun& slow = run_of(Sound{11011, 1.0, 0}, kIps);
  const PlayerRun& quick = run_of(Sound{11011, 1.0, 209}, kIps);
  for (const PlayerRun* r : {&normal, &slow, &quick}) ASSERT_EQ(r->result.reason, pcsim::StopReason::Exited);
  const double once = normal.figures.output_seconds;
  EXPECT_NEAR(once, 1.0, 0.01);
  EXPECT_NEAR(slow.figures.output_seconds / once, 2.0, 0.02);
  EXPECT_NEAR(quick.figures.output_seconds / once, 0.5, 0.01);
  EXPECT_EQ(slow.figures.speed_percent, 200);
  EXPECT_EQ(quick.figures.speed_percent, 50);
  // The same calibration each time; the speed factor scales its period.
  EXPECT_EQ(slow.figures.calibrated_period, normal.figures.calibrated_period);
  EXPECT_EQ(quick.figures.calibrated_period, normal.figures.calibrated_period);
  // Each at its own rate: the drift correction holds the changed speed.
  for (const PlayerRun* r : {&normal, &slow, &quick})
    EXPECT_NEAR(r->figures.rate_error(), 0, rate_tolerance(r->figures, kIps)) << r->figures.speed_setting;
}

// --- inputs at and past the limits ------------------------------------------------------------

struct ExtremeCase {
  Sound sound;
  uint64_t ips;
};

// Rates below 10 Hz (a target of 0), periods that overflow 16 bits, the shortest periods, speed
// settings past the table: every run calibrates, plays and exits normally, at a playable period.
TEST(PlayerTiming, InputsPastTheLimitsNeitherHangNorFault) {
  const ExtremeCase cases[] = {
      {{9, 1.0, 106}, 1'000'000},      {{9, 1.0, 106}, 66'000'000},     {{1, 2.0, 106}, 66'000'000},
      {{10, 1.0, 0}, 200'000'000},     {{65535, 0.3, 106}, 1'000'000},  {{65535, 0.3, 106}, 66'000'000},
      {{11011, 0.5, 210}, 1'000'000},  {{11011, 0.5, 65535}, 16'000'000},
  };
  for (const auto& c : cases) {
    const PlayerRun& r = run_of(c.sound, c.ips);
    const auto& f = r.figures;
    const auto where = testing::Message() << c.sound.rate << " Hz, speed " << c.sound.speed << ", "
                                          << c.ips / 1'000'000 << " MIPS";
    ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << where << ": " << r.result.message;
    EXPECT_EQ(r.machine->exit_code(), 0) << where;
    ASSERT_TRUE(f.played) << where;
    EXPECT_GE(f.target_per_tick, 1) << where;
    EXPECT_GE(f.playback_target, 1) << where;
    for (uint16_t period : {f.playback_period, f.final_period}) {
      EXPECT_GE(period, 2) << where;
      if (!f.fast_mode) {
        EXPECT_LE(period, 255) << where;
      }
    }
    if (c.sound.speed >= 210) {
      EXPECT_EQ(f.speed_percent, 50) << where;
    }
    EXPECT_EQ(r.machine->pic_mask(), r.pic_mask_before) << where;
  }
}

}  // namespace
