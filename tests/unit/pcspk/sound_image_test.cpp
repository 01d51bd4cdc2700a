/*
 * Checks the sound header's byte layout, the bank tables worked out from it, and the complete
 * image file built around a player. The bank cases give the stored size and the expected tables
 * before and after unpacking, so the arithmetic at the 64 KiB edges can be followed by hand. The
 * assembly tests then take a fake player and its symbols, build a file, and compare its parts by
 * offset: MZ header, player, sound header, padding, samples and trailing zeros. Offsets in the
 * load module need the 512 bytes of the MZ header added to become file offsets.
 */
#include "pcspk/sound_image.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "pcsim/mz.h"
#include "tests/support/pcspk.h"

namespace pcspk {
namespace {

using pcspk_test::fake_player;

TEST(SoundHeader, EncodesEveryFieldAtItsOffset) {
  SoundHeader h = make_sound_header(157511, 11011, true, 106, 200);
  h.reserved[0] = 0xA5;  // not ours to give a meaning, but it must land in the reserved area
  const auto b = encode_sound_header(h);
  struct Bytes {
    std::size_t at;
    std::vector<uint8_t> bytes;
  };
  // Numbers are stored low byte first: 11,011 is 0x2B03 and appears as 03 2B.
  const Bytes expected[] = {
      {0x00, {'S', 'O', 'U', 'N', 'D', 0x1A}},
      {0x06, {0, 0}},
      {0x08, {0x47, 0x67, 0x02, 0x00}},  // 157,511 = 0x26747
      {0x0C, {0, 0, 0, 0}},
      {0x10, {0x47, 0x67, 0x02, 0x00}},
      {0x14, {0x03, 0x2B}},  // 11,011
      {0x16, {0, 0, 20, 0, 4, 0}},
      {0x1C, {0xA5, 0}},
      {0x76, {0, 1, 106, 0, 200, 0}},
  };
  for (const auto& e : expected)
    for (std::size_t i = 0; i < e.bytes.size(); ++i) EXPECT_EQ(b[e.at + i], e.bytes[i]) << "offset " << e.at + i;
  // The rest of the reserved area, up to the packed flag at 0x77, must be zero. The sum is kept in
  // an int, so it cannot wrap to 0 and hide a stray byte.
  EXPECT_EQ(std::accumulate(b.begin() + 0x1D, b.begin() + 0x77, 0), 0);
}

// The fixed seed gives the same bytes on each run. Random bytes also fill the reserved area and
// the magic with values pcspk would not write, so the round trip shows that decoding keeps them.
TEST(SoundHeader, DecodesAnyBytesAndEncodesThemBack) {
  std::mt19937 rng(7);
  std::array<uint8_t, SoundHeader::kSize> bytes;
  for (auto& x : bytes) x = uint8_t(rng());
  const SoundHeader h = decode_sound_header(bytes);
  EXPECT_EQ(encode_sound_header(h), bytes);
  // The top byte is widened before the shift, since as an int a value of 0x80 or more would run
  // into the sign bit.
  EXPECT_EQ(h.sample_length, uint32_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t(bytes[11]) << 24));
  EXPECT_EQ(h.volume, bytes[0x7A] | bytes[0x7B] << 8);
}

TEST(SoundHeader, RefusesTooFewBytes) {
  std::vector<uint8_t> short_header(SoundHeader::kSize - 1);
  EXPECT_THROW(decode_sound_header(short_header), std::invalid_argument);
}

// The flag is compared as a whole: 0x81 has its lowest bit set and still does not count as packed.
TEST(SoundHeader, OnlyExactlyOneMeansPacked) {
  SoundHeader h;
  for (uint8_t flag : {0, 2, 0x81, 0xFF}) {
    h.packed_flag = flag;
    EXPECT_FALSE(h.packed()) << int(flag);
  }
  h.packed_flag = 1;
  EXPECT_TRUE(h.packed());
}

// One stored size with the banks the header's length gives (as_read) and the banks left to play
// once packed data is expanded (played). For unpacked sounds the two are the same.
struct BankCase {
  const char* name;
  uint32_t stored;
  bool packed;
  std::vector<uint16_t> as_read;
  std::vector<uint16_t> played;
  uint64_t samples_played;
};

// The length of a full bank. It is one short of 64 KiB because a 16-bit length cannot hold 65,536,
// so the last byte of each full bank is not played.
constexpr uint16_t F = 0xFFFF;

class BankTables : public ::testing::TestWithParam<BankCase> {};

TEST_P(BankTables, AsThePlayerBuildsThem) {
  const BankCase& c = GetParam();
  SoundHeader h = make_sound_header(c.stored, 11025, c.packed, 106, 200);
  EXPECT_EQ(banks_as_read(c.stored).lengths, c.as_read);
  EXPECT_EQ(banks_played(h).lengths, c.played);
  EXPECT_EQ(banks_played(h).samples_played(), c.samples_played);
}

// When packed, the last bank's length is doubled. 0x6747 becomes 0xCE8E in one bank, while 0x8000
// becomes 0x10000, whose low word is 0, so one full bank results and no empty one follows. A full
// 0xFFFF becomes 0x1FFFE: a full bank and one of 0xFFFE.
INSTANTIATE_TEST_SUITE_P(
    Lengths, BankTables,
    ::testing::Values(BankCase{"shipped_11011", 157511, true, {F, F, 0x6747}, {F, F, F, F, 0xCE8E}, 315018},
                      BankCase{"shipped_10993", 127175, true, {F, 0xF0C7}, {F, F, F, 0xE18E}, 254347},
                      BankCase{"unpacked_131072", 131072, false, {F, F}, {F, F}, 131070},
                      BankCase{"unpacked_65536", 65536, false, {F}, {F}, 65535},
                      BankCase{"packed_1", 1, true, {1}, {2}, 2},
                      BankCase{"packed_32767", 32767, true, {0x7FFF}, {0xFFFE}, 65534},
                      BankCase{"packed_32768", 32768, true, {0x8000}, {F}, 65535},
                      BankCase{"packed_65535", 65535, true, {F}, {F, 0xFFFE}, 131069},
                      BankCase{"packed_98304", 98304, true, {F, 0x8000}, {F, F, F}, 196605},
                      BankCase{"packed_196608", 196608, true, {F, F, F}, {F, F, F, F, F, 0xFFFE}, 393209},
                      BankCase{"empty", 0, true, {}, {}, 0},
                      // Longer than the player's banks: it keeps six, expanding the first three stored banks.
                      BankCase{"packed_beyond", 196609, true, {F, F, F, 1}, {F, F, F, F, F, 0xFFFE}, 393209},
                      BankCase{"unpacked_beyond", 500000, false, {F, F, F, F, F, F}, {F, F, F, F, F, F}, 393210}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleArea, StartsAtTheFirstParagraphBoundaryAfterTheHeader) {
  EXPECT_EQ(sample_area_offset(0x183A), 0x18C0u);  // header ends at 0x18B6: 10 bytes skipped
  EXPECT_EQ(sample_area_offset(0x1804), 0x1880u);  // header ends on a boundary: nothing skipped
  // 0x1805 + 0x7C is 0x1881, one byte past a boundary, so 15 bytes are skipped.
  EXPECT_EQ(sample_area_offset(0x1805), 0x1890u);
}

TEST(SampleArea, ExtentCoversEveryBankAndWhatTheExpansionWrites) {
  // Unpacked: the banks as whole 64 KiB windows.
  EXPECT_EQ(sample_area_extent(make_sound_header(65536, 11025, false, 106, 200)), 0x10000u);
  // A second bank holding a single byte still counts as a whole window.
  EXPECT_EQ(sample_area_extent(make_sound_header(65537, 11025, false, 106, 200)), 0x20000u);
  // Packed 157,511 bytes: five banks.
  EXPECT_EQ(sample_area_extent(make_sound_header(157511, 11025, true, 106, 200)), 5u * 0x10000);
  // Packed 32,768 bytes unpack into one full bank, but the byte after the data expands to
  // positions 0x10000 and 0x10001.
  EXPECT_EQ(sample_area_extent(make_sound_header(32768, 11025, true, 106, 200)), 0x10002u);
  EXPECT_EQ(sample_area_extent(make_sound_header(0, 11025, true, 106, 200)), 0u);
}

TEST(AssembleSoundImage, LaysOutTheWholeFile) {
  const auto player = fake_player(0x1804);  // header ends on a paragraph boundary
  std::vector<uint8_t> samples(1000);
  std::iota(samples.begin(), samples.end(), uint8_t(0));
  const SoundHeader h = make_sound_header(1000, 11025, true, 106, 200);
  const auto file = assemble_sound_image(player.image, player.symbols, h, samples);

  constexpr std::size_t kMz = 512, kArea = 0x1880;
  // The last 1000 is the block of zeros that follows the samples; the samples take the other 1000.
  ASSERT_EQ(file.size(), kMz + kArea + 1000 + 1000);
  const auto mz = pcsim::parse_mz(file);
  EXPECT_EQ(mz.covered_size(), file.size());  // nothing left unloaded
  // The entry point and stack come from the fake player's symbols _start, __mz_stack_para and
  // __mz_stack_pointer.
  EXPECT_EQ(mz.ip, 0x10);
  EXPECT_EQ(mz.ss, 0x100);
  EXPECT_EQ(mz.sp, 0x400);
  EXPECT_EQ(mz.max_alloc, 0xFFFF);
  // One bank of 64 KiB from 0x1880 ends at paragraph 4488; the load module of 8,272 bytes fills 517.
  EXPECT_EQ(mz.min_alloc, 4488 - 517);

  EXPECT_TRUE(std::equal(player.image.begin(), player.image.end(), file.begin() + kMz));
  const auto hb = encode_sound_header(h);
  EXPECT_TRUE(std::equal(hb.begin(), hb.end(), file.begin() + kMz + 0x1804));
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + kMz + kArea));
  EXPECT_TRUE(std::all_of(file.end() - 1000, file.end(), [](uint8_t b) { return b == 0; }));
}

