// The drift correction: its arithmetic and what each of its four ticks decides. (The handler's
// hooking, unhooking and masking are checked on the real program.)
#include <gtest/gtest.h>

#include <vector>

#include "model/player/drift.h"

namespace {

using player::model::DriftTick;

struct DifferenceCase {
  uint16_t last, cur, d;
};

TEST(DriftArithmetic, DifferenceAcrossBanks) {
  const DifferenceCase cases[] = {
      {0, 605, 605}, {100, 705, 605}, {65000, 500, 1035},  // a bank change: 500 + (65535 − 65000)
      {300, 300, 0}, {65534, 0, 1},   {0, 65534, 65534},   {1, 0, 65534},
  };
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.last_tick_offset = c.last;
    EXPECT_EQ(player::model::drift_difference(s, c.cur), c.d) << c.last << " → " << c.cur;
    EXPECT_EQ(s.last_tick_offset, c.cur);
  }
}

TEST(DriftArithmetic, CloseEnoughWithinThree) {
  player::PlayerState s{};
  s.playback_target = 605;
  for (uint16_t d : {602, 603, 605, 607, 608}) EXPECT_TRUE(player::model::drift_close_enough(s, d)) << d;
  for (uint16_t d : {0, 601, 609, 65535}) EXPECT_FALSE(player::model::drift_close_enough(s, d)) << d;
  s.playback_target = 2;
  EXPECT_TRUE(player::model::drift_close_enough(s, 0));
}

struct CorrectionCase {
  uint8_t fast;
  uint16_t period, target, d, corrected;
};

TEST(DriftArithmetic, CorrectedPeriod) {
  const CorrectionCase cases[] = {
      {0, 200, 605, 609, 201},      // 609 × 200 / 605, remainder dropped
      {0, 200, 605, 550, 181},
      {0, 200, 605, 0, 2},          // no advance at all: the shortest period
      {0, 200, 605, 65535, 255},    // normal mode cap
      {1, 1000, 605, 1210, 2000},   // fast mode: no cap
      {1, 65535, 1, 65535, 65535},  // saturates
      {0, 100, 0, 10, 255},         // a target of 0 divides as 1
      {1, 100, 0, 10, 1000},
  };
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.fast_mode = c.fast;
    s.pulse_period = c.period;
    s.playback_target = c.target;
    EXPECT_EQ(player::model::drift_corrected_period(s, c.d), c.corrected) << c.d;
    EXPECT_EQ(s.pulse_period, c.period) << "the handler stores the period itself";
  }
}

// The handler's ticks from a countdown of 4, at a playback target of 605 and period 200, levels of
// 128 throughout (so entry b of the rebuilt pulse table is period / 2 + 1).
class DriftTicks : public ::testing::Test {
 protected:
  DriftTicks() {
    state.tick_countdown = player::model::kDriftTicks;
    state.playback_target = 605;
    state.pulse_period = 200;
    for (auto& l : state.level_table) l = 128;
  }
  DriftTick tick(uint16_t offset) { return player::model::correct_drift(state, offset); }
  static uint16_t normal_entry(uint16_t period) { return uint16_t((period - (period / 2 + 1)) << 8 | (period / 2 + 1)); }

  player::PlayerState state{};
};

TEST_F(DriftTicks, SynchronisingTickOnlyCounts) {
  const DriftTick t = tick(1234);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.measured);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.last_tick_offset, 0) << "nothing measured";
}

TEST_F(DriftTicks, CloseAtTheSecondTickFinishesWithThePeriodUnchanged) {
  tick(0);
  const DriftTick t = tick(607);
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.tick_countdown, 2);
  EXPECT_EQ(state.pulse_period, 200);
  EXPECT_EQ(state.pulse_table[0], 0) << "the pulse table is not rebuilt";
}

TEST_F(DriftTicks, TwoCorrectionsThenFinishAtZero) {
  tick(0);
  DriftTick t = tick(500);  // 2: corrects (500 × 200 / 605), goes on
  EXPECT_TRUE(t.corrected);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.pulse_period, 165);
  EXPECT_EQ(state.pulse_table[0], normal_entry(165));
  t = tick(1000);  // 1: measures only (a difference of 500 again)
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.pulse_period, 165);
  EXPECT_EQ(state.last_tick_offset, 1000);
  t = tick(1700);  // 0: 700 × 165 / 605 corrects and finishes
  EXPECT_TRUE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 190);
  EXPECT_EQ(state.pulse_table[0], normal_entry(190));
  EXPECT_EQ(state.tick_countdown, 0);
}

TEST_F(DriftTicks, CloseAtTheLastTickFinishesWithoutCorrection) {
  tick(0);
  EXPECT_TRUE(tick(500).corrected);
  tick(1000);
  const DriftTick t = tick(1605);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 165);
}

TEST_F(DriftTicks, ACountdownPutBackToFourSynchronisesAgain) {
  tick(0);
  state.tick_countdown = 4;  // the play routine, before it removes the handler
  const DriftTick t = tick(777);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.measured);
  EXPECT_EQ(state.last_tick_offset, 0);
}

TEST_F(DriftTicks, WordCountFormatAfterACorrectionInFastMode) {
  state.fast_mode = 1;
  state.pulse_period = 1000;
  tick(0);
  tick(1210);  // 1210 × 1000 / 605
  EXPECT_EQ(state.pulse_period, 2000);
  EXPECT_EQ(state.pulse_table[0], 1001);
}

TEST_F(DriftTicks, ACountdownAtZeroStaysThere) {
  state.tick_countdown = 0;
  const DriftTick t = tick(605);
  EXPECT_EQ(state.tick_countdown, 0);
  EXPECT_TRUE(t.finished);
}

}  // namespace
