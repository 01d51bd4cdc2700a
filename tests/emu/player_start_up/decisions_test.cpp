// The real player with sounds it cannot play whole (more than six banks, less memory than the
// unpacked sound needs, no samples at all), with an altered notice, and a whole run's exit code.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

#include "tests/emu/player_start_up/rig.h"

namespace start_up_emu {
namespace {

// Length of a full bank: 0x10000 doesn't fit in 16 bits, so it counts one less.
constexpr uint16_t F = 0xFFFF;
constexpr uint32_t kBankBytes = 0x10000;
// End of the 1 MiB real-mode address space, the upper limit for the write watches.
constexpr uint32_t kMemoryEnd = 0x100000;

// Works out where bank 0 will start from the configuration alone, because the tests need it before
// a machine exists. The program is loaded 0x10 paragraphs (256 bytes) after its PSP, and the
// samples follow the player image and the sound header.
uint16_t bank0_paragraph(const pcsim::Config& c) {
  const uint16_t load_segment = uint16_t(c.psp_segment + 0x10);
  return uint16_t(load_segment + (sound_position() + pcspk::SoundHeader::kSize) / 16);
}

// Every played sample below `known` (the samples the file holds) is the test sound's.
::testing::AssertionResult plays_stored_sound(const Started& s, uint32_t known = UINT32_MAX) {
  for (uint16_t k = 0; k < s.state.bank_count; ++k) {
    const auto bank = s.machine->read(s.bank0_linear() + k * kBankBytes, s.state.bank_lengths[k]);
    for (uint32_t o = 0; o < bank.size() && k * kBankBytes + o < known; ++o)
      if (bank[o] != uint8_t(nibble_at(k * kBankBytes + o) << 4))
        return ::testing::AssertionFailure() << "sample " << k * kBankBytes + o << " is " << int(bank[o]);
  }
  return ::testing::AssertionSuccess();
}

bool wrote_port(const pcsim::Machine& m, uint16_t port) {
  for (const auto& w : m.port_writes())
    if (w.port == port) return true;
  return false;
}

// The 0x4321 bytes after the sixth bank are dropped, and the six before them play as full banks.
TEST(MoreThanSixBanks, UnpackedPlaysTheFirstSix) {
  const uint32_t stored = 6 * kBankBytes + 0x4321;
  const Started s = start_up(image(header(stored, false), stored_samples(stored, false)));
  ASSERT_TRUE(s.at_calibrate) << s.result.message;
  EXPECT_EQ(bank_lengths(s.state), std::vector<uint16_t>(6, F));
  EXPECT_TRUE(plays_stored_sound(s));
}

// 0x40000 packed bytes unpack to 0x80000 samples, eight banks' worth, so unpacking has to stop
// early. The sixth bank is expected to end at 0xFFFE, an even length.
TEST(MoreThanSixBanks, PackedFillsSixAndWritesNothingPastThem) {
  const uint32_t stored = 4 * kBankBytes;
  const pcsim::Config config;
  // The watch must be in place before the first instruction runs, when PlayerState holds no bank
  // bases yet, so the limit comes from the configuration.
  const uint32_t six_banks_end = uint32_t(bank0_paragraph(config)) * 16 + 6 * kBankBytes;
  const Started s = start_up(image(header(stored, true), stored_samples(stored, true)), config,
                             [&](pcsim::Machine& m) { m.watch_writes(six_banks_end, kMemoryEnd); });
  ASSERT_TRUE(s.at_calibrate) << s.result.message;
  EXPECT_EQ(bank_lengths(s.state), (std::vector<uint16_t>{F, F, F, F, F, 0xFFFE}));
  EXPECT_TRUE(plays_stored_sound(s));
  EXPECT_TRUE(s.machine->writes_seen().empty()) << s.machine->writes_seen().size() << " writes past bank 5";
}

struct Short {
  const char* name;
  // May exceed `stored`, to show that a header's claim doesn't lead to writes beyond the block.
  uint32_t claimed;  // sample length in the header
  uint32_t stored;   // bytes in the file
  bool packed;
  // 0x1000 paragraphs hold one bank, so 0x1800 hold one and a half.
  uint16_t room;  // paragraphs of memory from bank base 0 to the top
  std::vector<uint16_t> to_play;
};

class LessMemory : public ::testing::TestWithParam<Short> {};

// Memory ends at a chosen distance above bank 0. The lengths must shrink to fit, and no write may
// land at or above the end of the program's block.
TEST_P(LessMemory, NothingWrittenOutsideTheBlockAndWhatFitsPlays) {
  const Short& c = GetParam();
  pcsim::Config config;
  config.memory_top = uint16_t(bank0_paragraph(config) + c.room);
  auto exe = image(header(c.claimed, c.packed), stored_samples(c.stored, c.packed));
  exe[kMzMinAlloc] = exe[kMzMinAlloc + 1] = 0;  // let DOS start it in whatever memory there is
  // The block's end is known once the program is loaded, which is when this callback runs.
  const Started s = start_up(exe, config, [&](pcsim::Machine& m) {
    m.watch_writes(uint32_t(m.block_end()) * 16, kMemoryEnd);
  });
  ASSERT_TRUE(s.at_calibrate) << s.result.message;
  EXPECT_EQ(s.machine->block_end(), config.memory_top);
  EXPECT_EQ(bank_lengths(s.state), c.to_play);
  // Beyond the samples the file holds, memory has no expected content, so the comparison ends
  // there. A packed byte counts as two.
  EXPECT_TRUE(plays_stored_sound(s, c.packed ? 2 * c.stored : c.stored));
  EXPECT_TRUE(s.machine->writes_seen().empty()) << s.machine->writes_seen().size() << " writes past the block";
}

// In the first case 0x20000 samples meet 0x18000 bytes of room, and the second bank ends at
// 0x7FFE. In the second, 0x7FFF bytes unpack to 0xFFFE samples, which fit in one bank. In the
// third, the room sets the lengths, although the file holds just 0x8000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LessMemory,
    ::testing::Values(Short{"PackedHalfFits", kBankBytes, kBankBytes, true, 0x1800, {F, 0x7FFE}},
                      Short{"PackedFitsExactly", 0x8000 - 1, 0x8000 - 1, true, 0x1000, {0xFFFE}},
                      Short{"UnpackedLongerThanFileAndBlock", 3 * kBankBytes, 0x8000, false, 0x1800, {F, 0x8000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The run ends before `calibrate`, so start_up returns at the exit and the state read then is the
// final one. No write to port 0x61 (speaker) or 0x21 (interrupt mask) means the hardware was left
// alone.
TEST(EmptySound, PlaysNothingAndExitsNormally) {
  for (bool packed : {true, false}) {
    pcsim::Config config;
    config.max_seconds = 5;
    const Started s = start_up(image(header(0, packed), {}), config);
    ASSERT_EQ(s.result.reason, pcsim::StopReason::Exited) << s.result.message;
    EXPECT_EQ(s.machine->exit_code(), 0);
    EXPECT_EQ(s.state.bank_count, 0);
    EXPECT_FALSE(wrote_port(*s.machine, 0x61));
    EXPECT_FALSE(wrote_port(*s.machine, 0x21));
  }
}

// One flipped bit in the notice is enough to end the run with exit code 1 before the sound header
// is located.
TEST(Notice, AlteredNoticePlaysNothingAndExitsWithOne) {
  auto exe = image(header(5000, true), stored_samples(5000, true));
  exe[notice_file_offset() + 8] ^= 0x01;
  pcsim::Config config;
  config.max_seconds = 5;
  const Started s = start_up(exe, config);
  ASSERT_EQ(s.result.reason, pcsim::StopReason::Exited) << s.result.message;
  EXPECT_EQ(s.machine->exit_code(), 1);
  EXPECT_EQ(s.state.sound_position, 0u);  // not even the header was looked for
  EXPECT_FALSE(wrote_port(*s.machine, 0x61));
  EXPECT_FALSE(wrote_port(*s.machine, 0x21));
}

TEST(Notice, IsTheBuiltLine) {
  const auto& img = player_image();
  // An offset into the image, without the MZ header that notice_file_offset() adds for the file.
  const std::size_t at = player_symbols().at("player_state") + offsetof(player::PlayerState, notice_text);
  const std::string text(reinterpret_cast<const char*>(img.data() + at));
  EXPECT_EQ(text.rfind("SNDPLAY", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
}

// Runs the machine directly, because start_up would stop at `calibrate`.
TEST(WholeRun, ShortSoundEndsWithExitCodeZero) {
  pcsim::Config config;
  config.max_seconds = 30;
  pcsim::Machine m(config);
  m.load(image(header(2000, true), stored_samples(2000, true)));
  const pcsim::RunResult r = m.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(m.exit_code(), 0);
  // Played through: every output cycle writes the speaker port twice, at least one cycle a sample.
  std::size_t speaker_writes = 0;
  // The comparison adds 1 for a speaker write and 0 otherwise. 2000 packed bytes are 4000 samples,
  // so at least 8000 writes are due.
  for (const auto& w : m.port_writes()) speaker_writes += w.port == 0x61;
  EXPECT_GE(speaker_writes, 2u * 4000);
}

}  // namespace
}  // namespace start_up_emu
