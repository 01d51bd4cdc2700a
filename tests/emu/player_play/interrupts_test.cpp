// The interrupts a run needs, whatever the machine gives it: the run enables the timer and the
// keyboard for itself and puts back the mask it found; a wait for a tick that never comes ends the
// run within its bound, with the machine put back. On the clock-counted XT and AT and on a fast
// machine, as `pcspk run --machine` runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "model/player/interrupts.h"
#include "pcspk/machines.h"
#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;

constexpr uint8_t kIntTimer = 0x08;
constexpr uint8_t kIntKeyboard = 0x09;
constexpr uint8_t kIntUserTick = 0x1C;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kPicIrq0 = 0x01;
constexpr uint8_t kPicIrq1 = 0x02;
constexpr uint16_t kRate = 8000;
constexpr double kSoundSeconds = 5;  // the key at 3 s comes during play on every machine here
constexpr double kKeySeconds = 3;
constexpr double kKeyHold = 0.1;     // as pcspk run scripts a key: its release 0.1 s after the press
constexpr double kTickSeconds = 65536.0 / pcsim::kPitClockHz;
// A bare IRET in free low memory (below the PSP, above the BIOS data area): an INT 08h that ends
// every IRQ0 there calls no INT 1Ch and never acknowledges the interrupt.
constexpr pcsim::FarAddress kBareIret{0x0080, 0x0050};
constexpr uint8_t kIret = 0xCF;

pcsim::Config machine(const char* name) {
  pcsim::Config c = pcspk::config_of(pcspk::find_machine(name));
  c.max_seconds = 20;
  return c;
}

play_rig::Sound sound() { return play_rig::tones_sound(uint32_t(kSoundSeconds * kRate), kRate); }

std::string case_name(std::string machine, const std::string& what) {
  std::replace(machine.begin(), machine.end(), '-', '_');
  return machine + "_" + what;
}

// What the machine held when the program started, and the checks that it holds it again.
struct AtLoad {
  explicit AtLoad(const pcsim::Machine& m)
      : timer(m.vector(kIntTimer)),
        keyboard(m.vector(kIntKeyboard)),
        tick(m.vector(kIntUserTick)),
        mask(m.pic_mask()) {}
  void expect_put_back(const Player& p) const {
    const pcsim::Machine& m = p.machine();
    EXPECT_EQ(m.vector(kIntTimer), timer);
    EXPECT_EQ(m.vector(kIntKeyboard), keyboard);
    EXPECT_EQ(m.vector(kIntUserTick), tick);
    EXPECT_EQ(m.port61(), p.read8(PS_FIELD(kept_speaker_port)));
    EXPECT_EQ(m.pic_mask(), mask) << "the mask the run found";
  }
  pcsim::FarAddress timer, keyboard, tick;
  uint8_t mask;
};

// --- a mask that leaves the run without the timer, or without the timer and the keyboard ---------

struct MaskCase {
  const char* machine;
  uint8_t mask;
};

class FoundMask : public testing::TestWithParam<MaskCase> {};

// The run works with the timer and the keyboard enabled, so calibration and play see their ticks
// and the key at 3 s stops play; the mask found comes back at the end.
TEST_P(FoundMask, RunEnablesTimerAndKeyboardAndPutsTheMaskBack) {
  const MaskCase& c = GetParam();
  pcsim::Config config = machine(c.machine);
  config.pic_mask = c.mask;
  config.keys = {{kKeySeconds, kSpace, false}, {kKeySeconds + kKeyHold, kSpace, true}};
  Player p(sound(), config);
  const AtLoad at_load(p.machine());
  ASSERT_TRUE(p.run_to("calibrate_period")) << p.last().message;
  player::PlayerState model{};
  EXPECT_EQ(p.machine().pic_mask(), player::model::enable_run_interrupts(model, c.mask))
      << "the mask the run works with";
  EXPECT_EQ(p.machine().pic_mask() & (kPicIrq0 | kPicIrq1), 0);
  EXPECT_EQ(p.read8(PS_FIELD(original_pic_mask)), c.mask);
  ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
  const std::size_t play_from = p.port_writes();
  ASSERT_LT(p.machine().seconds(), kKeySeconds) << "the key would come before play";
  const pcsim::RunResult end = p.finish();
  ASSERT_EQ(end.reason, pcsim::StopReason::Exited) << end.message;
  EXPECT_EQ(p.machine().exit_code(), player::model::exit_code(player::model::RunEnd::Played));
  EXPECT_GT(p.machine().seconds(), kKeySeconds);
  EXPECT_LT(p.machine().seconds(), kKeySeconds + kKeyHold) << "play went on after the key";
  EXPECT_GT(p.writes_to(play_rig::kSpeakerPort, play_from, p.port_writes()).size(), 1000u) << "nothing played";
  EXPECT_EQ(p.machine().pic_mask(), player::model::mask_at_end(p.state()));
  at_load.expect_put_back(p);
  const auto keys = p.machine().key_buffer();
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](uint16_t k) { return (k >> 8) == kSpace; }))
      << "the key is left for DOS";
  std::printf("%s, mask %02X: exit %d at %.3f s, mask %02X at the end\n", c.machine, c.mask,
              int(p.machine().exit_code().value_or(0xFF)), p.machine().seconds(), p.machine().pic_mask());
}

