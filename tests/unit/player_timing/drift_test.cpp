// The drift correction: its arithmetic, the play routine's start of output and what each tick of
// the handler decides. (The handler's hooking, unhooking and masking are checked on the real
// program.)
#include <gtest/gtest.h>

#include <optional>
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
      {0, 200, 605, 609, 201},      // nearest(609 × 200 / 605 = 201.3)
      {0, 200, 605, 550, 182},      // 181.8 goes up
      {0, 17, 605, 595, 17},        // 16.72: the right period stays (dropping the remainder gave 16)
      {0, 200, 400, 401, 201},      // 200.5: a half goes up
      {0, 200, 400, 399, 200},      // 199.5
      {0, 200, 605, 0, 3},          // no advance at all: the shortest period that plays the sound
      {0, 200, 605, 6, 3},          // 1.98 rounds to 2, held to 3 (2 holds one level: silence)
      {1, 100, 605, 12, 3},         // the same in fast mode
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

// The start-up wait ends at a countdown of 3 or below, or at a stop request.
TEST(PlayStart, WaitEndsAtThreeOrBelowOrAtAStopRequest) {
  for (uint16_t countdown : {0, 1, 2, 3, 4, 5, 65535}) {
    for (uint8_t stop : {0, 1}) {
      player::PlayerState s{};
      s.tick_countdown = countdown;
      s.stop_request = stop;
      EXPECT_EQ(player::model::start_up_wait_over(s), countdown <= 3 || stop) << countdown << " stop " << int(stop);
    }
  }
}

struct OutputStartCase {
  uint16_t countdown, after;
};

// Output starts from offset 0 of bank 0; a countdown below 3 means the wait did not end right
// after a tick, and the part tick until the next one only measures (2 → 1 there).
TEST(PlayStart, OutputStartsFromBankZeroAndTheCountdownGoesToTwoBelowThree) {
  const OutputStartCase cases[] = {{4, 4}, {3, 3}, {2, 2}, {1, 2}, {0, 2}};
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.tick_countdown = c.countdown;
    s.last_tick_offset = 1234;
    s.current_bank = 5;
    player::model::PlayTick t;
    player::model::start_output(s, t);
    EXPECT_EQ(s.tick_countdown, c.after) << c.countdown;
    EXPECT_EQ(s.last_tick_offset, 0) << c.countdown;
    EXPECT_EQ(s.current_bank, 0) << c.countdown;
    EXPECT_EQ(t.output_started, 1) << c.countdown;
  }
}

// The handler's ticks from a countdown of 4, at a playback target of 605 and period 200, levels of
// 128 throughout (so entry b of the rebuilt pulse table is period / 2 + 1).
class DriftTicks : public ::testing::Test {
 protected:
  DriftTicks() {
    state.tick_countdown = player::kArmedTick;
    state.playback_target = 605;
    state.pulse_period = 200;
    for (auto& l : state.level_table) l = 128;
  }
  // A tick that found the play loop running at `offset` (or other code: nothing).
  DriftTick tick(std::optional<uint16_t> offset) {
    play.offset = offset.value_or(0xBEEF);
    play.offset_known = offset ? 1 : 0;
    return player::model::correct_drift(state, play);
  }
  // The tick that ends the start-up wait, then the start of output.
  void synchronise() {
    const DriftTick t = tick(0);
    EXPECT_FALSE(t.measured);
    EXPECT_FALSE(t.finished);
    player::model::start_output(state, play);
  }
  static uint16_t normal_entry(uint16_t period) { return uint16_t((period - (period / 2 + 1)) << 8 | (period / 2 + 1)); }

  player::PlayerState state{};
  player::model::PlayTick play;
};

TEST_F(DriftTicks, SynchronisingTickOnlyCounts) {
  const DriftTick t = tick(1234);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.measured);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.last_tick_offset, 0) << "nothing measured";
}

