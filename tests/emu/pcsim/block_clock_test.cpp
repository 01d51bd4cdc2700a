// The block clock places what happens inside a translation block at its instruction: port writes
// in the middle of one long block, and a timer tick and a key that arrive in the middle of a spin
// the clock runs through in one step; and the flags a LOOPE or LOOPNE leaves.
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <numeric>
#include <span>
#include <vector>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kSpeakerPort = 0x61;
constexpr unsigned kRate = 44'100;
constexpr uint8_t kSpace = 0x39;

// straight.S: instructions from the on write to the off write, and from the off write to the next.
constexpr uint64_t kHigh = 120 + 2, kLow = 45 + 4;

struct Speed {
  uint64_t ips;
  bool reference_clock;
};

class StraightBlock : public testing::TestWithParam<Speed> {};

TEST_P(StraightBlock, PortWritesAndTheRenderedWaveFollowTheInstructionCounts) {
  pcsim::Config config;
  config.ips = GetParam().ips;
  config.reference_clock = GetParam().reference_clock;
  Rig rig(PROG(STRAIGHT), config);
  const uint16_t cycles = rig.read16("cycles");
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();

  const auto& w = m.port_writes();
  ASSERT_EQ(w.size(), 2u * cycles);
  // The first write: the 9 instructions before the loop, and the loop's MOV and OUT.
  EXPECT_EQ(w[0].time, 9u + 2u);
  for (std::size_t i = 1; i < w.size(); ++i) {
    ASSERT_EQ(w[i].port, kSpeakerPort);
    ASSERT_EQ(w[i].time - w[i - 1].time, i % 2 ? kHigh : kLow) << "write " << i;
  }
  const auto& edges = m.speaker().edges();
  ASSERT_EQ(edges.size(), w.size());
  for (std::size_t i = 0; i < edges.size(); ++i) ASSERT_DOUBLE_EQ(edges[i].time, m.clock().seconds(w[i].time)) << i;

  // What is heard: a square wave of ips / (kHigh + kLow) Hz, high kHigh / (kHigh + kLow) of the time.
  const double start = m.clock().seconds(w.front().time), end = m.clock().seconds(w.back().time);
  const std::vector<float> levels = m.speaker().levels(end, kRate);
  const std::size_t a = std::size_t(start * kRate) + 10, b = std::size_t(end * kRate) - 10;
  ASSERT_GT(b, a + 1000);
  const double mean = std::accumulate(levels.begin() + a, levels.begin() + b, 0.0) / double(b - a);
  EXPECT_NEAR(mean, double(kHigh) / double(kHigh + kLow), 0.002);
}

// Periods of 3.4 to 34 output samples.
INSTANTIATE_TEST_SUITE_P(Rates, StraightBlock,
                         testing::Values(Speed{1'500'000, false}, Speed{15'000'000, false}, Speed{1'500'000, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.ips / 1000) + "kips" +
                                  (info.param.reference_clock ? "_reference_clock" : "");
                         });

// spinirq.S: the handlers' instructions.
constexpr uint64_t kTickHandler = 13, kKeyHandler = 14;

class SpinInterrupts : public testing::TestWithParam<bool> {};

