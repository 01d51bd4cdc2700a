// Helpers of the tests that hold the real player to the host model: sound images of chosen
// samples, the program's memory block as the model's Memory, and PlayerState compared field by
// field where the two differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/player/memory.h"
#include "pcsim/machine.h"
#include "player/state.h"
#include "tests/emu/player_play/rig.h"

namespace model_test {

struct SoundSpec {
  std::vector<uint8_t> stored;  // the sample bytes as stored
  uint32_t claimed = 0;         // the sample length in the header (the bytes stored when 0)
  uint8_t packed_flag = 0;
  uint16_t rate = 11011, speed = 106, volume = 200;
};
std::vector<uint8_t> image_of(const SoundSpec& s);

// `n` stored bytes, every nibble value in both halves, neighbours different.
std::vector<uint8_t> pattern_bytes(uint32_t n);

// The program's memory block as the loader left it, for the model to run on.
player::model::Memory memory_of(const pcsim::Machine& m);

// The fields in which two states differ, by name; empty when they are equal.
std::string differences(const player::PlayerState& real, const player::PlayerState& model);

}  // namespace model_test
