// How the real player runs its probes on the machine: each starts right after a tick with the
// countdown handler armed, the keyboard masked and interrupts enabled; the speed probe and the
// calibration hook, wait, probe, unhook, put the speaker port back and unmask the keyboard in
// their order; and the machine class from whatever INT 15h answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "model/player/interrupts.h"
#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {

using play_rig::Player;

constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint8_t kDosSetVector = 0x25;
constexpr uint8_t kDosGetVector = 0x35;
constexpr uint16_t kSystemConfiguration = 0xC000;

uint64_t tick_instructions(const Player& p) { return p.machine().clock().instructions_for_pit_clocks(65536); }

// The time of the last timer interrupt taken at or before `t`.
std::optional<uint64_t> last_tick(const Player& p, uint64_t t) {
  std::optional<uint64_t> at;
  for (const auto& i : p.machine().interrupts())
    if (i.irq == 0 && i.time <= t) at = i.time;
  return at;
}

// What a probe found at its entry.
void expect_armed(const Player& p, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_EQ(p.read16(PS_FIELD(tick_countdown)), 1) << "no tick would end the probe";
  EXPECT_EQ(p.read8(PS_FIELD(stop_request)), 0);
  EXPECT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 1);
  EXPECT_EQ(p.machine().vector(kIntUserTick), far_symbol(p, "countdown_tick_handler"));
  EXPECT_EQ(p.read16(PS_FIELD(loop_patch.off)), 0);
  EXPECT_EQ(p.read16(PS_FIELD(loop_patch.seg)), 0);
  EXPECT_TRUE(p.registers().eflags & kInterruptFlag) << "interrupts disabled: no tick would come";
  EXPECT_EQ(p.machine().pic_mask() & kPicIrq1, kPicIrq1) << "the keyboard is not masked";
  EXPECT_EQ(p.machine().pic_mask() & kPicIrq0, 0) << "the timer is masked";
  const auto tick = last_tick(p, p.machine().instructions());
  ASSERT_TRUE(tick.has_value());
  EXPECT_LT(p.machine().instructions() - *tick, tick_instructions(p) / 20) << "not right after a tick";
}

class Probes : public testing::TestWithParam<Mode> {};

TEST_P(Probes, EveryProbeStartsRightAfterATickWithItsEndArmed) {
  const bool word_count = GetParam() == Mode::Fast;
  Player p(test_sound(), config_for(GetParam()));
  ASSERT_TRUE(p.run_to("probe_loop_speed")) << p.last().message;
  ASSERT_TRUE(p.run_to("probe_loop_wide")) << p.last().message;  // the speed probe, in either mode
  expect_armed(p, "speed probe");
  int probes = 0;
  while (p.run_to("probe_loop")) {
    expect_armed(p, "calibration probe");
    if (word_count) {
      // Fast mode: probe_loop hands over to the word-count probe at once.
      const uint64_t at = p.machine().instructions();
      ASSERT_TRUE(p.run_to("probe_loop_wide")) << p.last().message;
      EXPECT_LT(p.machine().instructions() - at, 10u);
    }
    ++probes;
  }
  EXPECT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_GE(probes, 2);
}

// The order of one timing stage, from the machine's logs between the routine's entry and return:
// the keyboard masked (read-modify-write), the countdown handler hooked, a tick, the probes, the
// handler unhooked, then the speaker port put back and the keyboard unmasked in `restore_first`
// order.
struct Stage {
  uint8_t mask_at_entry = 0;
  uint64_t entry = 0, exit = 0;
  uint64_t first_probe = 0, last_probe_done = 0;
  int probes = 0;
};

void expect_stage_order(const Player& p, const Stage& s, bool restore_first) {
  std::vector<pcsim::PortWrite> pic, speaker_after_probes;
  for (const auto& w : p.machine().port_writes()) {
    if (w.time <= s.entry || w.time > s.exit) continue;
    if (w.port == play_rig::kPicMaskPort) pic.push_back(w);
    if (w.port == play_rig::kSpeakerPort && w.time > s.last_probe_done) speaker_after_probes.push_back(w);
  }
  ASSERT_EQ(pic.size(), 2u) << "the keyboard masked once and unmasked once";
  EXPECT_EQ(pic[0].value, s.mask_at_entry | kPicIrq1);
  EXPECT_EQ(pic[1].value, uint8_t(pic[0].value & ~kPicIrq1)) << "IRQ1 cleared by read-modify-write";
  ASSERT_EQ(speaker_after_probes.size(), 1u) << "one restore of port 0x61";
  EXPECT_EQ(speaker_after_probes[0].value, p.read8(PS_FIELD(kept_speaker_port)));

  std::vector<uint64_t> get_tick, set_tick;
  for (const auto& i : p.machine().interrupts()) {
    if (i.time <= s.entry || i.time > s.exit || i.vector != kIntDos || (i.ax & 0xFF) != kIntUserTick) continue;
    if (i.ax >> 8 == kDosGetVector) get_tick.push_back(i.time);
    if (i.ax >> 8 == kDosSetVector) set_tick.push_back(i.time);
  }
  ASSERT_EQ(get_tick.size(), 1u);
  ASSERT_EQ(set_tick.size(), 2u) << "one hook and one unhook";
  EXPECT_LT(pic[0].time, get_tick[0]) << "the keyboard is masked before the hook";
  EXPECT_LT(get_tick[0], set_tick[0]);
  const auto tick = last_tick(p, s.first_probe);
  ASSERT_TRUE(tick.has_value());
  EXPECT_GT(*tick, set_tick[0]) << "the first probe did not wait for a tick after the hook";
  EXPECT_GT(set_tick[1], s.last_probe_done) << "unhooked before the last probe ended";
  if (restore_first) {
    EXPECT_LT(set_tick[1], speaker_after_probes[0].time);
    EXPECT_LT(speaker_after_probes[0].time, pic[1].time) << "the speaker port comes back before the keyboard";
  } else {
    EXPECT_LT(set_tick[1], pic[1].time);
    EXPECT_LT(pic[1].time, speaker_after_probes[0].time) << "the keyboard is unmasked before the speaker port";
  }
}

