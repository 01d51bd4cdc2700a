// build_pulse_table: first count b = floor(L * P / 256) + 1, held below P; normal entries carry
// b in the low byte and P - b in the high byte, fast entries b alone.
#include <cstdint>

#include "model/player/output.h"
#include "tests/unit/model/player_output/fixture.h"

namespace {

using output_test::OutputTest;

struct PulseCase {
  uint16_t period;
  uint8_t level;
  bool fast;
  uint16_t entry;
};

class PulseTableTest : public OutputTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(PulseTableTest, EveryEntryFromItsEvenLevel) {
  const PulseCase c = GetParam();
  state.fast_mode = c.fast;
  // Odd levels are never read: make them differ from the even ones.
  for (int v = 0; v < player::kLevels; ++v) state.level_table[v] = (v % 2) ? uint8_t(~c.level) : c.level;
  player::model::build_pulse_table(state, c.period);
  for (int i = 0; i < player::kPulseEntries; ++i) {
    ASSERT_EQ(state.pulse_tables[0][i], c.entry) << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, PulseTableTest,
    ::testing::Values(
        PulseCase{16, 0, false, 15 << 8 | 1}, PulseCase{16, 127, false, 8 << 8 | 8},
        PulseCase{16, 128, false, 7 << 8 | 9}, PulseCase{16, 255, false, 1 << 8 | 15},
        PulseCase{2, 0, false, 0x0101}, PulseCase{2, 128, false, 0x0101}, PulseCase{2, 255, false, 0x0101},
        PulseCase{255, 0, false, 254 << 8 | 1}, PulseCase{255, 128, false, 127 << 8 | 128},
        PulseCase{255, 255, false, 1 << 8 | 254},
        PulseCase{16, 0, true, 1}, PulseCase{16, 127, true, 8}, PulseCase{16, 128, true, 9},
        PulseCase{16, 255, true, 15}, PulseCase{2, 255, true, 1}, PulseCase{255, 128, true, 128},
        PulseCase{1000, 1, true, 4}, PulseCase{1000, 128, true, 501}, PulseCase{1000, 255, true, 997},
        // The largest product the table forms: 255 * 65535 needs 32 bits.
        PulseCase{65535, 255, true, 65280}));

TEST_F(OutputTest, EachEntryTakesLevelTwiceItsIndex) {
  for (int v = 0; v < player::kLevels; ++v) state.level_table[v] = uint8_t(v);
  player::model::build_pulse_table(state, 255);
  for (int i = 0; i < player::kPulseEntries; ++i) {
    const uint16_t b = uint16_t(2 * i * 255 / 256 + 1);
    ASSERT_EQ(state.pulse_tables[0][i], uint16_t((255 - b) << 8 | b)) << "entry " << i;
  }
}

TEST_F(OutputTest, FormatFollowsFastModeAtBuildTime) {
  for (auto& l : state.level_table) l = 128;
  state.fast_mode = 1;
  player::model::build_pulse_table(state, 16);
  EXPECT_EQ(state.pulse_tables[0][5], 9);
  state.fast_mode = 0;
  player::model::build_pulse_table(state, 16);
  EXPECT_EQ(state.pulse_tables[0][5], 0x0709);
}

}  // namespace
