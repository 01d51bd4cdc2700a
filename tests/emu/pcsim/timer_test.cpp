// The timer tick: IRQ0 every 65,536 timer clocks through the BIOS's INT 08h to INT 1Ch, the BIOS
// tick count, midnight, the registers a tick handler sees, and IRQ0 held while masked at the PIC;
// and channel 0's count read through its latch.
#include <gtest/gtest.h>

#include "pcsim/pit.h"
#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint8_t kIntTimer = 0x08;
constexpr uint8_t kIntUserTick = 0x1C;
constexpr uint16_t kPicMask = 0x21;
constexpr uint32_t kTicksAddress = 0x46C;
constexpr uint32_t kMidnightAddress = 0x470;
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr double kTickSeconds = 65536.0 / pcsim::kPitClockHz;

class Ticks : public testing::TestWithParam<uint64_t> {};

TEST_P(Ticks, ArriveEvery65536TimerClocksThroughInt1C) {
  pcsim::Config config;
  config.ips = GetParam();
  Rig rig(PROG(TICKS), config);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  const uint16_t wanted = rig.read16("wanted");
  EXPECT_EQ(m.exit_code(), wanted);
  EXPECT_EQ(m.bios_ticks(), wanted);
  EXPECT_EQ(m.irq_count(0), wanted);
  EXPECT_EQ(rig.read16("spoilt"), 0) << "INT 1Ch saw registers the BIOS had changed";
  // It ends right after the last tick.
  EXPECT_GT(m.seconds(), wanted * kTickSeconds);
  EXPECT_LT(m.seconds(), wanted * kTickSeconds + 0.001);

  // Each IRQ0 is taken at the instruction boundary of its timer clock and calls INT 1Ch.
  const auto& ints = m.interrupts();
  int k = 0;
  for (std::size_t i = 0; i < ints.size(); ++i) {
    if (ints[i].irq != 0) continue;
    ++k;
    EXPECT_EQ(ints[i].vector, kIntTimer);
    EXPECT_EQ(ints[i].time, m.clock().instructions_for_pit_clocks(65536ull * k)) << "tick " << k;
    ASSERT_LT(i + 1, ints.size());
    EXPECT_EQ(ints[i + 1].vector, kIntUserTick) << "tick " << k;
    EXPECT_EQ(ints[i + 1].irq, -1);
  }
  EXPECT_EQ(k, wanted);
  const pcsim::FarAddress saved{rig.read16("old_tick"), m.read16(rig.address("old_tick") + 2)};
  EXPECT_EQ(saved.seg, 0xF000) << "the BIOS's";
  EXPECT_EQ(m.vector(kIntUserTick), saved) << "the program put the vector back";
}