INSTANTIATE_TEST_SUITE_P(Machines, FoundMask,
                         testing::Values(MaskCase{"xt", 0xB9}, MaskCase{"xt", 0xBB}, MaskCase{"at", 0xB9},
                                         MaskCase{"at", 0xBB}, MaskCase{"486dx2-66", 0xB9},
                                         MaskCase{"486dx2-66", 0xBB}),
                         [](const auto& info) {
                           char mask[3];
                           std::snprintf(mask, sizeof mask, "%02X", info.param.mask);
                           return case_name(info.param.machine, mask);
                         });

// --- ticks that never come -----------------------------------------------------------------------

enum class Wait { Calibration, Play };

struct NoTickCase {
  const char* machine;
  Wait wait;
};

class NoTick : public testing::TestWithParam<NoTickCase> {};

// INT 08h ends at a bare IRET from the start (the calibration's first wait) or from the play
// routine's entry on (its start-up wait): the wait gives the tick up after kTickWaitWrapLimit wraps
// of channel 0, as the model counts them from the readings, and the run ends with kExitNoTick with
// every vector, port 0x61 and the mask it found (the timer and the keyboard masked) put back, and
// nothing played.
TEST_P(NoTick, WaitEndsTheRunWithinItsBound) {
  const NoTickCase& c = GetParam();
  constexpr uint8_t kFoundMask = 0xBB;  // the timer and the keyboard masked too, for the mask to come back
  pcsim::Config config = machine(c.machine);
  config.pic_mask = kFoundMask;
  Player p(sound(), config);
  pcsim::Machine& m = p.machine();
  const uint8_t iret[] = {kIret};
  m.write(kBareIret.linear(), iret);
  const uint8_t vector[] = {uint8_t(kBareIret.off), uint8_t(kBareIret.off >> 8), uint8_t(kBareIret.seg),
                            uint8_t(kBareIret.seg >> 8)};
  AtLoad at_load(m);
  at_load.timer = kBareIret;  // as the run finds it, or as the play routine's hook finds it
  if (c.wait == Wait::Calibration) {
    m.write(4u * kIntTimer, vector);
    ASSERT_TRUE(p.run_to("wait_for_countdown")) << p.last().message;  // the speed probe's
  } else {
    ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
    m.write(4u * kIntTimer, vector);  // the play routine's INT 08h stub passes ticks on to this
  }
  const double wait_start = m.seconds();
  const std::size_t wait_from = p.port_writes();

  const pcsim::RunResult end = p.finish();
  ASSERT_EQ(end.reason, pcsim::StopReason::Exited) << end.message;
  EXPECT_EQ(m.exit_code(), player::model::exit_code(player::model::RunEnd::NoTick));
  // The model given the same readings gives the tick up at the last of them.
  const std::vector<uint16_t> readings = play_rig::channel0_readings(p, wait_from);
  ASSERT_GE(readings.size(), 2u);
  player::PlayerState model{};
  player::model::start_tick_bound(model, readings[0]);
  for (std::size_t i = 1; i < readings.size(); ++i)
    EXPECT_EQ(player::model::tick_bound_passed(model, readings[i]), i + 1 == readings.size()) << "reading " << i;
  EXPECT_EQ(p.read16(PS_FIELD(tick_wait_wraps)), player::kTickWaitWrapLimit);
  EXPECT_EQ(p.read16(PS_FIELD(tick_wait_count)), model.tick_wait_count);
  // Two wraps a tick: the bound is half as many ticks, less the part of a wrap before the first
  // reading, and a little more for the reading that sees the last wrap.
  const double waited = m.seconds() - wait_start;
  EXPECT_GT(waited, (player::kTickWaitWrapLimit - 1) / 2.0 * kTickSeconds);
  EXPECT_LT(waited, (player::kTickWaitWrapLimit / 2.0 + 0.5) * kTickSeconds);
  at_load.expect_put_back(p);
  EXPECT_EQ(m.pic_mask(), kFoundMask);
  EXPECT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 0);
  EXPECT_EQ(p.read8(PS_FIELD(timer_hooked)), 0);
  EXPECT_EQ(p.read8(PS_FIELD(keyboard_hooked)), 0);
  for (const auto& w : p.writes_to(play_rig::kSpeakerPort, wait_from, p.port_writes()))
    EXPECT_EQ(w.value, p.read8(PS_FIELD(kept_speaker_port))) << "a speaker write after the wait other than a restore";
  std::printf("%s, %s wait from %.3f s: %zu readings, exit %d at %.3f s, mask %02X at the end\n", c.machine,
              c.wait == Wait::Play ? "start-up" : "calibration", wait_start, readings.size(),
              int(m.exit_code().value_or(0xFF)), m.seconds(), m.pic_mask());
}

INSTANTIATE_TEST_SUITE_P(Machines, NoTick,
                         testing::Values(NoTickCase{"xt", Wait::Calibration}, NoTickCase{"xt", Wait::Play},
                                         NoTickCase{"at", Wait::Calibration}, NoTickCase{"at", Wait::Play},
                                         NoTickCase{"486dx2-66", Wait::Calibration},
                                         NoTickCase{"486dx2-66", Wait::Play}),
                         [](const auto& info) {
                           return case_name(info.param.machine,
                                            info.param.wait == Wait::Play ? "start_up_wait" : "calibration_wait");
                         });

}  // namespace
