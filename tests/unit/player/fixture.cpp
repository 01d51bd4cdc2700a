#include "tests/unit/player/fixture.h"

#include "player/image.h"

namespace spine_test {
namespace {

// player_state as the program image holds it, taken before any test changed it.
const player::PlayerState& start_state() {
  static const player::PlayerState copy = player_state;
  return copy;
}

void put_word(uint32_t linear, uint16_t v) {
  auto& m = fake::platform().memory;
  m[linear] = uint8_t(v);
  m[linear + 1] = uint8_t(v >> 8);
}

}  // namespace

uint8_t stored_byte(uint32_t i) { return uint8_t(i * 37 + (i >> 9) + (i >> 16) * 101); }

void PlayerTest::SetUp() {
  const player::PlayerState& start = start_state();
  fake::reset();
  platform().cs = platform().ds = kLoadSegment;
  player_state = start;
  player_psp = kPspSegment;
  set_block_end(kMemoryTop);
}

void PlayerTest::set_block_end(uint16_t paragraph) { put_word(uint32_t(kPspSegment) * 16 + 2, paragraph); }

void PlayerTest::place_sound(const Sound& s, uint32_t position) {
  auto& m = platform().memory;
  const uint32_t h = uint32_t(kLoadSegment) * 16 + position;
  for (int i = 0; i < 5 && s.magic[i]; ++i) m[h + i] = uint8_t(s.magic[i]);
  m[h + 5] = 0x1A;
  put_word(h + 0x08, uint16_t(s.length));
  put_word(h + 0x0A, uint16_t(s.length >> 16));
  put_word(h + 0x10, uint16_t(s.length));
  put_word(h + 0x12, uint16_t(s.length >> 16));
  put_word(h + 0x14, s.rate);
  put_word(h + 0x18, 20);
  put_word(h + 0x1A, 4);
  m[h + 0x77] = s.packed;
  put_word(h + 0x78, s.speed);
  put_word(h + 0x7A, s.volume);
  for (uint32_t i = 0; i < s.length; ++i) m[h + 124 + i] = stored_byte(i);
}

void PlayerTest::run_start_up(uint32_t position) {
  player_state.sound_position = position;
  read_sound_header();
  set_up_banks();
  if (player_state.packed_flag == player::kPackedFlag) unpack_samples();
}

std::vector<uint8_t> PlayerTest::sample_area(uint32_t n) {
  const auto& m = platform().memory;
  return {m.begin() + bank0_linear(), m.begin() + bank0_linear() + n};
}

std::vector<uint16_t> PlayerTest::bank_lengths() const {
  std::vector<uint16_t> lengths;
  for (uint16_t k = 0; k < player_state.bank_count; ++k) lengths.push_back(player_state.bank_lengths[k]);
  return lengths;
}

}  // namespace spine_test
