// The drift correction inside a running cycle: a tick that lands at any instruction of a cycle's
// reads and lowers the period far below the entry already read must not stall the output (the
// word-count cycle reads its entry and the period in two instructions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;

enum class Mode { Normal, Fast };

constexpr uint8_t kLoud = 250;            // an entry near the whole period
constexpr uint32_t kSamples = 4000;
constexpr uint16_t kRate = 22050;         // one sample per cycle
constexpr int kCyclesBeforeTheTick = 50;  // the tick lands in this cycle of the first bank
constexpr uint8_t kSpace = 0x39;
constexpr uint32_t kInterruptFlag = 0x0200;

pcsim::Config config_for(Mode mode) {
  pcsim::Config c;
  c.ips = mode == Mode::Fast ? play_rig::kFastIps : play_rig::kNormalIps;
  c.max_seconds = 30;
  return c;
}

const char* cycle_label(Mode m) { return m == Mode::Fast ? "wide_cycle" : "play_cycle"; }
const char* bank_label(Mode m) { return m == Mode::Fast ? "wide_bank" : "play_bank"; }

// Stops `cycles` cycles into the first bank, at the head of a cycle.
void to_cycle(Player& p, Mode mode, int cycles) {
  ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
  p.use_loop(mode == Mode::Fast);
  ASSERT_TRUE(p.run_to(bank_label(mode))) << p.last().message;
  for (int k = 0; k < cycles; ++k) ASSERT_TRUE(p.run_to(cycle_label(mode))) << p.last().message;
}

// The instruction boundaries of one cycle from its head up to its first spin, as linear addresses.
std::vector<uint32_t> reads_of_a_cycle(Mode mode) {
  Player p(play_rig::constant_sound(kSamples, kLoud, kRate), config_for(mode));
  to_cycle(p, mode, kCyclesBeforeTheTick);
  std::vector<uint32_t> at;
  for (;;) {
    const pcsim::Registers r = p.machine().registers();
    const uint32_t here = r.cs * 16u + r.ip;
    if (std::find(at.begin(), at.end(), here) != at.end()) break;  // the first spin's branch back
    at.push_back(here);
    EXPECT_EQ(p.machine().run_for(1).reason, pcsim::StopReason::TimeLimit);
  }
  return at;
}

struct Gap {
  uint64_t longest = 0;
  uint64_t cycle_before = 0;  // instructions of one cycle before the tick
};

// A tick at `at` (the cycle's own instruction), whose measurement switches to the shortest page,
// made far shorter than the entry the loud cycle has read: the longest gap between two speaker
// writes from the tick over the cycles that follow. A word-count cycle that went on with its old
// entry and the new period would spin about 65,536 steps.
constexpr int kCyclesAfterTheTick = 40;
constexpr uint16_t kShortPage = 8;  // spin steps: far below the loud entry of any page in play

Gap gap_after_a_tick_at(Mode mode, uint32_t at) {
  Player p(play_rig::constant_sound(kSamples, kLoud, kRate), config_for(mode));
  to_cycle(p, mode, kCyclesBeforeTheTick);
  Gap g;
  EXPECT_EQ(p.machine().run_until(at).reason, pcsim::StopReason::Breakpoint);
  const auto before = p.writes_to(play_rig::kSpeakerPort, 0, p.port_writes());
  g.cycle_before = before.at(before.size() - 1).time - before.at(before.size() - 3).time;
  // Page 0, the one the tick's tiny difference chooses, becomes a short period, in the format of
  // the loop in play.
  std::vector<uint8_t> levels(player::kLevels);
  for (int i = 0; i < player::kLevels; ++i) levels[i] = p.read8(PS_FIELD(level_table) + i);
  const auto table = play_rig::expected_pulse_table(levels, kShortPage, mode == Mode::Fast);
  for (int i = 0; i < player::kPulseEntries; ++i) p.write16(PS_FIELD(pulse_tables) + 2 * i, table[i]);
  p.write16(PS_FIELD(page_periods), kShortPage);
  // The tick a few samples into output: the measured difference is far below the target.
  EXPECT_EQ(p.read16(PS_FIELD(tick_countdown)), 3);
  EXPECT_GT(table.back() & 0xFF, 0) << "no loud entry";
  p.machine().raise_irq(0);
  // From the tick on, the handler's own gap excepted (the first write logged from here follows it).
  const std::size_t tick_at = p.port_writes();
  EXPECT_TRUE(p.run_to(cycle_label(mode))) << p.last().message;
  EXPECT_EQ(p.read16(PS_FIELD(pulse_period)), kShortPage) << "the tick did not switch to the shortest page";
  for (int k = 0; k < kCyclesAfterTheTick; ++k) EXPECT_TRUE(p.run_to(cycle_label(mode))) << p.last().message;
  const auto w = p.writes_to(play_rig::kSpeakerPort, tick_at, p.port_writes());
  for (std::size_t k = 1; k < w.size(); ++k) g.longest = std::max(g.longest, w[k].time - w[k - 1].time);
  EXPECT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
  return g;
}