TEST(AssembleSoundImage, PutsTheSamplesWhereThePlayerPlaysFrom) {
  const auto player = fake_player(0x183A);  // header ends 10 bytes before a boundary
  // A value other than zero, so that samples placed too early would show up in the padding.
  const std::vector<uint8_t> samples(64, 0x5A);
  const auto file =
      assemble_sound_image(player.image, player.symbols, make_sound_header(64, 8000, false, 0, 0), samples);
  constexpr std::size_t kMz = 512, kHeaderEnd = 0x18B6, kArea = 0x18C0;
  ASSERT_EQ(file.size(), kMz + kArea + 64 + 1000);
  EXPECT_TRUE(
      std::all_of(file.begin() + kMz + kHeaderEnd, file.begin() + kMz + kArea, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(
      std::all_of(file.begin() + kMz + kArea, file.begin() + kMz + kArea + 64, [](uint8_t b) { return b == 0x5A; }));
}

TEST(AssembleSoundImage, AsksForNoMemoryWhenTheFileHoldsTheWholeSampleArea) {
  const auto player = fake_player(0x1804, 0x20);
  // Unpacked, 65,535 bytes: the one bank ends one byte before the trailing block ends.
  const std::vector<uint8_t> samples(65535, 0x80);
  const auto file =
      assemble_sound_image(player.image, player.symbols, make_sound_header(65535, 11025, false, 106, 200), samples);
  // The samples and the zeros after them make 66,535 bytes, more than the 65,536 of the bank's
  // window, so the sample area adds nothing.
  EXPECT_EQ(pcsim::parse_mz(file).min_alloc, 0x20);  // the player's own need is kept
}

TEST(AssembleSoundImage, RefusesAPlayerWhoseSoundPositionIsNotItsSize) {
  auto player = fake_player(0x1804);
  // The image is now one byte shorter than __sound_position says, so a header appended to it would
  // miss the place where the player looks.
  player.image.pop_back();
  EXPECT_THROW(assemble_sound_image(player.image, player.symbols, make_sound_header(1, 11025, true, 106, 200),
                                    std::vector<uint8_t>(1)),
               std::invalid_argument);
}

}  // namespace
}  // namespace pcspk
