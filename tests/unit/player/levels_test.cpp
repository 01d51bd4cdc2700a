// The level table: the linear map, the contrast curve before smoothing, the smoothed tables of the
// two shipped sounds, the smoothing pass and the mean of bank 0.
#include <algorithm>
#include <array>

#include "model/player/levels.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

// A segment inside the fixture's memory block, with room above it for a second bank at 0x3000.
constexpr uint16_t kBank0 = 0x2000;

// Fills the bank table and samples directly, with no header or start-up stages, so that a test can
// choose the mean exactly.
class Levels : public PlayerTest {
 protected:
  // Bank 0 holding exactly these samples.
  void set_bank0(const std::vector<uint8_t>& samples) {
    state.bank_count = 1;
    state.bank_bases[0] = kBank0;
    // The length field has 16 bits, so a test can pass at most 65,535 samples.
    state.bank_lengths[0] = uint16_t(samples.size());
    std::copy(samples.begin(), samples.end(), memory.bytes(kBank0, 0, samples.size()).begin());
  }
  uint8_t entry(int i) const { return state.level_table[i]; }
  // The table before smoothing for a volume setting and a mean.
  void shape(uint16_t volume, uint16_t mean) {
    state.volume_setting = volume;
    player::model::shape_level_table(state, mean);
  }
  // The table as the run sequence builds it, from the mean of bank 0.
  void build_level_table() { player::model::build_level_table(state, mean_level()); }
  uint16_t mean_level() const { return player::model::mean_level(state, memory); }
  void smooth_level_table(uint16_t k) { player::model::smooth_level_table(state, k); }
  // Returns a copy, so a table taken before a rebuild or a smoothing pass can be compared with the
  // one after it.
  std::array<uint8_t, 256> table() const {
    std::array<uint8_t, 256> t;
    std::copy(state.level_table, state.level_table + 256, t.begin());
    return t;
  }
};

struct LinearRow {
  uint16_t v, offset, e0, e128, e255;
};

class LinearMap : public Levels, public ::testing::WithParamInterface<LinearRow> {};

