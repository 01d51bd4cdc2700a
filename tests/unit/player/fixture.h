// A player with its start values in a fresh stand-in platform: the load module at CS = 0x1000, the
// PSP just below it with a memory block up to 0xA000, and helpers that place a SoundHeader and its
// sample data after the player image and read the banks back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/state.h"
#include "tests/unit/fake_dos.h"

namespace spine_test {

constexpr uint16_t kLoadSegment = 0x1000;
constexpr uint16_t kPspSegment = kLoadSegment - 0x10;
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
  fake::Platform& platform() { return fake::platform(); }

  void set_block_end(uint16_t paragraph);
  // Writes the header at `position` in the load module and `sound.length` bytes of stored_byte()
  // after it.
  void place_sound(const Sound& sound, uint32_t position = kAlignedPosition);
  // The start-up stages as the run sequence calls them, with the header at `position`.
  void run_start_up(uint32_t position = kAlignedPosition);

  uint32_t bank0_linear() const { return uint32_t(player_state.bank_bases[0]) * 16; }
  // `n` bytes of the sample area from bank base 0.
  std::vector<uint8_t> sample_area(uint32_t n);
  std::vector<uint16_t> bank_lengths() const;
};

}  // namespace spine_test
