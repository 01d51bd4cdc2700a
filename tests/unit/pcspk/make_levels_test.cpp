// The pieces of pcspk make's levelling: the carrier of each rate class and the rates that avoid a
// whine, the player's level table as pcspk models it, the normalising gain and the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pcspk/carrier.h"
#include "pcspk/fade.h"
#include "pcspk/level_table.h"
#include "pcspk/normalize.h"

namespace pcspk {
namespace {

TEST(Carrier, CyclesPerSampleByRateClass) {
  for (auto [rate, cycles] : std::vector<std::pair<uint16_t, double>>{
           {65535, 1}, {15001, 1}, {15000, 2}, {9001, 2}, {9000, 3.2}, {6001, 3.2}, {6000, 4}, {10, 4}})
    EXPECT_EQ(cycles_per_sample(rate), cycles) << rate;
  EXPECT_DOUBLE_EQ(carrier_hz(11025), 22050);
  EXPECT_DOUBLE_EQ(carrier_hz(7000), 22400);
  EXPECT_DOUBLE_EQ(carrier_hz(11025, 150), 14700);  // a longer period lowers the carrier
}

struct QuietRow {
  uint16_t rate;
  std::optional<uint16_t> below, above;
};

TEST(Carrier, NearestRatesAboveHearing) {
  for (const QuietRow& r : std::vector<QuietRow>{{5000, std::nullopt, 5001},
                                                 {4000, std::nullopt, 5001},
                                                 {6100, 6000, 6251},
                                                 {9600, 9000, 10001},
                                                 {16000, 15000, 20001},
                                                 {20000, 15000, 20001}}) {
    EXPECT_FALSE(carrier_inaudible(r.rate)) << r.rate;
    const QuietRates q = nearest_quiet_rates(r.rate);
    EXPECT_EQ(q.below, r.below) << r.rate;
    EXPECT_EQ(q.above, r.above) << r.rate;
  }
  for (uint16_t ok : {5001, 6000, 6251, 9000, 10001, 15000, 20001, 22050}) EXPECT_TRUE(carrier_inaudible(ok)) << ok;
}

// The worked tables of the player's level table: volume 200 around means 120 and 122, at the values
// 4-bit sounds use; the linear map below 100.
TEST(LevelTable, MatchesThePlayersWorkedTables) {
  const std::vector<uint8_t> at120 = {4, 5, 7, 9, 14, 25, 52, 99, 155, 201, 228, 239, 243, 246, 249, 251};
  const std::vector<uint8_t> at122 = {4, 5, 6, 9, 13, 23, 48, 92, 148, 196, 226, 238, 243, 246, 249, 251};
  const LevelTable t120 = level_table(200, 120), t122 = level_table(200, 122);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(t120[i * 16], at120[i]) << i * 16;
    EXPECT_EQ(t122[i * 16], at122[i]) << i * 16;
  }
  EXPECT_EQ(t120[0], 4);
  EXPECT_EQ(t120[1], 4);
  EXPECT_EQ(t120[255], 252);
  EXPECT_EQ(std::vector<int>(t120.begin() + 119, t120.begin() + 123), (std::vector<int>{123, 127, 130, 134}));
  EXPECT_EQ(level_table(300, 120), t120);
  const LevelTable half = level_table(50, 90), same = level_table(100, 3), flat = level_table(0, 200);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(half[std::size_t(i)], i / 2 + 64);
    EXPECT_EQ(same[std::size_t(i)], i);
    EXPECT_EQ(flat[std::size_t(i)], 127);
  }
  EXPECT_EQ(mean_level(std::vector<uint8_t>{0, 1}), 1);
  EXPECT_EQ(mean_level(std::vector<uint8_t>{0, 0, 1}), 0);
}

