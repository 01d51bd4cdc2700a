// The real player's PulseTable against the model's: for periods from the shortest to the longest
// of each format and level tables of several shapes, set just before run_playback builds the table.
#include <gtest/gtest.h>

#include <random>

#include "model/player/output.h"
#include "tests/emu/player_model/model_rig.h"

namespace model_test {
namespace {

using play_rig::Player;

enum class Levels { Identity, Constant0, Constant255, Descending, Random };

std::vector<uint8_t> levels_of(Levels l) {
  std::vector<uint8_t> t(player::kLevels);
  std::mt19937 random(12345);
  for (int i = 0; i < player::kLevels; ++i) switch (l) {
      case Levels::Identity: t[i] = uint8_t(i); break;
      case Levels::Constant0: t[i] = 0; break;
      case Levels::Constant255: t[i] = 255; break;
      case Levels::Descending: t[i] = uint8_t(255 - i); break;
      case Levels::Random: t[i] = uint8_t(random()); break;
    }
  return t;
}

struct PulseCase {
  uint8_t fast;
  uint16_t period;
};

class PulseTableAgainstModel : public testing::TestWithParam<PulseCase> {};

TEST_P(PulseTableAgainstModel, EveryLevelShape) {
  const PulseCase c = GetParam();
  for (Levels shape : {Levels::Identity, Levels::Constant0, Levels::Constant255, Levels::Descending, Levels::Random}) {
    pcsim::Config config;
    config.ips = play_rig::kNormalIps;
    config.max_seconds = 10;
    Player p(play_rig::image_of(play_rig::constant_sound(2000, 128)), config);
    ASSERT_TRUE(p.run_to("run_playback")) << p.last().message;
    ASSERT_TRUE(p.run_to("set_speaker_values")) << p.last().message;  // after the level table, before the pulse table
    const std::vector<uint8_t> levels = levels_of(shape);
    p.machine().write(p.field(PS_FIELD(level_table)), levels);
    p.write16(PS_FIELD(pulse_period), c.period);
    p.write8(PS_FIELD(fast_mode), c.fast);
    ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
    const player::PlayerState real = p.state();
    EXPECT_EQ(real.pulse_period, c.period);
    EXPECT_EQ(real.page_periods[real.pulse_page], c.period) << "play starts on the page of its period";
    const std::vector<uint16_t> expected = play_rig::expected_pulse_table(levels, c.period, c.fast != 0);
    for (int i = 0; i < player::kPulseEntries; ++i)
      ASSERT_EQ(real.pulse_tables[real.pulse_page][i], expected[i]) << "entry " << i << ", shape " << int(shape);
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, PulseTableAgainstModel,
                         testing::Values(PulseCase{0, 2}, PulseCase{0, 3}, PulseCase{0, 16}, PulseCase{0, 100},
                                         PulseCase{0, 129}, PulseCase{0, 254}, PulseCase{0, 255}, PulseCase{1, 2},
                                         PulseCase{1, 255}, PulseCase{1, 256}, PulseCase{1, 1000},
                                         PulseCase{1, 4097}, PulseCase{1, 65535}),
                         [](const auto& info) {
                           return std::string(info.param.fast ? "WordCount" : "ByteCount") +
                                  std::to_string(info.param.period);
                         });

}  // namespace
}  // namespace model_test
