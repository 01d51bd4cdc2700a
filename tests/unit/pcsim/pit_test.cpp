// The 8253 model: output waveforms per mode, IRQ0 times, the gate of channel 2, count reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "pcsim/pit.h"

namespace pcsim {
namespace {

constexpr uint8_t kCh0 = 0x00, kCh2 = 0x80;           // control word: select counter
constexpr uint8_t kLatch = 0x00, kLow = 0x10, kHigh = 0x20, kLowHigh = 0x30;  // access
constexpr uint8_t kMode0 = 0x00, kMode2 = 0x04, kMode3 = 0x06;

using Change = std::pair<uint64_t, bool>;

std::vector<Change> changes(const Pit& pit, uint64_t from, uint64_t to) {
  std::vector<Change> v;
  pit.for_each_out2_change(from, to, [&](uint64_t t, bool level) { v.emplace_back(t, level); });
  return v;
}

// Programs channel 2 (low then high) at `at` and opens its gate there.
void start_channel2(Pit& pit, uint8_t mode, uint32_t count, uint64_t at) {
  pit.write(Pit::kControl, kCh2 | kLowHigh | mode, at);
  pit.write(Pit::kChannel2, uint8_t(count), at);
  pit.write(Pit::kChannel2, uint8_t(count >> 8), at);
  pit.set_gate2(true, at);
}

uint16_t read_count(Pit& pit, uint16_t port, uint64_t now) {
  uint8_t lo = pit.read(port, now);
  uint8_t hi = pit.read(port, now);
  return uint16_t(hi << 8 | lo);
}

struct WaveCase {
  const char* name;
  uint8_t mode;
  uint32_t count;                // as written; 0 means 65,536
  std::vector<Change> expected;  // clocks relative to the start, over the first two periods
};

class Waveform : public testing::TestWithParam<WaveCase> {};

TEST_P(Waveform, ChangesAtTheRightClocks) {
  const WaveCase& c = GetParam();
  constexpr uint64_t t0 = 1000;
  Pit pit;
  start_channel2(pit, c.mode, c.count, t0);
  uint64_t period = c.count == 0 ? 65536 : c.count;
  std::vector<Change> expected;
  for (auto [t, level] : c.expected) expected.emplace_back(t0 + t, level);
  EXPECT_EQ(changes(pit, t0, t0 + 2 * period), expected);
  EXPECT_TRUE(pit.out2(t0) == (c.mode != 0)) << "output right after the count is loaded";
}

TEST_P(Waveform, OutputAgreesWithChangesAtEveryClock) {
  const WaveCase& c = GetParam();
  Pit pit;
  start_channel2(pit, c.mode, c.count, 7);
  uint64_t to = 7 + 3 * (c.count == 0 ? 65536 : c.count) + 3;
  bool level = pit.out2(7);
  auto v = changes(pit, 7, to);
  size_t i = 0;
  for (uint64_t t = 8; t <= to; ++t) {
    if (i < v.size() && v[i].first == t) level = v[i++].second;
    ASSERT_EQ(pit.out2(t), level) << "clock " << t;
  }
  EXPECT_EQ(i, v.size());
}

INSTANTIATE_TEST_SUITE_P(
    Pit, Waveform,
    testing::Values(
        WaveCase{"Mode3Even4", kMode3, 4, {{2, false}, {4, true}, {6, false}, {8, true}}},
        WaveCase{"Mode3Even1000", kMode3, 1000, {{500, false}, {1000, true}, {1500, false}, {2000, true}}},
        // Odd counts: high for (N + 1) / 2 clocks, low for (N - 1) / 2.
        WaveCase{"Mode3Odd3", kMode3, 3, {{2, false}, {3, true}, {5, false}, {6, true}}},
        WaveCase{"Mode3Odd1001", kMode3, 1001, {{501, false}, {1001, true}, {1502, false}, {2002, true}}},
        WaveCase{"Mode3Count2", kMode3, 2, {{1, false}, {2, true}, {3, false}, {4, true}}},
        WaveCase{"Mode3Count0Is65536", kMode3, 0, {{32768, false}, {65536, true}, {98304, false}, {131072, true}}},
        // Mode 2: low for the last clock of each period.
        WaveCase{"Mode2Count5", kMode2, 5, {{4, false}, {5, true}, {9, false}, {10, true}}},
        WaveCase{"Mode2Count0Is65536", kMode2, 0, {{65535, false}, {65536, true}, {131071, false}, {131072, true}}},
        // Mode 0: low from the load, high when the count runs out, then high for good.
        WaveCase{"Mode0Count100", kMode0, 100, {{100, true}}},
        WaveCase{"Mode0Count0Is65536", kMode0, 0, {{65536, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pit, LongSquareWaveSpanEnumeratesEveryChange) {
  Pit pit;
  start_channel2(pit, kMode3, 1193, 0);  // 1,000 Hz
  constexpr uint64_t kTenMinutes = 600ull * 1'193'182;
  uint64_t n = 0, last = 0;
  bool ordered = true, level = true;
  pit.for_each_out2_change(0, kTenMinutes, [&](uint64_t t, bool l) {
    ordered = ordered && t > last && l != level;
    last = t;
    level = l;
    ++n;
  });
  EXPECT_TRUE(ordered);
  EXPECT_EQ(n, kTenMinutes / 1193 * 2 + (kTenMinutes % 1193 >= 597 ? 1 : 0));
}

TEST(Pit, SpanStartingMidPeriodSkipsEarlierChanges) {
  Pit pit;
  start_channel2(pit, kMode3, 100, 0);
  EXPECT_EQ(changes(pit, 150, 260), (std::vector<Change>{{200, true}, {250, false}}));
  EXPECT_EQ(changes(pit, 200, 249), std::vector<Change>{});
  EXPECT_TRUE(changes(pit, 300, 300).empty());
}

TEST(Pit, Mode0OutputFallsAtTheControlWordAndStaysHighAfterTheCount) {
  Pit pit;
  pit.set_gate2(true, 0);
  EXPECT_TRUE(pit.out2(10));
  pit.write(Pit::kControl, kCh2 | kLowHigh | kMode0, 10);
  EXPECT_FALSE(pit.out2(10));
  EXPECT_TRUE(changes(pit, 10, 100000).empty()) << "no count loaded yet";
  pit.write(Pit::kChannel2, 50, 20);
  pit.write(Pit::kChannel2, 0, 20);
  EXPECT_FALSE(pit.out2(69));
  EXPECT_TRUE(pit.out2(70));
  EXPECT_TRUE(pit.out2(10'000'000));
  EXPECT_EQ(changes(pit, 20, 10'000'000), (std::vector<Change>{{70, true}}));
}

TEST(Pit, Mode0FirstByteStopsCountingAndDropsOutput) {
  Pit pit;
  start_channel2(pit, kMode0, 10, 0);
  EXPECT_TRUE(pit.out2(10));
  pit.write(Pit::kChannel2, 20, 30);  // low byte of a new count
  EXPECT_FALSE(pit.out2(30));
  EXPECT_TRUE(changes(pit, 30, 1000).empty());
  pit.write(Pit::kChannel2, 0, 40);
  EXPECT_EQ(changes(pit, 40, 1000), (std::vector<Change>{{60, true}}));
}

struct IrqCase {
  const char* name;
  uint8_t control;     // 0 keeps the BIOS programming
  uint32_t count;
  uint64_t at;         // clock of the count load
  std::vector<uint64_t> expected;  // successive next_irq0 answers from `at`
  bool ends = false;               // none after the last
};

class Irq0 : public testing::TestWithParam<IrqCase> {};

TEST_P(Irq0, FollowsTheRisingEdges) {
  const IrqCase& c = GetParam();
  Pit pit;
  if (c.control) {
    pit.write(Pit::kControl, c.control, c.at);
    pit.write(Pit::kChannel0, uint8_t(c.count), c.at);
    if ((c.control & kLowHigh) == kLowHigh) pit.write(Pit::kChannel0, uint8_t(c.count >> 8), c.at);
  }
  std::vector<uint64_t> got;
  uint64_t now = c.at;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    auto next = pit.next_irq0(now);
    if (!next) break;
    got.push_back(*next);
    now = *next;
  }
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(pit.next_irq0(now).has_value(), !c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Pit, Irq0,
    testing::Values(
        IrqCase{"BiosDefault", 0, 0, 0, {65536, 131072, 196608, 262144}},
        IrqCase{"Mode3Reprogrammed", kCh0 | kLowHigh | kMode3, 1193, 5000, {6193, 7386, 8579, 9772}},
        IrqCase{"Mode2", kCh0 | kLowHigh | kMode2, 100, 50, {150, 250, 350, 450}},
        IrqCase{"Mode2LowByteOnly", kCh0 | kLow | kMode2, 0x40, 10, {74, 138, 202, 266}},
        IrqCase{"Mode3HighByteOnly", kCh0 | kHigh | kMode3, 0x02, 0, {512, 1024, 1536, 2048}},
        IrqCase{"Mode0Once", kCh0 | kLowHigh | kMode0, 500, 2000, {2500}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pit, Irq0FromMidPeriod) {
  Pit pit;
  EXPECT_EQ(pit.next_irq0(65535), 65536u);
  EXPECT_EQ(pit.next_irq0(65536), 131072u);
  EXPECT_EQ(pit.next_irq0(100000), 131072u);
  pit.write(Pit::kControl, kCh0 | kLowHigh | kMode0, 10);
  EXPECT_FALSE(pit.next_irq0(10)) << "mode 0 without a count raises nothing";
}

TEST(Pit, GateLowHoldsModes2And3HighAndRestartsOnTheRisingEdge) {
  for (uint8_t mode : {kMode2, kMode3}) {
    SCOPED_TRACE(int(mode));
    Pit pit;
    pit.write(Pit::kControl, kCh2 | kLowHigh | mode, 0);
    pit.write(Pit::kChannel2, 10, 0);
    pit.write(Pit::kChannel2, 0, 0);
    EXPECT_TRUE(pit.out2(0));
    EXPECT_TRUE(changes(pit, 0, 1000).empty()) << "gate still low";
    pit.set_gate2(true, 100);
    uint64_t fall = mode == kMode3 ? 105 : 109;
    EXPECT_EQ(changes(pit, 100, 110), (std::vector<Change>{{fall, false}, {110, true}}));
    pit.set_gate2(false, fall);  // while the output is low
    EXPECT_TRUE(pit.out2(fall));
    EXPECT_TRUE(changes(pit, fall, 10000).empty());
    pit.set_gate2(true, 200);
    EXPECT_EQ(changes(pit, 200, 210), (std::vector<Change>{{200 + fall - 100, false}, {210, true}}));
  }
}

TEST(Pit, GateLowPausesMode0) {
  Pit pit;
  start_channel2(pit, kMode0, 100, 0);
  pit.set_gate2(false, 30);
  EXPECT_FALSE(pit.out2(1000));
  EXPECT_EQ(read_count(pit, Pit::kChannel2, 1000), 70);
  pit.set_gate2(true, 50);
  EXPECT_EQ(changes(pit, 50, 1000), (std::vector<Change>{{120, true}}));
}

TEST(Pit, Channel2StartsInMode3WithItsGateLow) {
  Pit pit;
  EXPECT_TRUE(pit.out2(0));
  EXPECT_TRUE(changes(pit, 0, 1'000'000).empty());
  pit.set_gate2(true, 100);
  EXPECT_EQ(changes(pit, 100, 100 + 65536), (std::vector<Change>{{100 + 32768, false}, {100 + 65536, true}}));
}

TEST(Pit, NewCountInMode3TakesEffectAtOnce) {
  Pit pit;
  start_channel2(pit, kMode3, 100, 0);
  pit.write(Pit::kChannel2, 40, 130);
  pit.write(Pit::kChannel2, 0, 130);
  EXPECT_EQ(changes(pit, 130, 210), (std::vector<Change>{{150, false}, {170, true}, {190, false}, {210, true}}));
}

TEST(Pit, LowByteAloneLeavesTheRunningCountInMode3) {
  Pit pit;
  start_channel2(pit, kMode3, 100, 0);
  pit.write(Pit::kControl, kCh2 | kLowHigh | kMode3, 1000);  // resets the byte order
  pit.write(Pit::kChannel2, 0x34, 1000);
  EXPECT_TRUE(changes(pit, 1000, 5000).empty()) << "no count since the control word";
  pit.write(Pit::kChannel2, 0x12, 1010);
  uint64_t n = 0x1234;
  EXPECT_EQ(changes(pit, 1010, 1010 + n), (std::vector<Change>{{1010 + n / 2, false}, {1010 + n, true}}));
}

struct ReadCase {
  const char* name;
  uint8_t mode;
  uint32_t count;
  uint64_t elapsed;
  uint16_t expected;
};

class LiveCount : public testing::TestWithParam<ReadCase> {};

TEST_P(LiveCount, ReadsLowThenHigh) {
  const ReadCase& c = GetParam();
  Pit pit;
  start_channel2(pit, c.mode, c.count, 100);
  EXPECT_EQ(read_count(pit, Pit::kChannel2, 100 + c.elapsed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pit, LiveCount,
    testing::Values(ReadCase{"Mode2", kMode2, 1000, 250, 750},
                    ReadCase{"Mode2NextPeriod", kMode2, 1000, 1250, 750},
                    ReadCase{"Mode3CountsByTwo", kMode3, 1000, 100, 800},
                    ReadCase{"Mode3SecondHalf", kMode3, 1000, 600, 800},
                    ReadCase{"Mode3Odd", kMode3, 1001, 100, 800},
                    ReadCase{"Mode0", kMode0, 1000, 999, 1},
                    ReadCase{"Mode0WrapsAfterTheCount", kMode0, 1000, 1001, 0xFFFF},
                    ReadCase{"Mode2Count0", kMode2, 0, 1, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pit, LatchHoldsTheCountUntilBothBytesAreRead) {
  Pit pit;
  start_channel2(pit, kMode2, 1000, 0);
  pit.write(Pit::kControl, kCh2 | kLatch, 250);
  pit.write(Pit::kControl, kCh2 | kLatch, 300);  // ignored: the first latch is still unread
  EXPECT_EQ(pit.read(Pit::kChannel2, 400), 750 & 0xFF);
  EXPECT_EQ(pit.read(Pit::kChannel2, 500), 750 >> 8);
  EXPECT_EQ(read_count(pit, Pit::kChannel2, 600), 400) << "live again after the latch is read";
  EXPECT_EQ(changes(pit, 600, 1000), (std::vector<Change>{{999, false}, {1000, true}}))
      << "latching does not disturb counting";
}

TEST(Pit, LatchOfChannel0ReadsTheBiosCount) {
  Pit pit;
  pit.write(Pit::kControl, kCh0 | kLatch, 10);
  EXPECT_EQ(read_count(pit, Pit::kChannel0, 20), 65536 - 20);
}

TEST(Pit, SingleByteAccessReadsOneByte) {
  Pit pit;
  pit.write(Pit::kControl, kCh2 | kHigh | kMode2, 0);
  pit.write(Pit::kChannel2, 0x12, 0);
  pit.set_gate2(true, 0);
  EXPECT_EQ(pit.read(Pit::kChannel2, 0x10), 0x11);  // 0x1200 - 0x10 = 0x11F0
  EXPECT_EQ(pit.read(Pit::kChannel2, 0x10), 0x11);
  pit.write(Pit::kControl, kCh2 | kLow | kMode2, 100);
  pit.write(Pit::kChannel2, 0x80, 100);
  EXPECT_EQ(pit.read(Pit::kChannel2, 0x74), 0x70);
  EXPECT_EQ(pit.read(Pit::kChannel2, 0x74), 0x70);
}

}  // namespace
}  // namespace pcsim
