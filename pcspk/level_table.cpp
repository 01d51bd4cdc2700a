// The player model's level table (model/player/levels.h), in the form pcspk make uses it.
#include "pcspk/level_table.h"

#include <algorithm>

#include "model/player/levels.h"
#include "player/state.h"

namespace pcspk {

uint8_t mean_level(std::span<const uint8_t> bank0) { return uint8_t(player::model::mean_of(bank0)); }

LevelTable level_table(uint16_t volume, uint8_t mean) {
  player::PlayerState s{};
  s.volume_setting = volume;
  player::model::build_level_table(s, mean);
  LevelTable t;
  std::copy(std::begin(s.level_table), std::end(s.level_table), t.begin());
  return t;
}

}  // namespace pcspk
