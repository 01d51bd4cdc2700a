// pcspk's images against the player's start-up stages in the host model: for images that pcspk
// writes, the player builds the bank table pcspk reports and plays every sample of the audio in
// order.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/player/image.h"
#include "model/player/memory.h"
#include "pcspk/sample_encoding.h"
#include "pcspk/sound_image.h"
#include "player/sound_header.h"
#include "player/state.h"
#include "tests/unit/pcspk/support.h"

namespace {

constexpr uint16_t kLoadSegment = 0x1000;
constexpr uint16_t kMemoryTop = 0xA000;
// Must equal the size of the MZ header that assemble_sound_image writes, since the load module is
// taken from here on.
constexpr std::size_t kMzHeaderBytes = 512;

// The bank lengths after any unpacking, and the bytes of those banks joined in playing order.
struct Played {
  std::vector<uint16_t> lengths;
  std::vector<uint8_t> samples;
};

// Loads the image's load module at kLoadSegment and runs the player's header, bank and unpacking
// stages on it.
Played run_player_start_up(const std::vector<uint8_t>& file, uint32_t sound_position) {
  player::model::Memory memory(kLoadSegment, kMemoryTop);
  memory.load(0, std::span(file).subspan(kMzHeaderBytes));
  player::PlayerState s = player::kStartState;
  s.sound_position = sound_position;
  // The order matters: the header supplies the packed flag tested below, and unpacking works on
  // the banks set up before it.
  player::model::read_sound_header(s, memory);
  player::model::set_up_banks(s, memory);
  if (s.packed_flag == player::kPackedFlag) player::model::unpack_samples(s, memory);

  Played out;
  for (uint16_t k = 0; k < s.bank_count; ++k) {
    out.lengths.push_back(s.bank_lengths[k]);
    const auto bank = memory.bytes(s.bank_bases[k], 0, s.bank_lengths[k]);
    out.samples.insert(out.samples.end(), bank.begin(), bank.end());
  }
  return out;
}

class PlayerCrossCheck : public ::testing::TestWithParam<std::tuple<bool, uint32_t>> {};

TEST_P(PlayerCrossCheck, PlaysWhatPcspkWrote) {
  const auto [packed, n] = GetParam();
  constexpr uint32_t kPosition = 0x1804;
  const auto player = pcspk_test::fake_player(kPosition);
  std::vector<uint8_t> samples(n);
  // Neighbouring values differ by 14 or 15 modulo 256, so a skipped or repeated sample shows up.
  // The product may wrap, which is well defined for unsigned numbers.
  for (uint32_t i = 0; i < n; ++i) samples[i] = uint8_t((i * 40503u) >> 5);
  const auto stored = pcspk::encode_samples(samples, packed);
  // The header gets the stored size, not n: packing halves the count, and the layout adds a filler
  // byte at bank edges.
  const auto header = pcspk::make_sound_header(uint32_t(stored.size()), 11025, packed, 106, 200);
  const auto file = pcspk::assemble_sound_image(player.image, player.symbols, header, stored);

  const Played played = run_player_start_up(file, kPosition);
  EXPECT_EQ(played.lengths, pcspk::banks_played(header).lengths);
  ASSERT_GE(played.samples.size(), n);
  // Packed, 131,070 samples fill two banks and get one more stored byte, so two extra samples
  // play.
  ASSERT_LE(played.samples.size(), n + 2);
  // ASSERT stops at the first wrong sample instead of reporting thousands.
  for (uint32_t i = 0; i < n; ++i)
    ASSERT_EQ(played.samples[i], packed ? pcspk_test::as_nibble_level(samples[i]) : samples[i]) << "sample " << i;
  for (std::size_t i = n; i < played.samples.size(); ++i) EXPECT_EQ(played.samples[i], pcspk::kRestLevel);
}

// The lengths sit around bank edges, where a bank plays 65,535 samples; 393,209 is the most that
// fits when packed.
INSTANTIATE_TEST_SUITE_P(Lengths, PlayerCrossCheck,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1u, 2u, 65535u, 65536u, 131070u,
                                                                                 131071u, 250001u, 393209u)));

}  // namespace
