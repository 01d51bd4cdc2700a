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

// A slow machine's pages: calibrated at period 3 with 606 samples a tick and a fixed part of 190
// sixteenths of a step (11.9 steps: most of the cycle), played at 150 % (period 4, a target of 454).
player::PlayerState slow_machine_at_150_percent() {
  player::PlayerState s{};
  s.calibrated_period = 3;
  s.calibrated_count = 606;
  s.fixed_cost = 190;
  s.pulse_period = 4;
  s.playback_target = 454;
  return s;
}

TEST(DriftPages, TheWindowLiesAroundThePeriodTheFixedCostExpects) {
  player::PlayerState s = slow_machine_at_150_percent();
  player::model::plan_pulse_pages(s);
  // 606 x (48 + 190) / 454 = 317.7 sixteenths, less the fixed part: 8 steps; a spacing of 1, so
  // the window is 8 -4, -2, -1, +1, +2, +4, and the start period 4 beside its own 4.
  const uint16_t periods[] = {4, 4, 6, 7, 8, 9, 10, 12};
  for (int k = 0; k < player::kPulsePages; ++k) EXPECT_EQ(s.page_periods[k], periods[k]) << k;
  EXPECT_EQ(s.pulse_page, 1) << "play starts on the speed setting's period";
  EXPECT_EQ(s.page_counts[0], 568);  // 144,228 / (64 + 190)
  EXPECT_EQ(s.page_counts[4], 454);  // 144,228 / (128 + 190) = 453.5
  for (int j = 0; j < player::kPulsePages; ++j) {
    for (int k = 0; k + 1 < player::kPulsePages; ++k) EXPECT_LE(s.page_bounds[j][k], s.page_bounds[j][k + 1]) << j;
    EXPECT_EQ(s.page_bounds[j][player::kPulsePages - 1], 65535);
  }
}

struct ChoiceCase {
  uint16_t difference;
  uint16_t period;  // chosen
  bool changed;
};

// Scaling the period alone would take 4 x 454 / 568 = 3.2: period 3, 25 % fast. With the fixed
// cost, the measured difference picks the page whose expected difference is nearest the target.
TEST(DriftPages, ACorrectionChoosesThePageNearestTheTarget) {
  const ChoiceCase cases[] = {
      {568, 8, true},   // as calibration expected
      {540, 7, true},   // the loop plays slower than its probes: 540 x 478 / 568 = 454.4
      {600, 9, true},   // faster: 8 would give 479.6, 9 gives 456.3
      {454, 4, false},  // the start period is already the nearest
      {65535, 12, true},  // beyond the window: its longest period
  };
  for (const auto& c : cases) {
    player::PlayerState s = slow_machine_at_150_percent();
    player::model::build_pulse_pages(s);
    const bool changed = player::model::choose_page(s, c.difference);
    EXPECT_EQ(s.pulse_period, s.page_periods[s.pulse_page]) << c.difference;
    EXPECT_EQ(changed, c.changed) << c.difference;
    EXPECT_EQ(s.pulse_period, c.period) << c.difference;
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

// The handler's ticks from a countdown of 4, at a playback target of 605 and period 200, as
// calibrated (605 samples a tick there, no fixed part: the pages 196, 198-202 and 204, 200 twice),
// levels of 128 throughout (so entry b of a page is its period / 2 + 1).
class DriftTicks : public ::testing::Test {
 protected:
  DriftTicks() {
    state.tick_countdown = player::kArmedTick;
    state.playback_target = 605;
    state.pulse_period = 200;
    state.calibrated_period = 200;
    state.calibrated_count = 605;
    for (auto& l : state.level_table) l = 128;
    player::model::build_pulse_pages(state);
  }
  uint16_t entry0() const { return state.pulse_tables[state.pulse_page][0]; }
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
  t = tick(850);  // 1 → 0: 600 corrects (to 198: 600 x 611 / 605 = 606) and finishes
  EXPECT_TRUE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 198);
}

TEST_F(DriftTicks, CloseAtTheSecondTickFinishesWithThePeriodUnchanged) {
  synchronise();
  const DriftTick t = tick(607);
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.tick_countdown, 2);
  EXPECT_EQ(state.pulse_period, 200);
  EXPECT_EQ(state.page_periods[state.pulse_page], 200) << "the page is not switched";
}

TEST_F(DriftTicks, TwoCorrectionsThenFinishAtZero) {
  synchronise();
  DriftTick t = tick(600);  // 2: 198 expects 600 x 611 / 605 = 606, the nearest: switches, goes on
  EXPECT_TRUE(t.corrected);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.pulse_period, 198);
  EXPECT_EQ(entry0(), normal_entry(198));
  t = tick(1200);  // 1: measures only (a difference of 600 again)
  EXPECT_TRUE(t.measured);
  EXPECT_FALSE(t.corrected);
  EXPECT_FALSE(t.finished);
  EXPECT_EQ(state.pulse_period, 198);
  EXPECT_EQ(state.last_tick_offset, 1200);
  t = tick(1810);  // 0: 610 at 198: 200 expects 610 x 605 / 611 = 604, the nearest: switches, finishes
  EXPECT_TRUE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 200);
  EXPECT_EQ(entry0(), normal_entry(200));
  EXPECT_EQ(state.tick_countdown, 0);
}

// A correction reaches as far as the pages: beyond them, the nearest one.
TEST_F(DriftTicks, ACorrectionBeyondThePagesTakesTheNearestPage) {
  synchronise();
  EXPECT_TRUE(tick(500).corrected);  // 165 wanted
  EXPECT_EQ(state.pulse_period, 196);
}

TEST_F(DriftTicks, CloseAtTheLastTickFinishesWithoutCorrection) {
  synchronise();
  EXPECT_TRUE(tick(600).corrected);
  tick(1200);
  const DriftTick t = tick(1806);
  EXPECT_FALSE(t.corrected);
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(state.pulse_period, 198);
}

TEST_F(DriftTicks, ACountdownPutBackToFourSynchronisesAgain) {
  synchronise();
  state.tick_countdown = 4;  // the play routine, before it removes the handler
  const DriftTick t = tick(777);
  EXPECT_EQ(state.tick_countdown, 3);
  EXPECT_FALSE(t.measured);
  EXPECT_EQ(state.last_tick_offset, 0);
}

// Fast mode: a spacing of about the tolerance (3 x 1000 / 605: 4 steps), in the word-count
// format.
TEST_F(DriftTicks, WordCountPagesInFastMode) {
  state.fast_mode = 1;
  state.pulse_period = 1000;
  state.calibrated_period = 1000;
  player::model::build_pulse_pages(state);
  const uint16_t periods[] = {984, 992, 996, 1000, 1000, 1004, 1008, 1016};
  for (int k = 0; k < player::kPulsePages; ++k) EXPECT_EQ(state.page_periods[k], periods[k]) << k;
  synchronise();
  tick(614);  // at 1000: 1004 expects 614 x 603 / 605 = 612.0, 1008 608.9, 1016 603.9
  EXPECT_EQ(state.pulse_period, 1016);
  EXPECT_EQ(entry0(), 509);  // 1016 x 128 / 256 + 1
}

TEST_F(DriftTicks, ACountdownAtZeroStaysThere) {
  state.tick_countdown = 0;
  play.output_started = 1;
  const DriftTick t = tick(605);
  EXPECT_EQ(state.tick_countdown, 0);
  EXPECT_TRUE(t.finished);
}

}  // namespace
