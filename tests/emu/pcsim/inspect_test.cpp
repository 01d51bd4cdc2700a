// Looking into a run: stopping before an address, for a number of instructions or at a time,
// watching writes, progress reports; and the processor waiting at HLT for the next interrupt.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr double kTickSeconds = 65536.0 / pcsim::kPitClockHz;

TEST(RunUntil, StopsBeforeTheAddressEachTimeItIsReached) {
  Rig rig(PROG(DUTY));
  pcsim::Machine& m = rig.machine();
  const uint32_t cycle = rig.address("cycle");
  ASSERT_EQ(m.run_until(cycle).reason, pcsim::StopReason::Breakpoint);
  EXPECT_EQ(m.registers().ip, rig.symbols().at("cycle"));
  EXPECT_TRUE(m.port_writes().empty()) << "the OUT at the address has not run";
  const uint64_t first = m.instructions();
  ASSERT_EQ(m.run_until(cycle).reason, pcsim::StopReason::Breakpoint);
  // One cycle: mov, out, mov, the high loop, mov, out, mov, the low loop, dec, jnz.
  EXPECT_EQ(m.instructions() - first, rig.read16("high_count") + rig.read16("low_count") + 8u);
  EXPECT_EQ(m.port_writes().size(), 2u);
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
}

TEST(RunFor, RunsExactlySoManyInstructions) {
  Rig rig(PROG(DUTY));
  pcsim::Machine& m = rig.machine();
  for (uint64_t n : {1, 2, 1000, 123457}) {
    const uint64_t before = m.instructions();
    ASSERT_EQ(m.run_for(n).reason, pcsim::StopReason::TimeLimit);
    EXPECT_EQ(m.instructions() - before, n);
  }
  // Stepping one instruction at a time runs the same program as running it whole.
  while (m.run_for(1).reason == pcsim::StopReason::TimeLimit) {
  }
  Rig whole(PROG(DUTY));
  ASSERT_EQ(whole.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(m.instructions(), whole.machine().instructions());
  EXPECT_EQ(m.port_writes().size(), whole.machine().port_writes().size());
  EXPECT_EQ(m.port_writes().back().time, whole.machine().port_writes().back().time);
}

TEST(RunUntilTime, StopsAtTheTimeAndGoesOnFromThere) {
  pcsim::Config config;
  config.ips = 1'000'000;
  Rig rig(PROG(TICKS), config);
  pcsim::Machine& m = rig.machine();
  ASSERT_EQ(m.run_until_time(0.25).reason, pcsim::StopReason::TimeLimit);
  EXPECT_EQ(m.instructions(), 250'000u);
  EXPECT_EQ(m.bios_ticks(), 4u);
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(m.bios_ticks(), 10u);
}

TEST(WatchWrites, SeesTheProgramsAndDossWrites) {
  Rig rig(PROG(TICKS));
  pcsim::Machine& m = rig.machine();
  const uint32_t count = rig.address("count");
  m.watch_writes(count, count + 2);
  m.watch_writes(4 * 0x1C, 4 * 0x1C + 4);  // the INT 1Ch vector, which DOS sets
  ASSERT_EQ(m.run().reason, pcsim::StopReason::Exited);
  std::vector<pcsim::Machine::WriteSeen> to_count, to_vector;
  for (const auto& w : m.writes_seen()) (w.address == count ? to_count : to_vector).push_back(w);
  ASSERT_EQ(to_count.size(), 10u) << "one increment a tick";
  for (const auto& w : to_count) EXPECT_EQ(w.size, 2u);
  EXPECT_EQ(to_vector.size(), 4u) << "offset and segment, set and put back";
  // The increments come at the ticks.
  std::size_t k = 0;
  for (const auto& e : m.interrupts()) {
    if (e.irq != 0) continue;
    ASSERT_LT(k, to_count.size());
    EXPECT_GT(to_count[k].time, e.time);
    EXPECT_LT(to_count[k].time, e.time + 40);
    ++k;
  }
}

TEST(Progress, IsReportedDuringALongRun) {
  Rig rig(PROG(MASKED));
  rig.write32("spin", 15'000'000);
  std::vector<double> seen;
  rig.machine().on_progress([&](double s) { seen.push_back(s); });
  ASSERT_EQ(rig.run().reason, pcsim::StopReason::Exited);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), rig.machine().seconds());
}

// sti; hlt; hlt; hlt; exit: each HLT waits for the next tick.
TEST(Halt, WaitsForTheNextInterrupt) {
  pcsim::Machine m;
  m.load(program_of({0xFB, 0xF4, 0xF4, 0xF4, 0xB8, 0x00, 0x4C, 0xCD, 0x21}).build());
  const auto r = m.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(m.bios_ticks(), 3u);
  EXPECT_NEAR(m.seconds(), 3 * kTickSeconds, 1e-6);
}

// With the timer masked nothing wakes the processor: the run ends at the time limit.
TEST(Halt, WithNothingToWakeItRunsIntoTheTimeLimit) {
  pcsim::Config config;
  config.max_seconds = 5;
  pcsim::Machine m(config);
  // mov al, 0FFh; out 21h, al; sti; hlt
  m.load(program_of({0xB0, 0xFF, 0xE6, 0x21, 0xFB, 0xF4}).build());
  const auto r = m.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Error);
  EXPECT_NE(r.message.find("still running after 5 s"), std::string::npos) << r.message;
  EXPECT_NEAR(m.seconds(), 5.0, 1e-6);
}

TEST(Devices, StartAsTheBiosLeavesThem) {
  pcsim::Config config;
  config.port61 = 0x4C;
  pcsim::Machine m(config);
  EXPECT_EQ(m.port61(), 0x4C);
  EXPECT_EQ(m.pic_mask(), 0xB8) << "timer, keyboard, cascade and diskette enabled";
  EXPECT_EQ(m.bios_ticks(), 0u);
  EXPECT_TRUE(m.key_buffer().empty());
  EXPECT_EQ(m.read16(0x413), 640) << "KiB of memory";
  EXPECT_EQ(m.read16(0x41A), 0x1E);
  EXPECT_EQ(m.read16(0x41C), 0x1E);
  EXPECT_EQ(m.read16(0x480), 0x1E);
  EXPECT_EQ(m.read16(0x482), 0x3E);
  for (int n : {0x08, 0x09, 0x15, 0x1C, 0x21}) EXPECT_EQ(m.vector(uint8_t(n)).seg, 0xF000) << n;
  EXPECT_NE(m.vector(0x08), m.vector(0x1C)) << "the timer routine is not the default iret";
}

}  // namespace
}  // namespace pcsim_test
