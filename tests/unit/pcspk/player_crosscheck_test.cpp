// pcspk's model of the bank table against the player's own start-up stages (its C++ built for the
// host, on the stand-in platform): for images that pcspk writes, the player builds the table pcspk
// predicts and plays every sample of the audio in order.
#include <gtest/gtest.h>

#include "pcspk/sample_encoding.h"
#include "pcspk/sound_image.h"
#include "player/image.h"
#include "player/state.h"
#include "tests/unit/fake_dos.h"
#include "tests/unit/pcspk/support.h"

namespace {

constexpr uint16_t kLoadSegment = 0x1000;
constexpr uint16_t kPspSegment = kLoadSegment - 0x10;
constexpr uint16_t kMemoryTop = 0xA000;
constexpr uint32_t kPspBlockEndAt = 2;

const player::PlayerState& start_state() {
  static const player::PlayerState copy = player_state;
  return copy;
}

struct Played {
  std::vector<uint16_t> lengths;
  std::vector<uint8_t> samples;
};

// Loads the image's load module at kLoadSegment and runs the player's header, bank and unpacking
// stages on it.
Played run_player_start_up(const std::vector<uint8_t>& file, uint32_t sound_position) {
  const player::PlayerState& start = start_state();
  fake::reset();
  auto& p = fake::platform();
  p.cs = p.ds = kLoadSegment;
  player_state = start;
  player_psp = kPspSegment;
  const uint32_t psp = uint32_t(kPspSegment) * 16;
  p.memory[psp + kPspBlockEndAt] = uint8_t(kMemoryTop);
  p.memory[psp + kPspBlockEndAt + 1] = uint8_t(kMemoryTop >> 8);
  std::copy(file.begin() + 512, file.end(), p.memory.begin() + uint32_t(kLoadSegment) * 16);

  player_state.sound_position = sound_position;
  read_sound_header();
  set_up_banks();
  if (player_state.packed_flag == player::kPackedFlag) unpack_samples();

  Played out;
  for (uint16_t k = 0; k < player_state.bank_count; ++k) {
    out.lengths.push_back(player_state.bank_lengths[k]);
    const uint32_t base = uint32_t(player_state.bank_bases[k]) * 16;
    out.samples.insert(out.samples.end(), p.memory.begin() + base,
                       p.memory.begin() + base + player_state.bank_lengths[k]);
  }
  return out;
}

class PlayerCrossCheck : public ::testing::TestWithParam<std::tuple<bool, uint32_t>> {};

TEST_P(PlayerCrossCheck, PlaysWhatPcspkWrote) {
  const auto [packed, n] = GetParam();
  constexpr uint32_t kPosition = 0x1804;
  const auto player = pcspk_test::fake_player(kPosition);
  std::vector<uint8_t> samples(n);
  for (uint32_t i = 0; i < n; ++i) samples[i] = uint8_t((i * 40503u) >> 5);
  const auto stored = pcspk::encode_samples(samples, packed);
  const auto header = pcspk::make_sound_header(uint32_t(stored.size()), 11025, packed, 106, 200);
  const auto file = pcspk::assemble_sound_image(player.image, player.symbols, header, stored);

  const Played played = run_player_start_up(file, kPosition);
  EXPECT_EQ(played.lengths, pcspk::banks_played(header).lengths);
  ASSERT_GE(played.samples.size(), n);
  ASSERT_LE(played.samples.size(), n + 2);
  for (uint32_t i = 0; i < n; ++i)
    ASSERT_EQ(played.samples[i], packed ? pcspk_test::as_nibble_level(samples[i]) : samples[i]) << "sample " << i;
  for (std::size_t i = n; i < played.samples.size(); ++i) EXPECT_EQ(played.samples[i], pcspk::kRestLevel);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlayerCrossCheck,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1u, 2u, 65535u, 65536u, 131070u,
                                                                                 131071u, 250001u, 393209u)));

}  // namespace