// Up to setting 100 the table is a straight line with truncating division: at 25, entry 255 is 63
// + 96 = 159. The full build must match it exactly, so smoothing must not touch it; at setting 100
// averaging would already lift entry 0 above 0.
TEST_P(LinearMap, Rows) {
  const LinearRow r = GetParam();
  set_bank0({0, 255, 17});
  state.volume_setting = r.v;
  build_level_table();
  EXPECT_EQ(entry(0), r.e0);
  EXPECT_EQ(entry(128), r.e128);
  EXPECT_EQ(entry(255), r.e255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(entry(i), i * r.v / 100 + r.offset) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Settings, LinearMap,
                         ::testing::Values(LinearRow{0, 127, 127, 127, 127}, LinearRow{1, 126, 126, 127, 128},
                                           LinearRow{25, 96, 96, 128, 159}, LinearRow{50, 64, 64, 128, 191},
                                           LinearRow{75, 32, 32, 128, 223}, LinearRow{99, 1, 1, 127, 253},
                                           LinearRow{100, 0, 0, 128, 255}));

// At setting 101 the knees lie 103 either side of the mean. Mean 103 would put the low one at 0,
// where the first segment has no width to divide by, so it moves to 1.
TEST_F(Levels, Setting101Mean103RaisesLowKneeToOne) {
  shape(101, 103);
  EXPECT_EQ(entry(0), 0);
  EXPECT_EQ(entry(1), 24);   // the middle segment starts at x1 = 1
  EXPECT_EQ(entry(205), 24 + (205 - 1) * 207 / (206 - 1));
  EXPECT_EQ(entry(206), 231);  // x2 = 206
  EXPECT_EQ(entry(255), 255);
  EXPECT_EQ(player::model::smoothing_half_width(101), 10);
}

// The mirror case: 152 + 103 = 255 would leave the top segment without width, so the high knee
// moves to 254.
TEST_F(Levels, Setting101Mean152LowersHighKneeTo254) {
  shape(101, 152);
  EXPECT_EQ(entry(253), 24 + (253 - 49) * 207 / (254 - 49));  // x1 = 25 + 24
  EXPECT_EQ(entry(254), 231);
  EXPECT_EQ(entry(255), 255);
}

// With the mean at the bottom both knees are pushed up, to 1 and 2, and stay distinct so that the
// middle segment keeps a width of one.
TEST_F(Levels, Setting200Mean0) {
  shape(200, 0);
  EXPECT_EQ(entry(0), 0);
  EXPECT_EQ(entry(1), 24);
  EXPECT_EQ(entry(2), 231);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(entry(i), 231 + (i - 2) * 24 / 253) << i;
}

// With the mean at the top the knees end at 253 and 254, again one apart.
TEST_F(Levels, Setting200Mean255) {
  shape(200, 255);
  for (int i = 0; i <= 252; ++i) ASSERT_EQ(entry(i), i * 24 / 253) << i;
  EXPECT_EQ(entry(253), 24);
  EXPECT_EQ(entry(254), 231);
  EXPECT_EQ(entry(255), 255);
}

TEST_F(Levels, Shipped11011BeforeSmoothing) {
  // Each segment truncates: entry 60 is 60 * 24 / 119 = 12, and entry 120 is 24 + 207 / 2 = 127.
  shape(200, 120);  // x1 = 119, x2 = 121
  EXPECT_EQ(entry(60), 12);
  EXPECT_EQ(entry(118), 23);
  EXPECT_EQ(entry(119), 24);
  EXPECT_EQ(entry(120), 127);
  EXPECT_EQ(entry(121), 231);
  EXPECT_EQ(entry(188), 243);
  EXPECT_EQ(entry(255), 255);
}

TEST_F(Levels, Shipped10993BeforeSmoothing) {
  shape(200, 122);
  EXPECT_EQ(entry(121), 24);
  EXPECT_EQ(entry(122), 127);
  EXPECT_EQ(entry(123), 231);
}

struct ShippedTable {
  const char* name;
  uint8_t mean;
  std::array<uint8_t, 16> at_4bit_values;
};

class ShippedSounds : public Levels, public ::testing::WithParamInterface<ShippedTable> {};

TEST_P(ShippedSounds, FinalEntriesAtThe4BitValues) {
  // A bank of one sample has that sample as its mean, so the table depends on no real sound data.
  set_bank0({GetParam().mean});
  state.volume_setting = 200;
  build_level_table();
  // Unpacked samples are multiples of 16, so these sixteen entries are the ones a packed sound
  // uses.
  for (int v = 0; v < 16; ++v) EXPECT_EQ(entry(v * 16), GetParam().at_4bit_values[v]) << "sample " << v * 16;
  // Smoothing pulls in the ends, which are 0 and 255 before it.
  EXPECT_EQ(entry(0), 4);
  EXPECT_EQ(entry(1), 4);
  EXPECT_EQ(entry(255), 252);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, ShippedSounds,
    ::testing::Values(
        ShippedTable{"Mean120", 120, {4, 5, 7, 9, 14, 25, 52, 99, 155, 201, 228, 239, 243, 246, 249, 251}},
        ShippedTable{"Mean122", 122, {4, 5, 6, 9, 13, 23, 48, 92, 148, 196, 226, 238, 243, 246, 249, 251}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before smoothing, the table jumps from 24 to 231 between entries 119 and 121; afterwards
// neighbouring entries here differ by only 3 or 4.
TEST_F(Levels, Shipped11011AroundTheMean) {
  set_bank0({120});
  state.volume_setting = 200;
  build_level_table();
  EXPECT_EQ(entry(119), 123);
  EXPECT_EQ(entry(120), 127);
  EXPECT_EQ(entry(121), 130);
  EXPECT_EQ(entry(122), 134);
}

TEST_F(Levels, SettingsAbove200CountAs200) {
  set_bank0({120, 90, 200});
  state.volume_setting = 200;
  build_level_table();
  const auto at_200 = table();
  for (uint16_t v : {201, 250, 1000, 65535}) {
    state.volume_setting = v;
    build_level_table();
    EXPECT_EQ(table(), at_200) << v;
    // The limit is written back into the state, not just applied while building.
    EXPECT_EQ(state.volume_setting, 200) << v;
  }
}

TEST_F(Levels, TheTwoBuildsOfARunAgree) {
  set_bank0({30, 200, 77, 140});
  state.volume_setting = 173;
  build_level_table();
  const auto first = table();
  // The second build starts from a finished table and must not smooth it further; it has to shape
  // the curve afresh from the setting and the mean.
  build_level_table();
  EXPECT_EQ(table(), first);
}

class EqualEntries : public Levels, public ::testing::WithParamInterface<uint16_t> {};

// The mean of equal values is that value, so a change here means a wrong divisor or rounding, most
// likely at the ends where the window is cut. Repeated passes let a small drift add up.
TEST_P(EqualEntries, SurviveEveryPass) {
  for (uint8_t level : {0, 1, 127, 200, 255}) {
    std::fill(state.level_table, state.level_table + 256, level);
    for (int pass = 1; pass <= 6; ++pass) {
      smooth_level_table(GetParam());
      for (int i = 0; i < 256; ++i) ASSERT_EQ(entry(i), level) << "pass " << pass << " entry " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HalfWidths, EqualEntries, ::testing::Values(10, 11, 25, 40));

// One pass against the window it stands for: entry j = rounded mean of work[max(0, j+h-k) .. j+h].
TEST_F(Levels, PassIsTheRoundedMeanOfItsWindow) {
  // 97 is odd, so the 256 entries are all different and neighbours lie far apart, which exposes a
  // window that is off by one.
  for (int i = 0; i < 256; ++i) state.level_table[i] = uint8_t((i * 97) % 256);
  for (uint16_t k : {10, 11, 40}) {
    // Each pass works on the previous result, so the expected means need the table as it was just
    // before the pass.
    const auto in = table();
    smooth_level_table(k);
    const int h = k / 2;
    for (int j = 0; j < 256; ++j) {
      int sum = 0, n = 0;
      // The window has k + 1 entries: j-5 to j+5 for k = 10, j-6 to j+5 for k = 11. Places below 0
      // are left out of both sum and count, while places above 255 repeat the last entry and do
      // count.
      for (int p = std::max(0, j + h - k); p <= j + h; ++p, ++n) sum += p < 256 ? in[p] : in[255];
      ASSERT_EQ(entry(j), (2 * sum + n) / (2 * n)) << "k " << k << " entry " << j;
    }
  }
}

TEST_F(Levels, MeanOfAFullBankRoundsHalvesUp) {
  std::vector<uint8_t> bank(65'535, 100);
  // The sum is 65,535 * 100 + 32,768. That remainder is just over half the divisor and rounds up;
  // one less rounds down. Doubling 32,768 no longer fits in 16 bits, so this also catches a
  // rounding test done in too narrow a type.
  std::fill(bank.begin(), bank.begin() + 32'768, 101);  // remainder 32,768
  set_bank0(bank);
  EXPECT_EQ(mean_level(), 101);
  bank[32'767] = 100;  // remainder 32,767
  set_bank0(bank);
  EXPECT_EQ(mean_level(), 100);
}

// The exact half, 0.5, which an odd number of samples cannot produce.
TEST_F(Levels, MeanOfZeroAndOneIsOne) {
  set_bank0({0, 1});
  EXPECT_EQ(mean_level(), 1);
}

// If bank 1 were counted too, the mean would be 132.5 instead of 15.
TEST_F(Levels, MeanCoversBankZeroOnly) {
  set_bank0({10, 20});
  state.bank_count = 2;
  state.bank_bases[1] = kBank0 + 0x1000;
  state.bank_lengths[1] = 2;
  memory.write(kBank0 + 0x1000, 0, 250);
  memory.write(kBank0 + 0x1000, 1, 250);
  EXPECT_EQ(mean_level(), 15);
}

}  // namespace
}  // namespace spine_test
