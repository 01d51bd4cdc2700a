// Sound header, bank placement and in-place unpacking: the bank table after each stage and the
// samples in memory, for the sizes where the bank arithmetic turns.
#include <cstring>

#include "model/player/image.h"
#include "player/sound_header.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

// Played length of a full bank, one less than the 0x10000 bytes between bank starts.
constexpr uint16_t F = 0xFFFF;

struct BankCase {
  const char* name;
  uint32_t length;
  uint8_t packed;
  std::vector<uint16_t> as_read;   // bank lengths after read_sound_header
  std::vector<uint16_t> to_play;   // after unpack_samples (packed flag 1) or as read
};

class Banks : public PlayerTest, public ::testing::WithParamInterface<BankCase> {};

// Sample p of the unpacked sound, from the stored bytes counted from bank base 0.
uint8_t unpacked_sample(const std::vector<uint8_t>& stored, uint32_t p) {
  const uint8_t b = stored[p / 2];
  return p % 2 == 0 ? uint8_t(b & 0xF0) : uint8_t(b << 4);
}

// Runs the start-up stages one by one instead of through run_start_up, so that the bank table can
// be checked as read and again after unpacking.
TEST_P(Banks, TableAndSamples) {
  const BankCase& c = GetParam();
  place_sound({.length = c.length, .packed = c.packed});
  state.sound_position = kAlignedPosition;
  player::model::read_sound_header(state, memory);
  EXPECT_EQ(bank_lengths(), c.as_read);
  // The cast keeps the low word of the length: 0x6747 for 157,511 bytes, and 0 for 65,536, where
  // no partial bank follows the full one.
  EXPECT_EQ(state.last_bank_length, uint16_t(c.length));
  player::model::set_up_banks(state, memory);
  // Taken before unpacking, which expands the samples in place and overwrites the stored bytes the
  // expected values come from. It has to follow set_up_banks, since sample_area starts at bank
  // base 0.
  const std::vector<uint8_t> stored = sample_area(c.length + 2);
  if (state.packed_flag == player::kPackedFlag) player::model::unpack_samples(state, memory);
  ASSERT_EQ(bank_lengths(), c.to_play);

  const bool packed = c.packed == player::kPackedFlag;
  uint32_t mismatches = 0;
  // Reads whole 64 KiB banks, including the bytes past each bank's length, so that a sample
  // position indexes the copy directly.
  const std::vector<uint8_t> played = sample_area(uint32_t(state.bank_count) * 0x10000u);
  for (uint16_t k = 0; k < state.bank_count; ++k) {
    // 0x1000 paragraphs are 64 KiB, so the banks lie end to end.
    EXPECT_EQ(state.bank_bases[k], state.bank_bases[0] + k * 0x1000);
    for (uint32_t o = 0; o < state.bank_lengths[k]; ++o) {
      const uint32_t p = k * 0x10000u + o;
      const uint8_t want = packed ? unpacked_sample(stored, p) : stored[p];
      const uint8_t got = played[p];
      // The counter moves only on a mismatch, and just the first five are printed; the check after
      // the loops still fails for any number of them.
      if (got != want && mismatches++ < 5) ADD_FAILURE() << "sample " << p << ": " << int(got) << " != " << int(want);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Full stored banks become two each and the last length is doubled: 157,511 is 0x26747, read as
// two full banks and 0x6747, which unpack to four full banks and 0xCE8E. 32,768 bytes double to
// exactly 0x10000, giving one full bank and no second. At 196,608 the last stored bank counts
// 0xFFFF bytes, so the sixth bank gets 0xFFFE. Flags other than 1 leave the table as read.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Banks,
    ::testing::Values(
        BankCase{"Shipped11011", 157'511, 1, {F, F, 0x6747}, {F, F, F, F, 0xCE8E}},
        BankCase{"Shipped10993", 127'175, 1, {F, 0xF0C7}, {F, F, F, 0xE18E}},
        BankCase{"Unpacked131072", 131'072, 0, {F, F}, {F, F}},
        BankCase{"Unpacked65536", 65'536, 0, {F}, {F}},
        BankCase{"PackedOneByte", 1, 1, {1}, {2}},
        BankCase{"Packed32767", 32'767, 1, {0x7FFF}, {0xFFFE}},
        BankCase{"Packed32768", 32'768, 1, {0x8000}, {F}},
        BankCase{"Packed65535", 65'535, 1, {F}, {F, 0xFFFE}},
        BankCase{"Packed98304", 98'304, 1, {F, 0x8000}, {F, F, F}},
        BankCase{"Packed196608", 196'608, 1, {F, F, F}, {F, F, F, F, F, 0xFFFE}},
        BankCase{"Flag0NotUnpacked", 40'000, 0, {40'000}, {40'000}},
        BankCase{"Flag2NotUnpacked", 40'000, 2, {40'000}, {40'000}},
        BankCase{"Flag255NotUnpacked", 40'000, 255, {40'000}, {40'000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, OnePackedByteGivesHighNibbleThenLowNibble) {
  place_sound({.length = 1, .packed = 1});
  module_byte(kAlignedPosition + 124) = 0x3C;
  run_start_up();
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>{2});
  EXPECT_EQ(sample_area(2), (std::vector<uint8_t>{0x30, 0xC0}));
}

TEST_F(PlayerTest, HeaderFieldsAreCopied) {
  // The flag 7 is neither 0 nor the packed value: it must be copied as it is and the 1000 bytes
  // left unexpanded, which the last length confirms.
  place_sound({.length = 1000, .rate = 10'993, .packed = 7, .speed = 150, .volume = 321});
  run_start_up();
  EXPECT_EQ(state.sample_rate, 10'993);
  EXPECT_EQ(state.packed_flag, 7);
  EXPECT_EQ(state.speed_setting, 150);
  EXPECT_EQ(state.volume_setting, 321);  // limited only when the level table is built
  EXPECT_EQ(state.last_bank_length, 1000);
}

TEST_F(PlayerTest, HeaderEndingOnParagraphStartsBankZeroRightAfterIt) {
  place_sound({.length = 100, .packed = 0}, kAlignedPosition);
  run_start_up(kAlignedPosition);
  // The header ends at 0x1804 + 124 = 0x1880, so bank 0 starts at segment 0x1188.
  EXPECT_EQ(state.bank_bases[0], kLoadSegment + (kAlignedPosition + 124) / 16);
  EXPECT_EQ(sample_area(100)[0], stored_byte(0));  // nothing skipped
}

TEST_F(PlayerTest, HeaderEndingInsideParagraphSkipsToTheNextBoundary) {
  place_sound({.length = 157'511, .packed = 1}, kShippedPosition);
  run_start_up(kShippedPosition);
  // The header ends at 0x18B6: bank 0 begins at 0x18C0, the first 10 stored bytes are not played.
  EXPECT_EQ(state.bank_bases[0], kLoadSegment + 0x18C);
  // Stored byte 10 is 0x72, so the first two samples are 0x70 and 0x20.
  EXPECT_EQ(sample_area(2), (std::vector<uint8_t>{uint8_t(stored_byte(10) & 0xF0), uint8_t(stored_byte(10) << 4)}));
  // After start-up the position holds a paragraph number, rounded down: 0x18B6 gives 0x18B, one
  // below the paragraph where bank 0 starts.
  EXPECT_EQ(state.sound_position, (kShippedPosition + 124) >> 4);
}

// Fields the player does not read: changing any of them changes nothing it leaves behind.
struct UnreadField {
  const char* name;
  uint16_t offset;
  uint8_t size;
};

class UnreadFields : public PlayerTest, public ::testing::WithParamInterface<UnreadField> {};

// Runs the same sound twice, the second time with one field altered, and compares the whole state
// and every unpacked sample. XOR with a nonzero value is certain to change each byte, whatever
// place_sound wrote there.
TEST_P(UnreadFields, ChangeNothing) {
  const Sound sound{.length = 5000, .packed = 1};
  place_sound(sound);
  run_start_up();
  const player::PlayerState reference = state;
  // 5000 packed bytes unpack to 10,000 samples.
  const std::vector<uint8_t> samples = sample_area(10'000);

  SetUp();
  place_sound(sound);
  for (uint8_t i = 0; i < GetParam().size; ++i) module_byte(kAlignedPosition + GetParam().offset + i) ^= 0x5A;
  run_start_up();
  EXPECT_EQ(std::memcmp(&state, &reference, sizeof reference), 0);
  EXPECT_EQ(sample_area(10'000), samples);
}

// These fields cover 113 of the 124 header bytes. The other 11 are as many as the length, rate,
// packed flag, speed and volume take up, so a field the player starts to read must leave this
// list.
INSTANTIATE_TEST_SUITE_P(Header, UnreadFields,
                         ::testing::Values(UnreadField{"Magic", 0x00, 5}, UnreadField{"EndOfFileMark", 0x05, 1},
                                           UnreadField{"Word06", 0x06, 2}, UnreadField{"Dword0C", 0x0C, 4},
                                           UnreadField{"LengthCopy", 0x10, 4}, UnreadField{"Word16", 0x16, 2},
                                           UnreadField{"Word18", 0x18, 2}, UnreadField{"Word1A", 0x1A, 2},
                                           UnreadField{"Reserved", 0x1C, 91}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spine_test
