// Ports 0x61 and 0x62 as the system boards answer them, seen by a DOS program that waits on them:
// the AT's refresh request toggle and timer 2's output at port 0x61, the XT's timer 2 output at
// port 0x62, the XT's port 0x61 latch read back and its configuration switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kSystemPort = 0x61;
constexpr uint16_t kXtStatusPort = 0x62;
constexpr uint32_t kEquipmentWord = 0x410;

// The program's modes (sysports.S).
constexpr uint8_t kModeRefresh = 0;
constexpr uint8_t kModeTimer2 = 1;
constexpr uint8_t kModeReadback = 2;
constexpr std::size_t kMaxProbes = 8;

constexpr uint8_t kTimer2Gate = 0x01;
constexpr uint8_t kRefreshToggle = 0x10;
constexpr uint8_t kTimer2Output = 0x20;
constexpr uint8_t kAtLatchBits = 0x0F;   // what the AT's port 0x61 reads back of a write
constexpr uint8_t kSwitchSelect = 0x08;  // XT port 0x61 bit 3: switches 5-8 instead of 1-4
constexpr uint8_t kOpenBus = 0xFF;
// The XT's switches as the machine sets them, four at a time at port 0x62 bits 0-3. Switches 1-4:
// no POST loop, no 8087, four banks of system board RAM. Switches 5-8: an 80x25 colour display,
// one diskette drive.
constexpr uint8_t kSwitches1To4 = 0x0C;
constexpr uint8_t kSwitches5To8 = 0x02;
constexpr uint8_t kSwitchBits = 0x0F;

// Control words for channel 2, low then high byte, binary.
constexpr uint8_t kCh2Mode0 = 0xB0;  // interrupt on terminal count
constexpr uint8_t kCh2Mode2 = 0xB4;  // rate generator
constexpr uint8_t kCh2Mode3 = 0xB6;  // square wave

// The BIOS programs channel 1 for a refresh request every 18 timer clocks: 15.08 us.
constexpr uint64_t kRefreshClocks = 18;
constexpr double kRefreshSeconds = double(kRefreshClocks) / pcsim::kPitClockHz;
// A wait sees a change at most a pass of its loop (four instructions) after it, and reaches
// `wait_done` a few instructions later.
constexpr uint64_t kSeenWithinInstructions = 10;

pcsim::Config machine(pcsim::Board board, uint64_t ips = pcsim::Config{}.ips) {
  pcsim::Config c;
  c.board = board;
  c.ips = ips;
  c.max_seconds = 1;  // a wait that never ends stops the run
  return c;
}

uint64_t pit_clocks(const pcsim::Machine& m) { return m.clock().pit_clocks(m.instructions()); }
// The timer clocks within which a wait sees a change, rounded up.
uint64_t seen_within(const pcsim::Machine& m) { return m.clock().pit_clocks(kSeenWithinInstructions) + 1; }

// --- The AT's refresh request toggle: N flips take N refresh periods, and each comes at one.

struct RefreshCase {
  uint16_t toggles;
  uint64_t ips;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.toggles << " toggles at " << c.ips << " ips"; }

class RefreshToggle : public testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshToggle, FlipsOncePerRefreshRequest) {
  const RefreshCase& c = GetParam();
  Rig rig(PROG(SYSPORTS), machine(pcsim::Board::At, c.ips));
  rig.write8("mode", kModeRefresh);
  rig.write16("toggles", c.toggles);
  pcsim::Machine& m = rig.machine();
  ASSERT_EQ(m.run_until(rig.address("wait_start")).reason, pcsim::StopReason::Breakpoint);
  const uint64_t start = pit_clocks(m);
  const double start_seconds = m.seconds();
  auto r = m.run_until(rig.address("wait_done"));
  ASSERT_EQ(r.reason, pcsim::StopReason::Breakpoint) << "the toggle stopped flipping: " << r.message;
  const uint64_t done = pit_clocks(m);
  // The first flip comes within a period of the first look; every later one a period after it.
  EXPECT_GE(done - start, (c.toggles - 1) * kRefreshClocks);
  EXPECT_LE(done - start, c.toggles * kRefreshClocks + seen_within(m));
  EXPECT_NEAR(m.seconds() - start_seconds, c.toggles * kRefreshSeconds, kRefreshSeconds);
  EXPECT_LE(done % kRefreshClocks, seen_within(m)) << "seen at a refresh request, not between two";
  r = m.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
}

