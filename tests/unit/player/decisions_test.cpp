// What the player does with sounds it cannot play whole: more than six banks, a memory block too
// short for the unpacked sound, and an empty sound.
#include <algorithm>

#include "player/image.h"
#include "player/levels.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

constexpr uint16_t F = 0xFFFF;
constexpr uint32_t kHeaderLinear = kLoadSegment * 16 + kAlignedPosition;
constexpr uint32_t kBank0Linear = kHeaderLinear + 124;  // the header ends on a paragraph boundary

uint8_t unpacked_sample(uint32_t p) {
  const uint8_t b = stored_byte(p / 2);
  return p % 2 == 0 ? uint8_t(b & 0xF0) : uint8_t(b << 4);
}

// Every played sample is the expansion (packed) or the stored byte (unpacked) at its position.
::testing::AssertionResult plays_stored_sound(const std::vector<uint8_t>& memory, bool packed) {
  for (uint16_t k = 0; k < player_state.bank_count; ++k)
    for (uint32_t o = 0; o < player_state.bank_lengths[k]; ++o) {
      const uint32_t p = k * 0x10000u + o;
      const uint8_t want = packed ? unpacked_sample(p) : stored_byte(p);
      if (memory[kBank0Linear + p] != want)
        return ::testing::AssertionFailure() << "sample " << p << " is " << int(memory[kBank0Linear + p]);
    }
  return ::testing::AssertionSuccess();
}

void set_length_high_word(uint16_t h) {
  fake::platform().memory[kHeaderLinear + 0x0A] = uint8_t(h);
  fake::platform().memory[kHeaderLinear + 0x0B] = uint8_t(h >> 8);
}

TEST_F(PlayerTest, UnpackedSoundOfMoreThanSixBanksPlaysTheFirstSix) {
  place_sound({.length = 0x70000 + 1234, .packed = 0});
  run_start_up();
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>(6, F));
  EXPECT_TRUE(plays_stored_sound(platform().memory, false));
}

TEST_F(PlayerTest, HugeLengthWritesNothingBeyondTheBankTable) {
  place_sound({.length = 1000, .rate = 8000, .packed = 0});
  set_length_high_word(0xFFFF);
  run_start_up();
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>(6, F));
  // The four spare entries and the fields after the table keep their values.
  for (int k = 6; k < 10; ++k) EXPECT_EQ(player_state.bank_lengths[k], 1) << k;
  EXPECT_EQ(player_state.sample_rate, 8000);
  EXPECT_EQ(player_state.pulse_period, 16);
}

class TooManyPackedBanks : public PlayerTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(TooManyPackedBanks, FillSixBanksAndWriteNothingPastThem) {
  const uint16_t stored_banks = GetParam();
  place_sound({.length = 0x40000, .packed = 1});  // the bytes the test can afford to place
  set_length_high_word(stored_banks);
  const uint32_t end = kBank0Linear + 6 * 0x10000;
  std::fill(platform().memory.begin() + end, platform().memory.begin() + end + 0x10000, 0xEE);
  run_start_up();
  EXPECT_EQ(bank_lengths(), (std::vector<uint16_t>{F, F, F, F, F, 0xFFFE}));
  EXPECT_TRUE(plays_stored_sound(platform().memory, true));
  EXPECT_TRUE(std::all_of(platform().memory.begin() + end, platform().memory.begin() + end + 0x10000,
                          [](uint8_t b) { return b == 0xEE; }));
}

INSTANTIATE_TEST_SUITE_P(StoredBanks, TooManyPackedBanks, ::testing::Values(3, 4, 6, 0x20));

struct ShortBlock {
  const char* name;
  uint32_t length;
  uint8_t packed;
  uint16_t room;  // paragraphs from bank base 0 to the end of the memory block
  std::vector<uint16_t> to_play;
};

class ShortMemoryBlock : public PlayerTest, public ::testing::WithParamInterface<ShortBlock> {};

TEST_P(ShortMemoryBlock, WritesNothingOutsideAndPlaysWhatFits) {
  const ShortBlock& c = GetParam();
  place_sound({.length = c.length, .packed = c.packed});
  const uint16_t block_end = uint16_t(kBank0Linear / 16 + c.room);
  set_block_end(block_end);
  const std::vector<uint8_t> before = platform().memory;
  run_start_up();
  EXPECT_EQ(bank_lengths(), c.to_play);
  EXPECT_TRUE(plays_stored_sound(platform().memory, c.packed == 1));
  EXPECT_TRUE(std::equal(before.begin() + uint32_t(block_end) * 16, before.end(),
                         platform().memory.begin() + uint32_t(block_end) * 16))
      << "memory past the block end changed";
}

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

class EmptySound : public PlayerTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EmptySound, LeavesNoBanksAndWritesNothing) {
  place_sound({.length = 0, .packed = GetParam()});
  const std::vector<uint8_t> before = platform().memory;
  run_start_up();
  EXPECT_EQ(player_state.bank_count, 0);
  EXPECT_EQ(platform().memory, before);
}

INSTANTIATE_TEST_SUITE_P(PackedFlag, EmptySound, ::testing::Values(0, 1));

TEST_F(PlayerTest, EmptySoundGetsTheTableOfTheMiddleLevel) {
  place_sound({.length = 0, .packed = 1, .volume = 200});
  run_start_up();
  EXPECT_EQ(mean_level(), player::kMeanOfNothing);
  build_level_table();
  const player::PlayerState empty = player_state;

  SetUp();
  place_sound({.length = 1, .packed = 0, .volume = 200});
  platform().memory[kBank0Linear] = 128;
  run_start_up();
  build_level_table();
  EXPECT_TRUE(std::equal(empty.level_table, empty.level_table + 256, player_state.level_table));
}

}  // namespace
}  // namespace spine_test
