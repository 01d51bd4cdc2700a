/*
 * Puts a synthetic sound into the model's memory, runs the start-up stages on it and reads the
 * resulting banks back. All helpers work on the fixture's one state and one memory, so order
 * matters: block end first, then the sound, then the stages. The read-back helpers rely on the
 * bank table those stages fill in.
 */
#include "tests/unit/player/fixture.h"

#include <algorithm>

#include "model/player/image.h"
#include "player/sound_header.h"

namespace spine_test {

// The two shifted terms break the 256-byte period of i * 37, so data moved by 512 bytes or by
// whole banks is noticed: bytes 0, 512 and 0x10000 are 0, 1 and 229.
uint8_t stored_byte(uint32_t i) { return uint8_t(i * 37 + (i >> 9) + (i >> 16) * 101); }

void PlayerTest::SetUp() {
  state = player::kStartState;
  memory = player::model::Memory(kLoadSegment, kMemoryTop);
}

void PlayerTest::set_block_end(uint16_t paragraph) { memory = player::model::Memory(kLoadSegment, paragraph); }

uint8_t& PlayerTest::module_byte(uint32_t offset) {
  // Splitting into paragraph and remainder reaches offsets beyond 64 KiB: 0x1884 becomes segment
  // 0x1188, offset 4.
  return memory.bytes(uint16_t(kLoadSegment + (offset >> 4)), uint16_t(offset & 15), 1)[0];
}

void PlayerTest::place_sound(const Sound& s, uint32_t position) {
  auto put_word = [&](uint32_t at, uint16_t v) {
    module_byte(position + at) = uint8_t(v);
    module_byte(position + at + 1) = uint8_t(v >> 8);
  };
  for (int i = 0; i < 5 && s.magic[i]; ++i) module_byte(position + i) = uint8_t(s.magic[i]);
  module_byte(position + 5) = 0x1A;
  put_word(player::kHeaderLengthLow, uint16_t(s.length));
  put_word(player::kHeaderLengthHigh, uint16_t(s.length >> 16));
  put_word(0x10, uint16_t(s.length));
  put_word(0x12, uint16_t(s.length >> 16));
  put_word(player::kHeaderSampleRate, s.rate);
  put_word(0x18, 20);
  put_word(0x1A, 4);
  module_byte(position + player::kHeaderPackedFlag) = s.packed;
  put_word(player::kHeaderSpeed, s.speed);
  put_word(player::kHeaderVolume, s.volume);
  const uint32_t first = position + player::kSoundHeaderSize;
  // The header must fit in the block, or this unsigned difference wraps.
  const uint32_t room = uint32_t(memory.contents().size()) - first;
  for (uint32_t i = 0; i < std::min(s.length, room); ++i) module_byte(first + i) = stored_byte(i);
}

void PlayerTest::run_start_up(uint32_t position) {
  state.sound_position = position;
  player::model::read_sound_header(state, memory);
  player::model::set_up_banks(state, memory);
  if (state.packed_flag == player::kPackedFlag) player::model::unpack_samples(state, memory);
}

std::vector<uint8_t> PlayerTest::sample_area(uint32_t n) const {
  const auto bytes = memory.bytes(state.bank_bases[0], 0, n);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint16_t> PlayerTest::bank_lengths() const {
  std::vector<uint16_t> lengths;
  for (uint16_t k = 0; k < state.bank_count; ++k) lengths.push_back(state.bank_lengths[k]);
  return lengths;
}

}  // namespace spine_test
