// The player image built into pcspk: the front of every sound image that pcspk make writes, and the
// sound position that pcspk info looks at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "pcsim/symbols.h"

namespace pcspk {

struct EmbeddedPlayer {
  std::span<const uint8_t> image;  // player.bin, the flat load module
  pcsim::SymbolTable symbols;      // player.sym
  uint32_t sound_position = 0;     // where the player looks for its SoundHeader: the image's size

  // Whether a load module begins with this player (a sound image made by this pcspk does; one made
  // by another version carries another player).
  bool begins(std::span<const uint8_t> module) const {
    return module.size() >= image.size() && std::equal(image.begin(), image.end(), module.begin());
  }
};

// The player built into this pcspk, its symbols read once.
const EmbeddedPlayer& embedded_player();

}  // namespace pcspk
