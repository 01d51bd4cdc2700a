// The level table of the host model, as the reference for the tables the real player leaves in
// memory.
#include "model/player/levels.h"
#include "tests/emu/player_spine/rig.h"

namespace spine_emu {

std::vector<uint8_t> model_level_table(const std::vector<uint8_t>& bank0, uint16_t volume) {
  player::PlayerState s = player::kStartState;
  s.volume_setting = volume;
  player::model::build_level_table(s, player::model::mean_of(bank0));
  return {s.level_table, s.level_table + player::kLevels};
}

}  // namespace spine_emu
