// Where the BIOS's interrupt routines enable interrupts, as IBM's do: INT 08h around its INT 1Ch
// call, INT 09h early, each before its end of interrupt. A tick can thus arrive inside the keyboard
// routine; the 8259 keeps the keyboard out of the timer routine. And the interrupt-mask register
// as the BIOS leaves it, or as the configuration sets it.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint8_t kIntTimer = 0x08;
constexpr uint8_t kIntKeyboard = 0x09;
constexpr uint8_t kIntUserTick = 0x1C;
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint32_t kFlagInterrupt = 0x0200;
constexpr uint8_t kSpace = 0x39;

struct Frame {
  uint16_t ip, cs, flags;
};

// The interrupt frame on top of the stack: what the routine being entered returns to.
Frame frame_on_stack(const pcsim::Machine& m) {
  const pcsim::Registers r = m.registers();
  const uint32_t sp = r.ss * 16u + (r.esp & 0xFFFF);
  return {m.read16(sp), m.read16(sp + 2), m.read16(sp + 4)};
}

TEST(BiosTimer, CallsTheUserTickWithInterruptsEnabled) {
  pcsim::Config config;
  config.ips = 1'000'000;
  Rig rig(PROG(KEYS), config);
  rig.write8("chain", 0);
  pcsim::Machine& m = rig.machine();
  // The BIOS's own INT 1Ch is an iret: stop there and look at what called it.
  ASSERT_EQ(m.run_until(m.vector(kIntUserTick).linear()).reason, pcsim::StopReason::Breakpoint);
  const Frame f = frame_on_stack(m);
  EXPECT_EQ(f.cs, kRomSegment) << "called from the ROM's INT 08h";
  EXPECT_TRUE(f.flags & kFlagInterrupt) << "INT 1Ch is called with interrupts enabled";
  EXPECT_EQ(m.irq_count(0), 1u);
  EXPECT_EQ(rig.run().reason, pcsim::StopReason::Exited);
}

// With interrupts enabled inside the timer routine, the 8259 still holds the keyboard (a lower
// level) until the timer's end of interrupt: a key never lands inside INT 08h or INT 1Ch.
TEST(BiosTimer, HoldsAKeyUntilItsEndOfInterrupt) {
  pcsim::Config config;
  config.ips = 1'000'000;
  const uint64_t first_tick = pcsim::Clock{config.ips}.instructions_for_pit_clocks(65536);
  config.keys = {{double(first_tick + 3) / double(config.ips), kSpace, false}};
  Rig rig(PROG(KEYS), config);
  rig.write8("chain", 0);
  pcsim::Machine& m = rig.machine();
  ASSERT_EQ(rig.run().reason, pcsim::StopReason::Exited);
  uint64_t tick = 0, key = 0, eoi = 0;
  for (const auto& e : m.interrupts()) {
    if (e.irq == 0 && !tick) tick = e.time;
    if (e.irq == 1 && !key) key = e.time;
  }
  for (const auto& w : m.port_writes())
    if (w.port == 0x20 && w.time > tick && !eoi) eoi = w.time;
  ASSERT_GT(tick, 0u);
  ASSERT_GT(eoi, tick);
  EXPECT_GT(key, eoi) << "the key came inside the timer routine";
  EXPECT_EQ(m.key_buffer(), (std::vector<uint16_t>{0x3920}));
}

TEST(BiosKeyboard, LetsATickInBeforeItsEndOfInterrupt) {
  pcsim::Config config;
  config.ips = 1'000'000;
  const uint64_t first_tick = pcsim::Clock{config.ips}.instructions_for_pit_clocks(65536);
  // The key a few instructions before the tick: the tick falls inside the keyboard routine.
  config.keys = {{double(first_tick - 8) / double(config.ips), kSpace, false}};
  Rig rig(PROG(KEYS), config);
  rig.write8("chain", 0);
  pcsim::Machine& m = rig.machine();
  const uint32_t keyboard_routine = m.vector(kIntKeyboard).linear();
  ASSERT_EQ(m.run_until(m.vector(kIntTimer).linear()).reason, pcsim::StopReason::Breakpoint);
  ASSERT_EQ(m.irq_count(1), 1u);
  const Frame f = frame_on_stack(m);
  EXPECT_EQ(f.cs, kRomSegment) << "the tick interrupted the BIOS's keyboard routine";
  EXPECT_GT(kRomSegment * 16u + f.ip, keyboard_routine);
  EXPECT_LT(kRomSegment * 16u + f.ip, keyboard_routine + 0x80);
  EXPECT_TRUE(f.flags & kFlagInterrupt);
  ASSERT_EQ(rig.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(m.key_buffer(), (std::vector<uint16_t>{0x3920})) << "the key is filed all the same";
}

// A tick raised by hand at a chosen instruction is taken there.
TEST(RaisedInterrupt, IsTakenAtTheNextInstructionBoundary) {
  pcsim::Config config;
  config.ips = 1'000'000;
  Rig rig(PROG(KEYS), config);
  rig.write8("chain", 0);
  pcsim::Machine& m = rig.machine();
  ASSERT_EQ(m.run_for(5000).reason, pcsim::StopReason::TimeLimit);
  m.raise_irq(0);
  ASSERT_EQ(m.run_for(1).reason, pcsim::StopReason::TimeLimit);
  ASSERT_FALSE(m.interrupts().empty());
  EXPECT_EQ(m.interrupts().front().irq, 0);
  EXPECT_EQ(m.interrupts().front().time, 5000u);
  EXPECT_EQ(m.registers().cs, kRomSegment) << "inside the BIOS's INT 08h";
  ASSERT_EQ(m.run_until(m.vector(kIntUserTick).linear()).reason, pcsim::StopReason::Breakpoint);
  EXPECT_EQ(m.bios_ticks(), 1u);
  EXPECT_LT(m.instructions(), 5100u) << "the raised tick, not the timer's";
}

struct Mask {
  const char* name;
  std::optional<uint8_t> configured;
  uint8_t seen;
};

class PicMask : public testing::TestWithParam<Mask> {};

TEST_P(PicMask, StartsAsTheBiosLeavesItOrAsConfigured) {
  pcsim::Config config;
  if (GetParam().configured) config.pic_mask = *GetParam().configured;
  Rig rig(PROG(PICMASK), config);
  EXPECT_EQ(rig.machine().pic_mask(), GetParam().seen);
  ASSERT_EQ(rig.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(rig.machine().exit_code(), GetParam().seen) << "the program reads it from port 0x21";
}

INSTANTIATE_TEST_SUITE_P(Masks, PicMask,
                         testing::Values(Mask{"bios", std::nullopt, 0xB8}, Mask{"all_enabled", 0x00, 0x00},
                                         Mask{"timer_masked", 0xB9, 0xB9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim_test