TEST(Normalize, TheGainFillsTheRangeOnTheFullerSide) {
  EXPECT_DOUBLE_EQ(normalizing_gain(std::vector<float>{0.25f, -0.5f}), 2.0);  // -0.5 reaches -1
  EXPECT_NEAR(normalizing_gain(std::vector<float>{0.5f, -0.1f}), 127.0 / 64, 1e-6);  // 0.5 reaches 127/128
  EXPECT_DOUBLE_EQ(normalizing_gain(std::vector<float>{0, 0}), 1.0);
  EXPECT_NEAR(db_to_gain(-6.0206), 0.5, 1e-4);
}

// Above volume 100 the peak is normalised to the inverse of the table's slope around the mean, so
// that a full-swing sound at the steeper settings stays on the steep part of the curve: its extremes
// play inside the knee levels (24 and 231), where the table flattens. Up to 100, and for 4-bit
// samples, the peak fills the range.
TEST(Normalize, TheShareLeavesRoomForTheVolumesSteepening) {
  for (uint16_t v : {0, 50, 100}) EXPECT_EQ(normalizing_share(v, false), 1.0) << v;
  for (uint16_t v : {150, 200}) EXPECT_EQ(normalizing_share(v, true), 1.0) << v;
  EXPECT_NEAR(normalizing_share(200, false), 0.30, 0.02);
  EXPECT_NEAR(normalizing_share(150, false), 0.51, 0.02);
  EXPECT_LT(normalizing_share(101, false), 1.0 + 1e-12);
  EXPECT_EQ(normalizing_share(300, false), normalizing_share(200, false));
  for (uint16_t v = 160; v <= 200; ++v) {
    const LevelTable t = level_table(v, 128);
    const double reach = 128 * normalizing_share(v, false);  // the peak, in sample values either side of the mean
    ASSERT_GE(played_level(t, uint8_t(128 - reach)), 24) << v;
    ASSERT_LE(played_level(t, uint8_t(128 + reach)), 231) << v;
  }
}

// The fade follows the level the player gives each value: the speaker's level rises as a raised
// cosine from the off level to the sound's, whatever the table. (At volume 200 the table is steep
// around the mean, and a plain ramp of values would stay near the bottom for most of the fade and
// then jump.)
TEST(Fade, TheLevelFollowsARaisedCosineFromTheOffLevel) {
  for (uint16_t volume : {100, 200}) {
    for (bool packed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "volume " << volume << (packed ? " packed" : ""));
      std::vector<uint8_t> s(4000, 128);
      const std::size_t n = 400;
      fade_from_and_to_off(s, n, volume, packed);
      EXPECT_EQ(s.front(), 0);
      EXPECT_EQ(s.back(), 0);
      const LevelTable t = level_table(volume, mean_level(s));
      const int top = played_level(t, 128), bottom = played_level(t, 0);
      EXPECT_GT(top, bottom + 100);
      const unsigned stride = packed ? 16 : 2;
      int table_step = 0;
      for (unsigned v = 0; v + stride < 256; v += stride)
        table_step = std::max(table_step, played_level(t, uint8_t(v + stride)) - played_level(t, uint8_t(v)));
      for (std::size_t i = 0; i < n; ++i) {
        if (packed) {
          ASSERT_EQ(s[i] % 16, 0);
        }
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(n));
        const double want = bottom + w * (top - bottom);
        ASSERT_LE(std::abs(played_level(t, s[i]) - want), table_step / 2.0 + 1) << "sample " << i;
        ASSERT_EQ(s[s.size() - 1 - i], s[i]);
      }
      for (std::size_t i = n; i + n < s.size(); ++i) ASSERT_EQ(s[i], 128);
    }
  }
}

TEST(Fade, AShortSoundFadesOverHalfEach) {
  std::vector<uint8_t> s(5, 200);
  EXPECT_EQ(fade_from_and_to_off(s, 100, 100, false), 2u);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[2], 200);
  std::vector<uint8_t> one(1, 200);
  EXPECT_EQ(fade_from_and_to_off(one, 100, 100, false), 0u);
  EXPECT_EQ(one[0], 200);
}

}  // namespace
}  // namespace pcspk
