// RateClass from the sample rate (first row whose bound the rate exceeds) and StepPattern from the
// class (by equality; anything else advances every fourth cycle).
#include <cstdint>

#include "model/player/output.h"
#include "player/rate_class.h"
#include "tests/unit/player_output/fixture.h"

namespace {

using output_test::OutputTest;

// One row: a sample rate, the class it must fall into and the step pattern that must follow from
// that class.
struct RateCase {
  uint16_t rate;
  uint16_t rate_class;
  uint16_t pattern;
};

class RateClassTest : public OutputTest, public ::testing::WithParamInterface<RateCase> {};

// Checks the class twice, from the plain lookup and as the model stores it in the state, so the
// two cannot drift apart unnoticed.
TEST_P(RateClassTest, ClassAndPatternAtTheBounds) {
  const RateCase c = GetParam();
  EXPECT_EQ(player::rate_class_for(c.rate), c.rate_class);
  state.sample_rate = c.rate;
  player::model::choose_rate_class(state);
  EXPECT_EQ(state.rate_class, c.rate_class);
  EXPECT_EQ(state.step_pattern, c.pattern);
}

// The bounds are exclusive: 15001 is above 15000 and gets 22000, while 15000 itself drops to
// 11000. The same holds at 9000 and 6000, and rate 0 lands in the last class.
INSTANTIATE_TEST_SUITE_P(Bounds, RateClassTest,
                         ::testing::Values(RateCase{65535, 22000, 0xFFFF}, RateCase{15001, 22000, 0xFFFF},
                                           RateCase{15000, 11000, 0xAAAA}, RateCase{11011, 11000, 0xAAAA},
                                           RateCase{9001, 11000, 0xAAAA}, RateCase{9000, 7333, 0x9248},
                                           RateCase{6001, 7333, 0x9248}, RateCase{6000, 5500, 0x8888},
                                           RateCase{10, 5500, 0x8888}, RateCase{0, 5500, 0x8888}));

// Near misses such as 7334 and 21999 show that the match is exact, not by range.
TEST(StepPattern, OnlyTheThreeClassValuesHaveTheirOwnPattern) {
  EXPECT_EQ(player::step_pattern_for(22000), 0xFFFF);
  EXPECT_EQ(player::step_pattern_for(11000), 0xAAAA);
  EXPECT_EQ(player::step_pattern_for(7333), 0x9248);
  for (uint16_t other : {0, 5500, 7334, 10999, 21999, 22001, 65535}) {
    EXPECT_EQ(player::step_pattern_for(other), 0x8888) << other;
  }
}

// The results equal 16 divided by the pattern's set bits: 0x9248 has five, so 16 / 5 = 3.2 cycles,
// not 3.
TEST(StepPattern, CyclesPerSample) {
  EXPECT_DOUBLE_EQ(player::cycles_per_sample(0xFFFF), 1);
  EXPECT_DOUBLE_EQ(player::cycles_per_sample(0xAAAA), 2);
  EXPECT_DOUBLE_EQ(player::cycles_per_sample(0x9248), 3.2);
  EXPECT_DOUBLE_EQ(player::cycles_per_sample(0x8888), 4);
}

}  // namespace
