// What the player does with sounds it cannot play whole: more than six banks, a memory block too
// short for the unpacked sound, and an empty sound.
#include <algorithm>

#include "model/player/image.h"
#include "model/player/levels.h"
#include "player/sound_header.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

// Played length of a full bank. Banks start 0x10000 bytes apart but a 16-bit length stops at
// 0xFFFF, so the last byte of a full bank is not played.
constexpr uint16_t F = 0xFFFF;
constexpr uint32_t kBank0Offset = kAlignedPosition + 124;  // the header ends on a paragraph boundary

// One stored byte gives two samples, high nibble first, each moved to the top four bits: 0x3C
// gives 0x30 at the even position and 0xC0 at the odd one.
uint8_t unpacked_sample(uint32_t p) {
  const uint8_t b = stored_byte(p / 2);
  return p % 2 == 0 ? uint8_t(b & 0xF0) : uint8_t(b << 4);
}

class Decisions : public PlayerTest {
 protected:
  // Every played sample is the expansion (packed) or the stored byte (unpacked) at its position.
  ::testing::AssertionResult plays_stored_sound(bool packed) {
    for (uint16_t k = 0; k < state.bank_count; ++k)
      for (uint32_t o = 0; o < state.bank_lengths[k]; ++o) {
        // Positions count the whole 64 KiB of a bank, so offset 0 of bank 1 is sample 0x10000
        // although bank 0 plays only 0xFFFF samples.
        const uint32_t p = k * 0x10000u + o;
        const uint8_t want = packed ? unpacked_sample(p) : stored_byte(p);
        if (module_byte(kBank0Offset + p) != want)
          return ::testing::AssertionFailure() << "sample " << p << " is " << int(module_byte(kBank0Offset + p));
      }
    return ::testing::AssertionSuccess();
  }

  // Call this after place_sound, which writes the whole length. The low word and the bytes in
  // memory stay as they are, so the header can claim more data than was placed: 1000 with 0xFFFF
  // here claims 0xFFFF03E8 bytes.
  void set_length_high_word(uint16_t h) {
    module_byte(kAlignedPosition + player::kHeaderLengthHigh) = uint8_t(h);
    module_byte(kAlignedPosition + player::kHeaderLengthHigh + 1) = uint8_t(h >> 8);
  }

  std::vector<uint8_t> contents() const { return {memory.contents().begin(), memory.contents().end()}; }
};

TEST_F(Decisions, UnpackedSoundOfMoreThanSixBanksPlaysTheFirstSix) {
  place_sound({.length = 0x70000 + 1234, .packed = 0});
  run_start_up();
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>(6, F));
  EXPECT_TRUE(plays_stored_sound(false));
}

TEST_F(Decisions, HugeLengthWritesNothingBeyondTheBankTable) {
  place_sound({.length = 1000, .rate = 8000, .packed = 0});
  set_length_high_word(0xFFFF);
  run_start_up();
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>(6, F));
  // The four spare entries and the fields after the table keep their values.
  for (int k = 6; k < 10; ++k) EXPECT_EQ(state.bank_lengths[k], 1) << k;
  EXPECT_EQ(state.sample_rate, 8000);
  EXPECT_EQ(state.pulse_period, 16);
}