// Until output starts, every tick synchronises, whatever ticks the foreground missed.
TEST_F(DriftTicks, BeforeOutputStartsEveryTickSetsTheCountdownToThree) {
  for (uint16_t countdown : {4, 3, 2, 1, 0, 7}) {
    state.tick_countdown = countdown;
    const DriftTick t = tick(1234);
    EXPECT_EQ(state.tick_countdown, 3) << countdown;
    EXPECT_FALSE(t.measured) << countdown;
    EXPECT_FALSE(t.corrected) << countdown;
    EXPECT_FALSE(t.finished) << countdown;
    EXPECT_EQ(state.last_tick_offset, 0) << countdown;
    EXPECT_EQ(state.pulse_period, 200) << countdown;
  }
}

// A tick that found other code than the player's (a BIOS routine with interrupts enabled) has no
// offset to measure: the handler finishes there, period and last offset as they were. At the
// synchronising count it only counts.
TEST_F(DriftTicks, TickInOtherCodeFinishesWithoutMeasuring) {
  for (uint16_t countdown : {3, 2, 1}) {  // the count before the tick
    state.tick_countdown = countdown;
    state.last_tick_offset = 100;
    play.output_started = 1;
    const DriftTick t = tick(std::nullopt);
    EXPECT_EQ(state.tick_countdown, countdown - 1) << countdown;
    EXPECT_FALSE(t.measured) << countdown;
    EXPECT_FALSE(t.corrected) << countdown;
    EXPECT_TRUE(t.finished) << countdown;
    EXPECT_EQ(state.last_tick_offset, 100) << countdown;
    EXPECT_EQ(state.pulse_period, 200) << countdown;
  }
  state.tick_countdown = 4;
  const DriftTick t = tick(std::nullopt);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.finished);
}

// The wait ended late (countdown 1): the part tick until the next one only measures, and the one
// after that may correct and finishes.
TEST_F(DriftTicks, OutputStartedLateMeasuresItsFirstPartTickOnly) {
  tick(0);
  state.tick_countdown = 1;  // ticks the foreground missed
  player::model::start_output(state, play);
  DriftTick t = tick(250);  // 2 → 1: measures only, whatever it finds
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.last_tick_offset, 250);
  t = tick(750);  // 1 → 0: 500 × 200 / 605 corrects and finishes
  EXPECT_TRUE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 165);
}

TEST_F(DriftTicks, CloseAtTheSecondTickFinishesWithThePeriodUnchanged) {
  synchronise();
  const DriftTick t = tick(607);
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.tick_countdown, 2);
  EXPECT_EQ(state.pulse_period, 200);
  EXPECT_EQ(state.pulse_table[0], 0) << "the pulse table is not rebuilt";
}

TEST_F(DriftTicks, TwoCorrectionsThenFinishAtZero) {
  synchronise();
  DriftTick t = tick(500);  // 2: corrects (nearest(500 × 200 / 605) = 165.3), goes on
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
  t = tick(1700);  // 0: nearest(700 × 165 / 605) = 190.9 corrects and finishes
  EXPECT_TRUE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 191);
  EXPECT_EQ(state.pulse_table[0], normal_entry(191));
  EXPECT_EQ(state.tick_countdown, 0);
}

TEST_F(DriftTicks, CloseAtTheLastTickFinishesWithoutCorrection) {
  synchronise();
  EXPECT_TRUE(tick(500).corrected);
  tick(1000);
  const DriftTick t = tick(1605);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 165);
}

TEST_F(DriftTicks, ACountdownPutBackToFourSynchronisesAgain) {
  synchronise();
  state.tick_countdown = 4;  // the play routine, before it removes the handler
  const DriftTick t = tick(777);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.measured);
  EXPECT_EQ(state.last_tick_offset, 0);
}

TEST_F(DriftTicks, WordCountFormatAfterACorrectionInFastMode) {
  state.fast_mode = 1;
  state.pulse_period = 1000;
  synchronise();
  tick(1210);  // 1210 × 1000 / 605
  EXPECT_EQ(state.pulse_period, 2000);
  EXPECT_EQ(state.pulse_table[0], 1001);
}

TEST_F(DriftTicks, ACountdownAtZeroStaysThere) {
  state.tick_countdown = 0;
  play.output_started = 1;
  const DriftTick t = tick(605);
  EXPECT_EQ(state.tick_countdown, 0);
  EXPECT_TRUE(t.finished);
}

}  // namespace
