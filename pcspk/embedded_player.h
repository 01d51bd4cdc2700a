// The player image built into pcspk: the front of every sound image that pcspk make writes, and the
// sound position that pcspk info looks at.
#pragma once

#include <cstdint>
#include <span>

#include "pcsim/symbols.h"

namespace pcspk {

struct EmbeddedPlayer {
  std::span<const uint8_t> image;  // player.bin, the flat load module
  pcsim::SymbolTable symbols;      // player.sym
  uint32_t sound_position = 0;     // where the player looks for its SoundHeader: the image's size
};

// The player built into this pcspk, its symbols read once.
const EmbeddedPlayer& embedded_player();

}  // namespace pcspk