class TooManyPackedBanks : public Decisions, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(TooManyPackedBanks, FillSixBanksAndWriteNothingPastThem) {
  const uint16_t stored_banks = GetParam();
  // The low word of this length is 0, so the new high word alone sets the number of stored banks.
  // Three stored banks already expand to six, and the 0x40000 bytes placed cover them.
  place_sound({.length = 0x40000, .packed = 1});  // the bytes the test can afford to place
  set_length_high_word(stored_banks);
  const uint32_t end = kBank0Offset + 6 * 0x10000;
  // Guard bytes fill the 64 KiB where a seventh bank would lie. The placed bytes end 0x20000 below
  // it, so the guard overwrites none of them.
  for (uint32_t i = 0; i < 0x10000; ++i) module_byte(end + i) = 0xEE;
  run_start_up();
  // The third stored bank counts 0xFFFF bytes, which double to 0x1FFFE samples: one full bank and
  // 0xFFFE in the last.
  EXPECT_EQ(bank_lengths(), (std::vector<uint16_t>{F, F, F, F, F, 0xFFFE}));
  EXPECT_TRUE(plays_stored_sound(true));
  for (uint32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(module_byte(end + i), 0xEE) << "wrote past bank 5 at +" << i;
}

INSTANTIATE_TEST_SUITE_P(StoredBanks, TooManyPackedBanks, ::testing::Values(3, 4, 6, 0x20));

struct ShortBlock {
  const char* name;
  uint32_t length;
  uint8_t packed;
  uint16_t room;  // paragraphs from bank base 0 to the end of the memory block
  std::vector<uint16_t> to_play;
};

class ShortMemoryBlock : public Decisions, public ::testing::WithParamInterface<ShortBlock> {};

TEST_P(ShortMemoryBlock, WritesNothingOutsideAndPlaysWhatFits) {
  const ShortBlock& c = GetParam();
  // The model's memory ends at the block end: any access past it throws.
  set_block_end(uint16_t(kLoadSegment + kBank0Offset / 16 + c.room));
  // The block end has to be set first, because that replaces the memory. Only the stored bytes
  // that fit are then placed.
  place_sound({.length = c.length, .packed = c.packed});
  ASSERT_NO_THROW(run_start_up());
  EXPECT_EQ(bank_lengths(), c.to_play);
  EXPECT_TRUE(plays_stored_sound(c.packed == 1));
}

// Room 0x1800 is 0x18000 bytes, one and a half banks. A packed sound that is cut ends two samples
// before the block does (126 of 128 bytes for room 8), while an unpacked one uses the room to its
// last byte. A bank with no room at all is dropped from the table, not kept with length 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortMemoryBlock,
    ::testing::Values(ShortBlock{"PackedHalfFits", 0x10000, 1, 0x1800, {F, 0x7FFE}},
                      ShortBlock{"PackedSmallCut", 100, 1, 8, {126}},
                      ShortBlock{"PackedJustFits", 100, 1, 13, {200}},
                      ShortBlock{"PackedNoRoom", 0x10000, 1, 0, {}},
                      ShortBlock{"UnpackedCutInBank1", 0x20000, 0, 0x1800, {F, 0x8000}},
                      ShortBlock{"UnpackedCutAtBank1", 0x20000, 0, 0x1000, {F}},
                      ShortBlock{"UnpackedFits", 0x18000, 0, 0x1800, {F, 0x8000}}),
    [](const auto& info) { return std::string(info.param.name); });

class EmptySound : public Decisions, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EmptySound, LeavesNoBanksAndWritesNothing) {
  place_sound({.length = 0, .packed = GetParam()});
  // The copy covers the whole block, header included, so a stray write anywhere in it shows up.
  const std::vector<uint8_t> before = contents();
  run_start_up();
  EXPECT_EQ(state.bank_count, 0);
  EXPECT_EQ(contents(), before);
}

INSTANTIATE_TEST_SUITE_P(PackedFlag, EmptySound, ::testing::Values(0, 1));

TEST_F(Decisions, EmptySoundGetsTheTableOfTheMiddleLevel) {
  place_sound({.length = 0, .packed = 1, .volume = 200});
  run_start_up();
  EXPECT_EQ(player::model::mean_level(state, memory), player::kMeanOfNothing);
  player::model::build_level_table(state, player::model::mean_level(state, memory));
  // Keep a copy, since the SetUp call below resets the state for the second sound.
  const player::PlayerState empty = state;

  SetUp();
  place_sound({.length = 1, .packed = 0, .volume = 200});
  // Replaces the placed byte with the middle level. The sound is unpacked, so bank 0 holds this
  // one sample and its mean is exactly 128.
  module_byte(kBank0Offset) = 128;
  run_start_up();
  player::model::build_level_table(state, player::model::mean_level(state, memory));
  EXPECT_TRUE(std::equal(empty.level_table, empty.level_table + 256, state.level_table));
}

}  // namespace
}  // namespace spine_test