INSTANTIATE_TEST_SUITE_P(Counts, RefreshToggle,
                         testing::Values(RefreshCase{1, 25'000'000}, RefreshCase{2, 25'000'000},
                                         RefreshCase{1000, 25'000'000}, RefreshCase{30'000, 25'000'000},
                                         RefreshCase{500, 1'000'000}),
                         [](const auto& info) {
                           return std::to_string(info.param.toggles) + "_at_" + std::to_string(info.param.ips / 1000) + "k_ips";
                         });

// --- Timer 2's output, at port 0x61 bit 5 on the AT and port 0x62 bit 5 on the XT.

struct Timer2Case {
  const char* name;
  pcsim::Board board;
  uint16_t status_port;
  uint8_t control;
  uint16_t count;
  uint64_t edge_after;  // timer clocks from the opening of the gate to the output's change
  bool level_after;     // the output once changed
};

void PrintTo(const Timer2Case& c, std::ostream* os) { *os << c.name; }

class Timer2Output : public testing::TestWithParam<Timer2Case> {};

TEST_P(Timer2Output, ChangesWhenTheChannelCountsOut) {
  const Timer2Case& c = GetParam();
  Rig rig(PROG(SYSPORTS), machine(c.board));
  rig.write8("mode", kModeTimer2);
  rig.write8("control", c.control);
  rig.write16("count", c.count);
  rig.write16("status_port", c.status_port);
  pcsim::Machine& m = rig.machine();
  auto r = m.run_until(rig.address("wait_done"));
  ASSERT_EQ(r.reason, pcsim::StopReason::Breakpoint) << "the output never changed: " << r.message;
  const uint64_t seen = pit_clocks(m);
  const auto& writes = m.port_writes();
  ASSERT_FALSE(writes.empty());
  ASSERT_EQ(writes.back().port, kSystemPort) << "the gate's opening is the last write";
  ASSERT_TRUE(writes.back().value & kTimer2Gate);
  const uint64_t gate = m.clock().pit_clocks(writes.back().time);
  EXPECT_GE(seen, gate + c.edge_after) << "seen before the output changed";
  EXPECT_LE(seen, gate + c.edge_after + seen_within(m));
  EXPECT_EQ(rig.read8("level"), c.level_after ? kTimer2Output : 0);
  r = m.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Timer2Output,
    testing::Values(
        // Mode 0: low from the control word, high once the count has run out.
        Timer2Case{"at_mode0", pcsim::Board::At, kSystemPort, kCh2Mode0, 5000, 5000, true},
        Timer2Case{"xt_mode0", pcsim::Board::Xt, kXtStatusPort, kCh2Mode0, 5000, 5000, true},
        // Mode 3: high for the first half of the period, then low.
        Timer2Case{"at_mode3", pcsim::Board::At, kSystemPort, kCh2Mode3, 1193, 597, false},
        Timer2Case{"xt_mode3", pcsim::Board::Xt, kXtStatusPort, kCh2Mode3, 20000, 10000, false},
        // Mode 2: high but for the last clock of each period.
        Timer2Case{"at_mode2", pcsim::Board::At, kSystemPort, kCh2Mode2, 3000, 2999, false},
        Timer2Case{"xt_mode2", pcsim::Board::Xt, kXtStatusPort, kCh2Mode2, 3000, 2999, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What a write to port 0x61 reads back, at ports 0x61 and 0x62.

struct ReadbackCase {
  const char* name;
  pcsim::Board board;
};

void PrintTo(const ReadbackCase& c, std::ostream* os) { *os << c.name; }

class Readback : public testing::TestWithParam<ReadbackCase> {};

// Gate and speaker bits set and clear, the switch select both ways, and bits that are status on
// the AT; the last leaves its high bits set, which the inspection API must show as written.
const std::vector<uint8_t> kProbes = {0x00, 0x08, 0x04, 0x3C, 0x01, 0xC8, 0xFF, 0xF0};

TEST_P(Readback, AsTheBoardAnswers) {
  const ReadbackCase& c = GetParam();
  ASSERT_LE(kProbes.size(), kMaxProbes);
  Rig rig(PROG(SYSPORTS), machine(c.board));
  rig.write8("mode", kModeReadback);
  rig.write16("probe_count", uint16_t(kProbes.size()));
  rig.machine().write(rig.address("probes"), kProbes);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  const pcsim::Machine& m = rig.machine();
  const uint32_t seen61 = rig.address("seen61");
  const uint32_t seen62 = rig.address("seen62");
  for (std::size_t i = 0; i < kProbes.size(); ++i) {
    const uint8_t p = kProbes[i];
    SCOPED_TRACE(testing::Message() << "wrote 0x" << std::hex << int(p));
    // Channel 2 is as the BIOS left it, mode 3 with a period of 65,536 clocks: its output stays
    // high through the short while the gate is open here.
    if (c.board == pcsim::Board::Xt) {
      EXPECT_EQ(m.read8(seen61 + i), p) << "the 8255's output latch";
      const uint8_t switches = (p & kSwitchSelect) ? kSwitches5To8 : kSwitches1To4;
      EXPECT_EQ(m.read8(seen62 + i), switches | kTimer2Output);
    } else {
      EXPECT_EQ(m.read8(seen61 + i) & ~kRefreshToggle, (p & kAtLatchBits) | kTimer2Output);
      EXPECT_EQ(m.read8(seen62 + i), kOpenBus);
    }
  }
  EXPECT_EQ(m.port61(), kProbes.back()) << "the latch as the program wrote it";
}

INSTANTIATE_TEST_SUITE_P(Boards, Readback,
                         testing::Values(ReadbackCase{"xt", pcsim::Board::Xt}, ReadbackCase{"at", pcsim::Board::At}),
                         [](const auto& info) { return std::string(info.param.name); });

// The switches describe the machine the BIOS reports in its equipment word, in the fields an XT's
// BIOS takes from them besides the RAM banks: the 8087 (switch 2) and the display and diskette
// drives (switches 5-8).
TEST(XtSwitches, AgreeWithTheEquipmentWord) {
  constexpr uint16_t kCoprocessor = 0x02;
  constexpr int kDisplayAndDrivesShift = 4;
  const std::vector<uint8_t> halves = {0x00, kSwitchSelect};
  Rig rig(PROG(SYSPORTS), machine(pcsim::Board::Xt));
  rig.write8("mode", kModeReadback);
  rig.write16("probe_count", uint16_t(halves.size()));
  rig.machine().write(rig.address("probes"), halves);
  const uint16_t equipment = rig.machine().read16(kEquipmentWord);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  const uint8_t low = rig.machine().read8(rig.address("seen62")) & kSwitchBits;
  const uint8_t high = rig.machine().read8(rig.address("seen62") + 1) & kSwitchBits;
  EXPECT_EQ(low & kCoprocessor, equipment & kCoprocessor);
  EXPECT_EQ(high, (equipment >> kDisplayAndDrivesShift) & kSwitchBits);
}

}  // namespace
}  // namespace pcsim_test
