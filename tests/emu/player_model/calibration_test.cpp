// The real player's timing stages against the model's, from the counts its own probes returned:
// the loop-speed probe's count gives the model's fast mode and loop speed, the calibration probes'
// counts give the model's passes (the period, entry 0 and pattern each probe ran with), its
// calibrated period and what the player records of how calibration ended, and the playback set-up (rate class, speed factor, level and pulse tables,
// speaker values) leaves the model's state where play begins. On machines of many speeds and both
// classes, at rates and speed settings across their ranges.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

#include "model/player/run.h"
#include "pcsim/clock.h"
#include "model/player/timing.h"
#include "tests/emu/player_model/model_rig.h"

namespace model_test {
namespace {

using play_rig::Player;

struct MachineCase {
  uint64_t ips;
  std::optional<uint8_t> model_byte;
  uint16_t rate;
  uint16_t speed;
  pcsim::Timing timing = pcsim::Timing::Instructions;  // Clocks: ips is the clock, of an XT or AT board
  pcsim::Board board = pcsim::Board::At;
};

constexpr uint64_t kAtClockHz = 8'000'000;

std::unique_ptr<Player> player_for(const MachineCase& c) {
  pcsim::Config config;
  config.ips = c.ips;
  config.timing = c.timing;
  config.board = c.board;
  if (c.timing == pcsim::Timing::Clocks) config.processor = c.board == pcsim::Board::Xt ? pcsim::Processor::i8086 : pcsim::Processor::i80286;
  config.model_byte = c.model_byte;
  config.max_seconds = 30;
  play_rig::Sound sound = play_rig::constant_sound(2000, 100, c.rate);
  sound.speed = c.speed;
  sound.volume = 170;
  return std::make_unique<Player>(play_rig::image_of(sound), config);
}

class CalibrationAgainstModel : public testing::TestWithParam<MachineCase> {};

TEST_P(CalibrationAgainstModel, FromTheCountsItsProbesReturned) {
  const MachineCase& c = GetParam();
  // Where calibration returns, from a run of its own (runs are deterministic).
  uint64_t calibrated_at = 0;
  {
    auto whole = player_for(c);
    ASSERT_TRUE(whole->run_to("calibrate_period")) << whole->last().message;
    ASSERT_TRUE(whole->run_to_return()) << whole->last().message;
    calibrated_at = whole->machine().instructions();
  }
  auto p = player_for(c);

  // The loop-speed probe.
  ASSERT_TRUE(p->run_to("probe_loop_speed")) << p->last().message;
  player::PlayerState model = p->state();
  ASSERT_TRUE(p->run_to("probe_loop_wide")) << p->last().message;
  const player::PlayerState at_speed_probe = p->state();
  ASSERT_TRUE(p->run_to_return()) << p->last().message;
  const uint16_t speed_count = p->ax();
  player::model::probe_loop_speed(model, [&](const player::PlayerState& s) {
    EXPECT_EQ(s.pulse_period, at_speed_probe.pulse_period);
    EXPECT_EQ(s.pulse_tables[0][0], at_speed_probe.pulse_tables[0][0]);
    EXPECT_EQ(s.step_pattern, at_speed_probe.step_pattern);
    return speed_count;
  });

  // The calibration probes.
  ASSERT_TRUE(p->run_to("calibrate_period")) << p->last().message;
  const uint16_t rate = p->ax();
  const player::PlayerState at_calibration = p->state();
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(at_calibration.fast_mode, model.fast_mode) << "speed probe count " << speed_count;
  EXPECT_EQ(at_calibration.loop_speed, model.loop_speed) << "speed probe count " << speed_count;
  // Probe by probe, for as long as the model, given the counts so far, asks for another.
  std::vector<player::model::ProbePass> real_passes;
  player::model::Calibration calibration;
  std::vector<uint16_t> counts;
  uint64_t last_probe_done = 0;
  for (bool more = true; more;) {
    ASSERT_TRUE(p->run_to("probe_loop")) << "the player stopped probing before the model would";
    ASSERT_LT(p->machine().instructions(), calibrated_at) << "the player stopped probing before the model would";
    const player::PlayerState s = p->state();
    ASSERT_TRUE(p->run_to_return()) << p->last().message;
    last_probe_done = p->machine().instructions();
    real_passes.push_back({s.pulse_period, s.pulse_tables[0][0], s.step_pattern, p->ax()});
    counts.push_back(p->ax());
    model = at_calibration;
    try {
      calibration = player::model::calibrate_period(model, rate, counts);
      more = false;
    } catch (const std::length_error&) {
    }
  }
  const uint64_t tick = p->machine().clock().instructions_for_pit_clocks(65536);
  EXPECT_LT(calibrated_at - last_probe_done, tick / 2) << "the player probed again after the model's last pass";
  const std::vector<player::model::ProbePass>& model_passes = calibration.probes;
  ASSERT_EQ(model_passes.size(), real_passes.size());
  for (std::size_t i = 0; i < real_passes.size(); ++i) {
    EXPECT_EQ(real_passes[i].period, model_passes[i].period) << "pass " << i;
    EXPECT_EQ(real_passes[i].entry0, model_passes[i].entry0) << "pass " << i;
    EXPECT_EQ(real_passes[i].pattern, model_passes[i].pattern) << "pass " << i;
  }

  // The playback set-up, from the state and memory at run_playback's entry.
  ASSERT_TRUE(p->run_to("run_playback")) << p->last().message;
  const player::PlayerState at_playback = p->state();
  EXPECT_EQ(at_playback.pulse_period, model.pulse_period) << "the calibrated period";
  EXPECT_EQ(at_playback.target_per_tick, model.target_per_tick);
  // What the player keeps of its calibration beside PlayerState.
  const pcsim::Machine& m = p->machine();
  EXPECT_EQ(m.read8(p->address("calibration_outcome")), calibration.outcome);
  EXPECT_EQ(m.read16(p->address("calibration_passes")), calibration.passes);
  EXPECT_EQ(calibration.passes, real_passes.size());
  EXPECT_EQ(m.read16(p->address("calibration_count")), calibration.count);
  model = at_playback;
  player::model::set_up_playback(model, memory_of(p->machine()));
  // What run_playback does on the machine before play: no mask is stored yet. (The keyboard hook
  // is calibration's, and stays.)
  model.saved_pic_mask_stored = 0;
  ASSERT_TRUE(p->run_to("play_banks")) << p->last().message;
  EXPECT_EQ(differences(p->state(), model), "");
  std::printf("%llu ips: speed probe %u, %zu passes, period %u (outcome %u, count %u), playback period %u\n",
              (unsigned long long)c.ips, speed_count, real_passes.size(), at_playback.pulse_period,
              unsigned(calibration.outcome), calibration.count, model.pulse_period);
}

// The clocked XT and AT: the period kept is the measured one nearest the target, and its
// neighbour towards the target was measured too, unless the kept count is within 1 of the target
// or no probe can run the neighbour.
struct SlowCase {
  pcsim::Board board;
  uint16_t rate;
};

class SlowMachineCalibration : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowMachineCalibration, KeepsTheNearestOfThePeriodsItMeasured) {
  const SlowCase& c = GetParam();
  const bool xt = c.board == pcsim::Board::Xt;
  auto p = player_for({xt ? pcsim::kXtClockHz : kAtClockHz, uint8_t(xt ? 0xFE : 0xFC), c.rate, 106,
                       pcsim::Timing::Clocks, c.board});
  ASSERT_TRUE(p->run_to("calibrate_period")) << p->last().message;
  std::map<uint16_t, uint16_t> measured;  // period -> count
  uint64_t calibrated_at = 0;
  {
    auto whole = player_for({xt ? pcsim::kXtClockHz : kAtClockHz, uint8_t(xt ? 0xFE : 0xFC), c.rate, 106,
                             pcsim::Timing::Clocks, c.board});
    ASSERT_TRUE(whole->run_to("run_playback")) << whole->last().message;
    calibrated_at = whole->machine().instructions();
  }
  while (p->run_to("probe_loop") && p->machine().instructions() < calibrated_at) {
    const uint16_t period = p->read16(PS_FIELD(pulse_period));
    ASSERT_TRUE(p->run_to_return()) << p->last().message;
    measured[period] = p->ax() ? p->ax() : 65535;
  }
  p = player_for({xt ? pcsim::kXtClockHz : kAtClockHz, uint8_t(xt ? 0xFE : 0xFC), c.rate, 106,
                  pcsim::Timing::Clocks, c.board});
  ASSERT_TRUE(p->run_to("run_playback")) << p->last().message;
  const uint16_t kept = p->read16(PS_FIELD(pulse_period)), target = p->read16(PS_FIELD(target_per_tick));
  ASSERT_TRUE(measured.contains(kept)) << "kept " << kept << ", which no probe ran";
  auto error = [&](uint16_t count) { return count > target ? count - target : target - count; };
  for (const auto& [period, count] : measured)
    EXPECT_LE(error(measured[kept]), error(count)) << "kept " << kept << ", " << period << " measured nearer";
  const uint16_t towards = measured[kept] > target ? uint16_t(kept + 1) : uint16_t(kept - 1);
  if (error(measured[kept]) >= player::kCloseEnoughStep && towards >= player::kShortestProbePeriod &&
      towards <= player::kLongestNormalProbePeriod) {
    EXPECT_TRUE(measured.contains(towards)) << "kept " << kept << " without probing " << towards;
  }
  std::printf("%s %u Hz: target %u, kept period %u (count %u) of", xt ? "xt" : "at", c.rate, target, kept,
              measured[kept]);
  for (const auto& [period, count] : measured) std::printf(" %u:%u", period, count);
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, SlowMachineCalibration,
                         testing::Values(SlowCase{pcsim::Board::Xt, 5000}, SlowCase{pcsim::Board::Xt, 6500},
                                         SlowCase{pcsim::Board::Xt, 8000}, SlowCase{pcsim::Board::Xt, 11025},
                                         SlowCase{pcsim::Board::Xt, 22050}, SlowCase{pcsim::Board::At, 5000},
                                         SlowCase{pcsim::Board::At, 8000}, SlowCase{pcsim::Board::At, 11025},
                                         SlowCase{pcsim::Board::At, 22050}),
                         [](const auto& info) {
                           return std::string(info.param.board == pcsim::Board::Xt ? "Xt" : "At") +
                                  std::to_string(info.param.rate);
                         });

INSTANTIATE_TEST_SUITE_P(
    Machines, CalibrationAgainstModel,
    testing::Values(MachineCase{1'000'000, 0xFC, 11011, 106}, MachineCase{1'000'000, 0xFE, 5000, 0},
                    MachineCase{1'000'000, 0xFC, 65535, 106}, MachineCase{2'000'000, 0xFC, 22050, 209},
                    MachineCase{2'000'000, std::nullopt, 11011, 106}, MachineCase{4'770'000, 0xFE, 11025, 150},
                    MachineCase{8'000'000, 0xFC, 8000, 210}, MachineCase{16'000'000, 0xFC, 11011, 65535},
                    MachineCase{16'000'000, 0xFE, 7000, 55}, MachineCase{33'000'000, 0xFE, 22050, 106},
                    MachineCase{33'000'000, 0xFC, 9, 106}, MachineCase{66'000'000, 0xFC, 65535, 106},
                    MachineCase{66'000'000, 0xF8, 5500, 100},
                    MachineCase{pcsim::kXtClockHz, 0xFE, 8000, 106, pcsim::Timing::Clocks, pcsim::Board::Xt},
                    MachineCase{pcsim::kXtClockHz, 0xFE, 11025, 50, pcsim::Timing::Clocks, pcsim::Board::Xt},
                    MachineCase{kAtClockHz, 0xFC, 5000, 106, pcsim::Timing::Clocks, pcsim::Board::At},
                    MachineCase{kAtClockHz, 0xFC, 22050, 209, pcsim::Timing::Clocks, pcsim::Board::At}),
    [](const auto& info) {
      const MachineCase& c = info.param;
      return std::string(c.timing == pcsim::Timing::Clocks ? (c.board == pcsim::Board::Xt ? "Xt" : "At") : "") +
             std::to_string(c.ips / 1000) + "kips_" +
             (c.model_byte ? std::to_string(*c.model_byte) : std::string("none")) + "_" + std::to_string(c.rate) +
             "Hz_speed" + std::to_string(c.speed);
    });

}  // namespace
}  // namespace model_test
