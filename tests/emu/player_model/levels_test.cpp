// The real player's LevelTable against the model's for many means of bank 0 and volume settings:
// the linear map, the contrast curve at and past its knee limits, the smoothing, and settings
// above 200.
#include <gtest/gtest.h>

#include "model/player/levels.h"
#include "tests/emu/player_model/model_rig.h"

namespace model_test {
namespace {

using play_rig::Player;

// Bank-0 samples: a constant at every mean where the curve's knees reach or pass their limits,
// and pairs whose mean is a half (rounded up).
std::vector<std::vector<uint8_t>> bank0_cases() {
  std::vector<std::vector<uint8_t>> cases;
  for (int m : {0, 1, 2, 23, 24, 25, 60, 102, 103, 104, 120, 122, 127, 128, 129, 150, 151, 152, 153, 200, 230,
                231, 232, 253, 254, 255})
    cases.push_back(std::vector<uint8_t>(16, uint8_t(m)));
  for (int m : {0, 23, 102, 127, 151, 230, 254}) cases.push_back({uint8_t(m), uint8_t(m + 1)});
  return cases;
}

class LevelTableAgainstModel : public testing::TestWithParam<uint16_t> {};

TEST_P(LevelTableAgainstModel, EveryMean) {
  const uint16_t volume = GetParam();
  for (const auto& bank0 : bank0_cases()) {
    pcsim::Config config;
    config.max_seconds = 10;
    Player p(image_of({.stored = bank0, .volume = volume}), config);
    ASSERT_TRUE(p.run_to("calibrate")) << p.last().message;
    const player::PlayerState real = p.state();
    player::PlayerState expected = real;
    expected.volume_setting = volume;
    player::model::build_level_table(expected, player::model::mean_of(bank0));
    EXPECT_EQ(differences(real, expected), "") << "samples " << int(bank0.front()) << " and "
                                               << int(bank0.back()) << ", volume " << volume;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, LevelTableAgainstModel,
                         testing::Values(0, 1, 25, 50, 99, 100, 101, 102, 130, 150, 170, 199, 200, 201, 1000,
                                         65535));

}  // namespace
}  // namespace model_test
