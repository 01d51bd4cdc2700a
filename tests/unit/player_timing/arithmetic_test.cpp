// The guarded arithmetic of the timing stages, the speed table and factor, and the machine class.
#include <gtest/gtest.h>

#include <optional>

#include "model/player/timing.h"
#include "player/speed_table.h"

namespace {

using player::model::nearest;

struct NearestCase {
  uint32_t n;
  uint16_t d;
  uint16_t q;
};

TEST(TimingArithmetic, NearestRoundsHalvesUpAndSaturates) {
  const NearestCase cases[] = {
      {110110, 182, 605},          // 11,011 Hz
      {109930, 182, 604},          // 10,993 Hz
      {220000, 182, 1209},         // 22,000 Hz
      {100, 182, 1},               // 10 Hz
      {90, 182, 0},                // 9 Hz
      {5, 2, 3},                   // a half goes up
      {7, 3, 2},
      {3599u * 182, 10, 65502},    // the largest loop speed computed
      {655350, 182, 3601},         // a loop speed of 65535 gives back 3601
      {65535u * 65535, 65535, 65535},
      {131069, 2, 65535},          // 65534.5 rounds to 65535
      {131071, 2, 65535},          // 65535.5 would round past 16 bits
      {65536u * 7, 7, 65535},      // quotient past 16 bits
      {12345, 0, 65535},           // no divisor
  };
  for (const auto& c : cases) EXPECT_EQ(nearest(c.n, c.d), c.q) << c.n << " / " << c.d;
}

TEST(TimingArithmetic, MulDivDropsRemainderAndSaturates) {
  EXPECT_EQ(player::model::mul_div(605, 200, 255), 474);
  EXPECT_EQ(player::model::mul_div(605, 1, 2), 302);
  EXPECT_EQ(player::model::mul_div(65535, 65535, 65535), 65535);
  EXPECT_EQ(player::model::mul_div(65535, 65535, 1), 65535);
  EXPECT_EQ(player::model::mul_div(2, 32768, 1), 65535);
  EXPECT_EQ(player::model::mul_div(1, 1, 0), 65535);
}

TEST(TimingArithmetic, SpeedTableRunsFrom200To50Percent) {
  const uint8_t expected[] = {200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100,
                              95,  90,  85,  80,  75,  70,  65,  60,  55,  50};
  ASSERT_EQ(sizeof(player::SpeedTable), sizeof(expected));
  for (size_t i = 0; i < sizeof(expected); ++i) EXPECT_EQ(player::SpeedTable[i], expected[i]) << i;
}

struct HoldCase {
  uint8_t fast;
  uint16_t period, playback, probe;
};

TEST(TimingArithmetic, PeriodsHeldForPlaybackAndForAProbe) {
  const HoldCase cases[] = {
      // At period 2 every pulse entry is 1 and 1: silence, so playback holds to 3 as a probe does.
      {0, 0, 3, 3},     {0, 1, 3, 3},       {0, 2, 3, 3},     {0, 3, 3, 3},       {0, 4, 4, 4},
      {0, 255, 255, 255}, {0, 256, 255, 256}, {0, 258, 255, 258}, {0, 259, 255, 258}, {0, 65535, 255, 258},
      {1, 1, 3, 3},     {1, 2, 3, 3},       {1, 4, 4, 4},     {1, 259, 259, 259}, {1, 65535, 65535, 65535},
  };
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.fast_mode = c.fast;
    EXPECT_EQ(player::model::hold_playback_period(s, c.period), c.playback) << c.period << " fast " << int(c.fast);
    EXPECT_EQ(player::model::hold_probe_period(s, c.period), c.probe) << c.period << " fast " << int(c.fast);
  }
}

struct ModelCase {
  std::optional<uint8_t> model;  // nothing: no configuration table
  uint8_t slow;
};

TEST(MachineClass, FromTheBiosModelByte) {
  const ModelCase cases[] = {
      {std::nullopt, 1},  // "not supported": the table pointer stays null
      {0xFE, 1},          // XT
      {0xFF, 1},          // PC
      {0xFB, 1},
      {0xFC, 0},          // AT family
      {0xF8, 0},          // PS/2 70, 80
  };
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.slow_machine = c.slow ? 0 : 1;  // must be overwritten either way
    player::model::probe_machine_class(s, c.model);
    EXPECT_EQ(s.slow_machine, c.slow) << "model " << (c.model ? int(*c.model) : -1);
  }
}

struct FactorCase {
  uint16_t speed;
  uint8_t fast;
  uint16_t period, target;
  uint16_t new_period, playback_target;
};

TEST(SpeedFactor, ScalesAndHoldsThePeriod) {
  const FactorCase cases[] = {
      {106, 0, 200, 605, 200, 605},     // 100 %
      {100, 0, 200, 605, 200, 605},
      {0, 0, 100, 605, 200, 302},       // 200 %
      {209, 0, 200, 605, 100, 1210},    // 50 %
      {150, 0, 200, 605, 150, 806},     // 75 %
      {0, 0, 200, 605, 255, 474},       // 400 held to 255
      {100, 0, 1, 605, 3, 201},         // 1 raised to 3: 605 × 1 / 3
      {150, 0, 1, 605, 3, 201},         // 0 raised to 3
      {100, 0, 2, 605, 3, 403},         // 2 raised to 3: 605 × 2 / 3
      {209, 0, 5, 605, 3, 1008},        // 2 (50 %) raised to 3: 605 × 5 / 3
      {209, 1, 5, 605, 3, 1008},        // fast mode too
      {0, 1, 300, 605, 600, 302},       // fast mode: no upper bound
      {100, 0, 422, 605, 255, 1001},    // an unheld calibrated period, held now
      {209, 0, 422, 605, 211, 1210},
      {0, 1, 65535, 605, 65535, 605},   // 131070 saturates
      {0, 0, 65535, 605, 255, 65535},   // 605 × 65535 / 255 saturates
      // Decisions: settings past the table play at its last entry; the target is never 0.
      {210, 0, 200, 605, 100, 1210},
      {65535, 0, 200, 605, 100, 1210},
      {100, 0, 1, 1, 3, 1},
  };
  for (const auto& c : cases) {
    player::PlayerState s{};
    s.speed_setting = c.speed;
    s.fast_mode = c.fast;
    s.pulse_period = c.period;
    s.target_per_tick = c.target;
    player::model::apply_speed_factor(s);
    EXPECT_EQ(s.pulse_period, c.new_period) << c.speed << " " << c.period;
    EXPECT_EQ(s.playback_target, c.playback_target) << c.speed << " " << c.period;
    EXPECT_EQ(s.target_per_tick, c.target);
  }
}

}  // namespace