class TickInACycle : public testing::TestWithParam<Mode> {};

TEST_P(TickInACycle, ACorrectionAtAnyReadOfTheCycleTakesEffectWhole) {
  const Mode mode = GetParam();
  const auto points = reads_of_a_cycle(mode);
  ASSERT_GE(points.size(), 4u);
  uint64_t worst = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Gap g = gap_after_a_tick_at(mode, points[k]);
    EXPECT_LE(g.longest, 2 * g.cycle_before) << "tick before instruction " << k << " of the cycle";
    worst = std::max(worst, g.longest);
  }
  std::printf("%s: longest gap between speaker writes after a correcting tick: %llu instructions\n",
              mode == Mode::Fast ? "word-count" : "byte-count", (unsigned long long)worst);
}

// A key during the drift handler's first ticks, and a tick inside the BIOS's keyboard routine once
// it has put SI to its own use: that tick has no sample offset of the loop to measure, so it
// corrects nothing; the handler finishes and play ends at the key.
TEST_P(TickInACycle, ATickInsideTheKeyboardRoutineCorrectsNothing) {
  const Mode mode = GetParam();
  const auto sound = play_rig::constant_sound(kSamples * 10, 128, kRate);
  uint64_t output = 0;
  {
    Player plan(sound, config_for(mode));
    to_cycle(plan, mode, 1);
    output = plan.machine().instructions();
  }
  pcsim::Config c = config_for(mode);
  c.keys = {{double(output + 2000) / double(c.ips), kSpace, false}};
  Player p(sound, c);
  to_cycle(p, mode, 1);
  const uint16_t period = p.read16(PS_FIELD(pulse_period));
  ASSERT_EQ(p.read16(PS_FIELD(tick_countdown)), 3);
  pcsim::Machine& m = p.machine();
  const pcsim::FarAddress bios{p.read16(PS_FIELD(saved_keyboard_vector)), p.read16(PS_FIELD(saved_keyboard_vector) + 2)};
  ASSERT_EQ(m.run_until(bios.linear()).reason, pcsim::StopReason::Breakpoint);
  const uint32_t loop_si = m.registers().esi & 0xFFFF;
  while (!(m.registers().eflags & kInterruptFlag) || (m.registers().esi & 0xFFFF) == loop_si)
    ASSERT_EQ(m.run_for(1).reason, pcsim::StopReason::TimeLimit);
  ASSERT_EQ(m.registers().cs, 0xF000);
  m.raise_irq(0);
  ASSERT_TRUE(p.run_to("unhook_keyboard")) << p.last().message;
  EXPECT_EQ(p.read16(PS_FIELD(pulse_period)), period) << "corrected from the BIOS's SI";
  EXPECT_EQ(p.read8(PS_FIELD(saved_pic_mask_stored)), 1) << "the handler finished at that tick";
  EXPECT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(m.pic_mask(), m.config().pic_mask);
}

INSTANTIATE_TEST_SUITE_P(Modes, TickInACycle, testing::Values(Mode::Normal, Mode::Fast),
                         [](const testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::Fast ? "WordCount" : "ByteCount";
                         });

}  // namespace
