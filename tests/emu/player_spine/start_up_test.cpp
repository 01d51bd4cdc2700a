// The start-up stages of the real player: header fields, bank table, unpacked samples and level
// table in memory when calibration is about to begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/emu/player_spine/rig.h"

namespace spine_emu {
namespace {

// The flag is a raw byte, not a bool, so that values other than 0 and 1 can reach the player. Such
// a sound is stored one byte a sample, as for 0.
struct SoundCase {
  const char* name;
  uint32_t stored_bytes;
  uint8_t packed_flag;
  uint16_t rate, speed, volume;
};

class StartUp : public ::testing::TestWithParam<SoundCase> {};

// Follows one sound through the start-up stages in the order in which later checks depend on
// earlier ones: header values, bank table, samples, then the level table, which depends on the
// samples and the volume.
TEST_P(StartUp, LeavesHeaderValuesBanksSamplesAndLevels) {
  const SoundCase& c = GetParam();
  const bool packed = c.packed_flag == 1;
  pcspk::SoundHeader h = header(c.stored_bytes, packed, c.rate, c.speed, c.volume);
  // header() takes a bool and cannot express 2 or 255, so the flag is overwritten before the image
  // is assembled.
  h.packed_flag = c.packed_flag;
  const Started s = start_up(image(h, stored_samples(c.stored_bytes, packed)));
  ASSERT_TRUE(s.at_calibrate) << s.result.message;

  const player::PlayerState& ps = s.state;
  EXPECT_EQ(ps.sample_rate, c.rate);
  EXPECT_EQ(ps.speed_setting, c.speed);
  // A setting above 200 is held at 200: the case with 300 expects 200 in memory.
  EXPECT_EQ(ps.volume_setting, std::min<uint16_t>(c.volume, 200));
  EXPECT_EQ(ps.packed_flag, c.packed_flag);
  // The low 16 bits of the stored byte count, also for packed sounds: 157511 - 2 × 65536 = 26439.
  EXPECT_EQ(ps.last_bank_length, uint16_t(c.stored_bytes));

  // The header ends on a paragraph boundary: bank 0 starts right after it.
  const uint32_t header_end = sound_position() + pcspk::SoundHeader::kSize;
  // Bank bases are segment numbers, so the division by 16 below must leave no remainder.
  ASSERT_EQ(header_end % 16, 0u);
  EXPECT_EQ(ps.sound_position, header_end / 16);
  const std::vector<uint16_t> want = pcspk::banks_played(h).lengths;
  ASSERT_EQ(bank_lengths(ps), want);
  // All six bases are checked, even when the sound fills fewer banks. One bank is 0x1000
  // paragraphs, or 64 KiB.
  for (uint16_t k = 0; k < 6; ++k)
    EXPECT_EQ(ps.bank_bases[k], uint16_t(s.machine->load_segment() + header_end / 16 + k * 0x1000)) << k;

  // Counts every mismatch but prints just the first five, so that a shifted sample area doesn't
  // flood the log.
  uint32_t wrong = 0;
  for (uint16_t k = 0; k < ps.bank_count; ++k) {
    // Banks lie 0x10000 apart while a length is at most 0xFFFF, so sample numbers come from the
    // bank's start and not from a running sum of lengths.
    const auto bank = s.machine->read(s.bank0_linear() + k * 0x10000u, ps.bank_lengths[k]);
    for (uint32_t o = 0; o < bank.size(); ++o)
      if (bank[o] != uint8_t(nibble_at(k * 0x10000u + o) << 4) && wrong++ < 5)
        ADD_FAILURE() << "sample " << k * 0x10000u + o << " is " << int(bank[o]);
  }
  EXPECT_EQ(wrong, 0u);

  // The model takes its mean from bank 0 as read back from memory, and gets the volume as the
  // header gave it. For 300 it must therefore reach the same table as the player, which holds 200.
  EXPECT_EQ(std::vector<uint8_t>(ps.level_table, ps.level_table + 256),
            model_level_table(s.sample_area(ps.bank_lengths[0]), c.volume));
}

// 157511 packed bytes give 315022 samples, which run into a fifth bank; 70000 unpacked bytes run
// 4464 past the first. The last two cases carry flags other than 0 and 1.
INSTANTIATE_TEST_SUITE_P(Sounds, StartUp,
                         ::testing::Values(SoundCase{"Packed157511", 157'511, 1, 11011, 106, 200},
                                           SoundCase{"Packed127175", 127'175, 1, 10993, 106, 200},
                                           SoundCase{"Unpacked70000", 70'000, 0, 8000, 50, 100},
                                           SoundCase{"Flag2PlaysBytes", 30'000, 2, 22050, 209, 300},
                                           SoundCase{"Flag255PlaysBytes", 1'000, 255, 5000, 0, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sounds whose bank 0 has other means, at other volume settings: the table in memory is the model's.
struct LevelCase {
  const char* name;
  uint8_t centre;
  uint16_t volume;
};

class LevelTables : public ::testing::TestWithParam<LevelCase> {};

// The 5000 samples fit in bank 0 and are unpacked, so the model can take the host's own vector
// without reading memory back.
TEST_P(LevelTables, EqualTheHostComputation) {
  const LevelCase& c = GetParam();
  std::vector<uint8_t> samples(5000);
  // 37 and 61 share no factor, so the offsets run through -30 to 30 in mixed order. Centre 220
  // gives 190 to 250; centre 10 would reach -20, and the clamp turns negative values into 0.
  for (uint32_t i = 0; i < samples.size(); ++i)
    samples[i] = uint8_t(std::clamp<int>(c.centre + int((i * 37) % 61) - 30, 0, 255));
  const Started s = start_up(image(header(uint32_t(samples.size()), false, 11011, 106, c.volume), samples));
  ASSERT_TRUE(s.at_calibrate) << s.result.message;
  EXPECT_EQ(std::vector<uint8_t>(s.state.level_table, s.state.level_table + 256),
            model_level_table(samples, c.volume));
}

// The settings lie on both sides of 100 and go past 200, each with a low, middle or high mean.
INSTANTIATE_TEST_SUITE_P(MeansAndSettings, LevelTables,
                         ::testing::Values(LevelCase{"Low0", 30, 0}, LevelCase{"Mid50", 128, 50},
                                           LevelCase{"High100", 220, 100}, LevelCase{"Low101", 30, 101},
                                           LevelCase{"Mid150", 128, 150}, LevelCase{"High200", 220, 200},
                                           LevelCase{"Low450", 10, 450}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields the player does not read, and the command line: none of them changes what the start-up
// stages leave behind.
struct Change {
  const char* name;
  std::size_t header_offset;
  std::size_t size;  // bytes of the header to change; 0 = give a command line instead
};

class NothingChanges : public ::testing::TestWithParam<Change> {};

// Compares two runs that differ in one header field or in the command line. With size 0 the loop
// changes nothing, and the second run gets a command tail instead.
TEST_P(NothingChanges, StateAndSamples) {
  const uint32_t stored = 20'000;
  const auto exe = image(header(stored, true), stored_samples(stored, true));
  const Started base = start_up(exe);
  ASSERT_TRUE(base.at_calibrate) << base.result.message;

  auto changed = exe;
  // The file begins with 512 bytes of MZ header, which symbol offsets don't count.
  const std::size_t at = 512 + sound_position() + GetParam().header_offset;
  // XOR with a nonzero value makes each chosen byte differ from the original, whatever it held.
  for (std::size_t i = 0; i < GetParam().size; ++i) changed[at + i] ^= 0x5A;
  const Started other = start_up(changed, {}, {}, GetParam().size ? "" : " /Q SOUND.DAT");
  ASSERT_TRUE(other.at_calibrate) << other.result.message;

  EXPECT_EQ(std::memcmp(&base.state, &other.state, sizeof base.state), 0);
  // Two samples a byte: 20000 stored bytes become 40000, still inside bank 0.
  EXPECT_EQ(base.sample_area(2 * stored), other.sample_area(2 * stored));
}

// Offsets 0x08 to 0x0B and 0x14 to 0x15 are left out, so these cases say nothing about them.
INSTANTIATE_TEST_SUITE_P(
    Fields, NothingChanges,
    ::testing::Values(Change{"Magic", 0x00, 5}, Change{"EndOfFileMark", 0x05, 1}, Change{"Word06", 0x06, 2},
                      Change{"Dword0C", 0x0C, 4}, Change{"LengthCopy", 0x10, 4}, Change{"Word16", 0x16, 2},
                      Change{"Word18", 0x18, 2}, Change{"Word1A", 0x1A, 2}, Change{"Reserved", 0x1C, 91},
                      Change{"CommandLine", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spine_emu
