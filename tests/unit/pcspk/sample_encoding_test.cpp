#include "pcspk/sample_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/pcspk.h"

namespace pcspk {
namespace {

using pcspk_test::as_nibble_level;
using pcspk_test::played_by_player;

TEST(Quantise, RoundsToUnsignedEightBitsAroundTheRestLevel) {
  struct Case {
    float x;
    uint8_t expected;
  } cases[] = {
      {0.0f, 0x80},
      {0.5f, 0xC0},
      {-0.5f, 0x40},
      {-1.0f, 0x00},
      {1.0f, 0xFF},  // 256 clips to 255
      {3.0f, 0xFF},
      {-3.0f, 0x00},
      {1 / 512.0f, 0x80},   // 128.25
      {3 / 512.0f, 0x81},   // 128.75
      {1 / 256.0f, 0x81},   // 128.5: halves go up
      {-1 / 256.0f, 0x80},  // 127.5
      {std::numeric_limits<float>::quiet_NaN(), 0x80},
  };
  for (const auto& c : cases) EXPECT_EQ(quantise_sample(c.x), c.expected) << c.x;
}

TEST(Quantise, NibbleIsTheNearestLevelTheExpansionGivesBack) {
  struct Case {
    uint8_t sample, nibble;
  } cases[] = {{0x00, 0}, {0x07, 0}, {0x08, 1},  {0x18, 2},  {0x7F, 8},  {0x80, 8},
               {0x87, 8}, {0x88, 9}, {0xE8, 15}, {0xF0, 15}, {0xF8, 15}, {0xFF, 15}};
  for (const auto& c : cases) EXPECT_EQ(to_nibble(c.sample), c.nibble) << int(c.sample);
  for (int s = 0; s < 256; ++s) EXPECT_LE(std::abs(to_nibble(uint8_t(s)) * 16 - s), s >= 0xF8 ? 15 : 8) << s;
}

TEST(Pack, EarlierSampleInTheHighNibbleOddCountEndsAtRest) {
  EXPECT_EQ(pack_nibbles(std::vector<uint8_t>{0x30, 0xC0}), (std::vector<uint8_t>{0x3C}));
  EXPECT_EQ(pack_nibbles(std::vector<uint8_t>{0x30, 0xC0, 0x10}), (std::vector<uint8_t>{0x3C, 0x18}));
  EXPECT_TRUE(pack_nibbles(std::vector<uint8_t>{}).empty());
}

TEST(Pack, AWholeNumberOfBanksGetsOneMoreByte) {
  // The player does not expand the last byte of a packed sound of exactly 65,536 bytes.
  const std::vector<uint8_t> laid_out(2 * 65536 - 1, 0x40);
  const auto packed = pack_nibbles(laid_out);
  ASSERT_EQ(packed.size(), 65537u);
  EXPECT_EQ(packed[65535], 0x48);
  EXPECT_EQ(packed[65536], 0x88);
}

TEST(LayOut, PutsACopyWhereEachBankSkipsAByte) {
  std::vector<uint8_t> samples(65537);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i % 251);
  const auto out = lay_out_in_banks(samples);
  ASSERT_EQ(out.size(), 65538u);
  EXPECT_EQ(out[65534], samples[65534]);
  EXPECT_EQ(out[65535], samples[65534]);  // never played
  EXPECT_EQ(out[65536], samples[65535]);
  EXPECT_EQ(out[65537], samples[65536]);
  EXPECT_EQ(lay_out_in_banks(std::vector<uint8_t>(65535, 1)).size(), 65535u);  // no filler at the end
}

// What the player plays of an encoded sound is the audio, sample for sample (through 4-bit levels
// when packed), for lengths around every bank edge and up to the longest that fits.
class Encoding : public ::testing::TestWithParam<std::tuple<bool, uint32_t>> {};

TEST_P(Encoding, ThePlayerPlaysEverySampleInOrder) {
  const auto [packed, n] = GetParam();
  std::vector<uint8_t> samples(n);
  for (uint32_t i = 0; i < n; ++i) samples[i] = uint8_t((i * 7919u) >> 3);
  const auto played = played_by_player(encode_samples(samples, packed), packed);
  ASSERT_TRUE(played) << "needs more than six banks";
  std::vector<uint8_t> expected = samples;
  if (packed) {
    for (auto& s : expected) s = as_nibble_level(s);
    // Packing may end with up to two samples at the rest level: the nibble completing an odd count,
    // or the byte added after a whole number of banks.
    ASSERT_LE(played->size(), expected.size() + 2);
    expected.resize(std::max(expected.size(), played->size()), kRestLevel);
  }
  EXPECT_EQ(played->size(), expected.size());
  EXPECT_TRUE(*played == expected)
      << "first difference at "
      << std::mismatch(played->begin(), played->end(), expected.begin(), expected.end()).first - played->begin();
}

INSTANTIATE_TEST_SUITE_P(Lengths, Encoding,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(1u, 2u, 3u, 65534u, 65535u, 65536u, 65537u, 131069u,
                                                              131070u, 131071u, 131072u, 196605u, 196606u, 327674u,
                                                              327675u, 327676u, 393208u, 393209u)));

TEST(Encoding, TheLongestSoundFitsAndOneMoreSampleDoesNot) {
  for (bool packed : {true, false}) {
    const uint32_t most = max_samples(packed);
    EXPECT_TRUE(played_by_player(encode_samples(std::vector<uint8_t>(most, 0x40), packed), packed)) << packed;
    const auto over = played_by_player(encode_samples(std::vector<uint8_t>(most + 1, 0x40), packed), packed);
    EXPECT_TRUE(!over || over->size() < most + 1) << packed;
  }
  EXPECT_EQ(max_samples(true), 393209u);
  EXPECT_EQ(max_samples(false), 393210u);
}

}  // namespace
}  // namespace pcspk