// One spin of 131,070 instructions at 1 M instructions/s: the first two ticks (54.9 and 109.9 ms)
// and a key press (80 ms) arrive in it; the release comes after the program has ended.
TEST_P(SpinInterrupts, TickAndKeySeeTheSpinWhereTheirInstructionCountPutsThem) {
  pcsim::Config config;
  config.ips = 1'000'000;
  config.reference_clock = GetParam();
  config.keys = {{0.080, kSpace, false}, {0.5, kSpace, true}};
  Rig rig(PROG(SPINIRQ), config);
  ASSERT_EQ(rig.machine().run_until(rig.address("spin")).reason, pcsim::StopReason::Breakpoint);
  const uint64_t spin_start = rig.machine().instructions();
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  const pcsim::Clock& c = m.clock();

  std::vector<pcsim::InterruptTaken> irqs;
  for (const auto& e : m.interrupts())
    if (e.irq >= 0) irqs.push_back(e);
  ASSERT_EQ(irqs.size(), 3u);
  EXPECT_EQ(irqs[0].irq, 0);
  EXPECT_EQ(irqs[0].time, c.instructions_for_pit_clocks(65'536));
  EXPECT_EQ(irqs[1].irq, 1);
  EXPECT_EQ(irqs[1].time, c.instructions_at(0.080));
  EXPECT_EQ(irqs[2].irq, 0);
  EXPECT_EQ(irqs[2].time, c.instructions_for_pit_clocks(2 * 65'536));
  ASSERT_EQ(rig.read16("note_count"), 3u);
  EXPECT_EQ(m.exit_code(), 3u);
  // CX as the spin had it: one DEC for each pass begun, counting only the spin's own instructions.
  uint64_t handlers = 0;
  for (std::size_t i = 0; i < irqs.size(); ++i) {
    const uint64_t spun = irqs[i].time - spin_start - handlers;
    const uint16_t seen = m.read16(rig.address("notes") + 2 * uint32_t(i));
    EXPECT_EQ(seen, uint16_t(0xFFFF - (spun + 1) / 2)) << "interrupt " << i << " after " << spun << " spin instructions";
    handlers += irqs[i].irq == 0 ? kTickHandler : kKeyHandler;
  }
  // How the spin ended: CX 0, ZF and PF set, SF, OF and AF clear, and the carry flag the main loop
  // set before it.
  EXPECT_EQ(rig.read16("flags_after") & 0x08D5, 0x0045) << std::hex << rig.read16("flags_after");
  EXPECT_EQ(m.registers().ecx & 0xFFFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SpinInterrupts, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "reference_clock" : "block_clock"; });

// LOOPE and LOOPNE keep the flags of the comparison before them, also where the count ends the
// loop (a wait with a bound on its passes reads them there). Each program compares, loops once
// (CX = 1, or 5 where the condition ends it) and exits with the low byte of its flags.
struct LoopFlagsCase {
  const char* name;
  std::vector<uint8_t> loop;  // with AX = 2, BX = 1, CX = 1 before it
  uint8_t flags;
};

class LoopFlags : public testing::TestWithParam<bool> {};

TEST_P(LoopFlags, LoopWithAConditionLeavesTheFlagsOfItsComparison) {
  constexpr uint8_t kCmpAxAx[] = {0x39, 0xC0}, kCmpAxBx[] = {0x39, 0xD8}, kCmpBxAx[] = {0x39, 0xC3};
  constexpr uint8_t kLoope[] = {0xE1, 0xFC}, kLoopne[] = {0xE0, 0xFC};  // back to the comparison
  constexpr uint8_t kZeroParity = 0x46, kNone = 0x02, kBorrow = 0x97;  // with bit 1, always set
  auto seq = [](std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (auto p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const uint8_t five[] = {0xB9, 0x05, 0x00};  // mov cx, 5
  const LoopFlagsCase cases[] = {
      {"equal, LOOPE ended by the count", seq({kCmpAxAx, kLoope}), kZeroParity},
      {"above, LOOPNE ended by the count", seq({kCmpAxBx, kLoopne}), kNone},
      {"below, LOOPNE ended by the count", seq({kCmpBxAx, kLoopne}), kBorrow},
      {"equal, LOOPNE ended by the condition", seq({five, kCmpAxAx, kLoopne}), kZeroParity},
      {"above, LOOPE ended by the condition", seq({five, kCmpAxBx, kLoope}), kNone},
  };
  for (const LoopFlagsCase& c : cases) {
    std::vector<uint8_t> code = {0xB9, 0x01, 0x00, 0xB8, 0x02, 0x00, 0xBB, 0x01, 0x00};  // mov cx, 1; ax, 2; bx, 1
    code.insert(code.end(), c.loop.begin(), c.loop.end());
    const uint8_t exit_with_flags[] = {0x9C, 0x58, 0xB4, 0x4C, 0xCD, 0x21};  // pushf; pop ax; mov ah, 4Ch; int 21h
    code.insert(code.end(), std::begin(exit_with_flags), std::end(exit_with_flags));
    pcsim::Config config;
    config.reference_clock = GetParam();
    pcsim::Machine m(config);
    m.load(program_of(code).build());
    const auto r = m.run();
    ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << c.name << ": " << r.message;
    EXPECT_EQ(m.exit_code(), c.flags) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, LoopFlags, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "reference_clock" : "block_clock"; });

}  // namespace
}  // namespace pcsim_test