INSTANTIATE_TEST_SUITE_P(Speeds, Ticks, testing::Values(uint64_t{300'000}, uint64_t{25'000'000}, uint64_t{200'000'000}),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "k_ips"; });

TEST(Ticks, ComeAt18Point2Hertz) {
  pcsim::Config config;
  config.ips = 1'000'000;
  Rig rig(PROG(TICKS), config);
  rig.write16("wanted", 0xFFFF);
  EXPECT_EQ(rig.machine().run_until_time(10.0).reason, pcsim::StopReason::TimeLimit);
  // 10 s hold 182.06 periods of 65,536 clocks.
  EXPECT_EQ(rig.machine().bios_ticks(), 182u);
  EXPECT_EQ(rig.read16("count"), 182);
}

TEST(Ticks, RollOverAtMidnight) {
  Rig rig(PROG(TICKS));
  const uint32_t start = kTicksPerDay - 4;
  const uint8_t b[] = {uint8_t(start), uint8_t(start >> 8), uint8_t(start >> 16), uint8_t(start >> 24)};
  rig.machine().write(kTicksAddress, b);
  ASSERT_EQ(rig.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(rig.machine().bios_ticks(), 10u - 4u);
  EXPECT_EQ(rig.machine().read8(kMidnightAddress), 1);
}

// The program masks IRQ0 for two seconds: no tick comes meanwhile; the request that came is held
// and delivered once, right at the unmask.
std::unique_ptr<Rig> masked_for_two_seconds() {
  pcsim::Config config;
  config.ips = 1'000'000;
  auto rig = std::make_unique<Rig>(PROG(MASKED), config);
  rig->write32("spin", 1'000'000);  // two instructions each
  return rig;
}

TEST(MaskedTimer, HoldsOneRequestUntilUnmasked) {
  const auto owner = masked_for_two_seconds();
  Rig& rig = *owner;
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  EXPECT_EQ(m.exit_code(), 0x01) << "ticks while masked << 4 | ticks right after the unmask";
  EXPECT_GT(m.seconds(), 2.0);
  EXPECT_EQ(m.irq_count(0), 2u) << "the one the program waited for, and the held one";
  EXPECT_EQ(m.bios_ticks(), 2u);

  uint64_t unmasked_at = 0;
  for (const auto& w : m.port_writes())
    if (w.port == kPicMask && !(w.value & 1)) unmasked_at = w.time;
  ASSERT_NE(unmasked_at, 0u);
  std::vector<uint64_t> taken;
  for (const auto& e : m.interrupts())
    if (e.irq == 0) taken.push_back(e.time);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1], unmasked_at) << "delivered before the instruction after the unmask";
  EXPECT_EQ(m.pic_mask() & 1, 0);
}

TEST(MaskedTimer, NoTickWhileMasked) {
  const auto owner = masked_for_two_seconds();
  Rig& rig = *owner;
  pcsim::Machine& m = rig.machine();
  ASSERT_EQ(m.run_until(rig.address("unmask")).reason, pcsim::StopReason::Breakpoint);
  EXPECT_EQ(m.pic_mask() & 1, 1);
  EXPECT_EQ(m.irq_count(0), 1u);
  EXPECT_EQ(m.bios_ticks(), 1u);
  EXPECT_GT(m.seconds(), 2.0);
}

// cli; a loop past the first tick; sti; nop; nop; exit. The held tick comes after the instruction
// that follows STI, as on the real processor.
TEST(InterruptFlag, ARequestWaitingForItComesOneInstructionAfterSti) {
  pcsim::Config config;
  config.ips = 1'000'000;
  pcsim::Machine m(config);
  m.load(program_of({0xFA, 0xB9, 0x60, 0xEA, 0xE2, 0xFE, 0xFB, 0x90, 0x90, 0xB8, 0x00, 0x4C, 0xCD, 0x21}).build());
  const pcsim::FarAddress timer = m.vector(kIntTimer);
  ASSERT_EQ(m.run_until(timer.linear()).reason, pcsim::StopReason::Breakpoint);
  const uint64_t loop = 0xEA60;
  EXPECT_EQ(m.instructions(), 1 + 1 + loop + 1 + 1) << "cli, mov, the loop, sti, nop";
  const pcsim::Registers r = m.registers();
  EXPECT_EQ(m.read16(r.ss * 16u + (r.esp & 0xFFFF)), 8) << "returns to the second nop";
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
}

// Channel 0 read through its latch, as a program measures time without the tick: a latch command,
// then the low and the high byte, a few times over a spin. Each reading is the count at the
// latch's clock of the channel as the BIOS left it (mode 3, 65,536, counting down by 2), on either
// engine, and latching leaves the ticks where they were.
struct LatchCase {
  const char* name;
  pcsim::Timing timing;
  bool reference_clock;
};

class Channel0Latch : public testing::TestWithParam<LatchCase> {};

TEST_P(Channel0Latch, ReadsTheCountAtTheLatch) {
  constexpr uint8_t kLatchChannel0 = 0x00;
  constexpr uint16_t kControl = 0x43;
  constexpr int kReadings = 12;
  constexpr uint32_t kStored = 0x600;  // 0060:0000, free low memory
  // mov ax, 60h; mov es, ax; xor di, di; mov cx, kReadings; cld
  // L: mov al, 0; out 43h, al; in al, 40h; mov ah, al; in al, 40h; xchg al, ah; stosw;
  //    push cx; mov cx, 9000; S: loop S; pop cx; loop L
  // mov ax, 4C00h; int 21h
  const std::vector<uint8_t> code = {0xB8, 0x60, 0x00, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, kReadings, 0x00, 0xFC,
                                     0xB0, kLatchChannel0, 0xE6, 0x43, 0xE4, 0x40, 0x88, 0xC4, 0xE4, 0x40,
                                     0x86, 0xC4, 0xAB, 0x51, 0xB9, 0x28, 0x23, 0xE2, 0xFE, 0x59, 0xE2, 0xEA,
                                     0xB8, 0x00, 0x4C, 0xCD, 0x21};
  pcsim::Config c;
  c.timing = GetParam().timing;
  c.reference_clock = GetParam().reference_clock;
  if (c.timing == pcsim::Timing::Clocks) {
    c.board = pcsim::Board::Xt;
    c.processor = pcsim::Processor::i8086;
    c.ips = pcsim::kXtClockHz;
  } else {
    c.ips = 500'000;
  }
  pcsim::Machine m(c);
  m.load(program_of(code).build());
  ASSERT_EQ(m.run().reason, pcsim::StopReason::Exited);
  std::vector<uint64_t> latches;
  for (const auto& w : m.port_writes())
    if (w.port == kControl && w.value == kLatchChannel0) latches.push_back(w.time);
  ASSERT_EQ(latches.size(), std::size_t(kReadings));
  bool wrapped = false;
  for (int i = 0; i < kReadings; ++i) {
    pcsim::Pit timer;  // as the BIOS leaves it
    const uint64_t at = m.clock().pit_clocks(latches[i]);
    timer.write(kControl, kLatchChannel0, at);
    const uint8_t low = timer.read(pcsim::Pit::kChannel0, at);
    const uint16_t want = uint16_t(timer.read(pcsim::Pit::kChannel0, at) << 8 | low);
    EXPECT_EQ(m.read16(kStored + 2u * uint32_t(i)), want) << "reading " << i << " at timer clock " << at;
    if (i > 0) wrapped |= m.read16(kStored + 2u * uint32_t(i)) > m.read16(kStored + 2u * uint32_t(i - 1));
  }
  EXPECT_TRUE(wrapped) << "the readings never saw the count wrap";
  // On the instruction-counted engine a tick is taken at the instruction of its timer clock.
  uint64_t ticks = 0;
  for (const auto& e : m.interrupts()) {
    if (e.irq != 0 || c.timing != pcsim::Timing::Instructions) continue;
    ++ticks;
    EXPECT_EQ(e.time, m.clock().instructions_for_pit_clocks(65536 * ticks)) << "tick " << ticks;
  }
  if (c.timing == pcsim::Timing::Instructions) {
    EXPECT_GE(ticks, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Channel0Latch,
                         testing::Values(LatchCase{"block_clock", pcsim::Timing::Instructions, false},
                                         LatchCase{"reference_clock", pcsim::Timing::Instructions, true},
                                         LatchCase{"clock_counted_xt", pcsim::Timing::Clocks, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim_test
