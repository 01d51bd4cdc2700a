// A player with its start values and its memory block in the model: the load module at segment
// 0x1000 with a memory block up to 0xA000, and helpers that place a SoundHeader and its sample data
// after the player image and read the banks back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/player/memory.h"
#include "player/state.h"

namespace spine_test {

constexpr uint16_t kLoadSegment = 0x1000;
constexpr uint16_t kMemoryTop = 0xA000;
constexpr uint32_t kAlignedPosition = 0x1804;  // header ends on a paragraph boundary
constexpr uint32_t kShippedPosition = 0x183A;  // header ends 10 bytes before one

struct Sound {
  uint32_t length = 0;  // sample length in bytes, as stored
  uint16_t rate = 11011;
  uint8_t packed = 1;
  uint16_t speed = 106;
  uint16_t volume = 200;
  const char* magic = "SOUND";
};

// The stored byte i of a test sound: every nibble value occurs, neighbours differ.
uint8_t stored_byte(uint32_t i);

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // A memory block that ends at `paragraph` instead (its contents start over).
  void set_block_end(uint16_t paragraph);
  // Writes the header at `position` in the load module and as many of `sound.length` bytes of
  // stored_byte() after it as the block holds.
  void place_sound(const Sound& sound, uint32_t position = kAlignedPosition);
  // The start-up stages as the run sequence calls them, with the header at `position`.
  void run_start_up(uint32_t position = kAlignedPosition);

  // The byte at `offset` in the load module.
  uint8_t& module_byte(uint32_t offset);
  uint32_t bank0_offset() const { return uint32_t(state.bank_bases[0] - kLoadSegment) * 16; }
  // `n` bytes of the sample area from bank base 0.
  std::vector<uint8_t> sample_area(uint32_t n) const;
  std::vector<uint16_t> bank_lengths() const;

  player::PlayerState state = player::kStartState;
  player::model::Memory memory{kLoadSegment, kMemoryTop};
};

}  // namespace spine_test