// A player of `mode` that finds these bits of the interrupt mask set.
std::unique_ptr<Player> player_for(Mode mode, uint8_t masked) {
  auto p = std::make_unique<Player>(test_sound(), config_for(mode));
  if (masked) install_int15(p->machine(), Int15::ChainMasking, masked);
  return p;
}

// One timing stage from its entry to its return, with the entries and returns of its probes
// (which enter at `probe`). The run is made twice, as runs are deterministic: once to the stage's
// return, whose logs are examined, and once probe by probe.
std::pair<std::unique_ptr<Player>, Stage> run_stage(Mode mode, const char* routine, const char* probe,
                                                    uint8_t masked) {
  Stage s;
  auto whole = player_for(mode, masked);
  EXPECT_TRUE(whole->run_to(routine)) << whole->last().message;
  s.entry = whole->machine().instructions();
  s.mask_at_entry = whole->machine().pic_mask();
  EXPECT_TRUE(whole->run_to_return()) << whole->last().message;
  s.exit = whole->machine().instructions();

  auto steps = player_for(mode, masked);
  EXPECT_TRUE(steps->run_to(routine)) << steps->last().message;
  while (steps->run_to(probe) && steps->machine().instructions() < s.exit) {
    if (s.probes++ == 0) s.first_probe = steps->machine().instructions();
    EXPECT_TRUE(steps->run_to_return()) << steps->last().message;
    s.last_probe_done = steps->machine().instructions();
  }
  return {std::move(whole), s};
}

// Masks found: as the machine starts, other interrupts masked, and the keyboard itself masked
// already (set here by INT 15h on its way to the BIOS, before calibration keeps the mask): each
// stage finds the mask the run works with, the keyboard enabled, masks it with IRQ1 set and
// unmasks by clearing IRQ1.
class StageOrder : public testing::TestWithParam<std::tuple<Mode, uint8_t>> {};

TEST_P(StageOrder, SpeedProbeMasksHooksWaitsProbesUnhooksRestoresAndUnmasks) {
  const auto [mode, masked] = GetParam();
  auto [p, s] = run_stage(mode, "probe_loop_speed", "probe_loop_wide", masked);
  player::PlayerState model{};
  EXPECT_EQ(s.mask_at_entry, player::model::enable_run_interrupts(model, uint8_t(config_for(mode).pic_mask | masked)));
  EXPECT_EQ(s.probes, 1);
  expect_stage_order(*p, s, /*restore_first=*/true);
  EXPECT_EQ(p->machine().pic_mask() & kPicIrq1, 0) << "the stage left the keyboard masked";
}

TEST_P(StageOrder, CalibrationMasksHooksWaitsProbesUnhooksUnmasksAndRestores) {
  const auto [mode, masked] = GetParam();
  auto [p, s] = run_stage(mode, "calibrate_period", "probe_loop", masked);
  EXPECT_GE(s.probes, 2);
  expect_stage_order(*p, s, /*restore_first=*/false);
}

INSTANTIATE_TEST_SUITE_P(Masks, StageOrder,
                         testing::Combine(testing::Values(Mode::Normal, Mode::Fast),
                                          testing::Values(uint8_t{0}, kOtherIrqs, uint8_t(kOtherIrqs | kPicIrq1))),
                         [](const auto& info) {
                           return std::string(mode_name(std::get<0>(info.param))) + "Mask" +
                                  std::to_string(std::get<1>(info.param));
                         });

// --- machine class ---------------------------------------------------------------------------

struct ClassCase {
  const char* name;
  Int15 service;
  uint8_t model;
  uint8_t slow;
};

class MachineClass : public testing::TestWithParam<ClassCase> {};

// The player asks INT 15h C0h with ES:BX = 0000:0000 and trusts only the pointer it gets back.
TEST_P(MachineClass, FromThePointerTheServiceGivesNotItsCarry) {
  const ClassCase& c = GetParam();
  Player p(test_sound(), config_for(Mode::Normal));
  install_int15(p.machine(), c.service, c.model);
  p.write8(PS_FIELD(slow_machine), c.slow ? 0 : 1);  // must be overwritten either way
  ASSERT_TRUE(p.run_to("probe_machine_class")) << p.last().message;
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read8(PS_FIELD(slow_machine)), c.slow);
  const Int15Call call = int15_call(p.machine());
  EXPECT_EQ(call.ax >> 8, kSystemConfiguration >> 8);
  EXPECT_EQ(call.es, 0);
  EXPECT_EQ(call.bx, 0);
}

INSTANTIATE_TEST_SUITE_P(Services, MachineClass,
                         testing::Values(ClassCase{"AtTableCarrySet", Int15::TableWithCarry, 0xFC, 0},
                                         ClassCase{"Ps2TableCarrySet", Int15::TableWithCarry, 0xF8, 0},
                                         ClassCase{"XtTableCarrySet", Int15::TableWithCarry, 0xFE, 1},
                                         ClassCase{"NoTableCarryClear", Int15::NoTableNoCarry, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Modes, Probes, testing::Values(Mode::Normal, Mode::Fast),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace platform_test
