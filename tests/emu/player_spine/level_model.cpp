// The player's level-table code (player/levels.cpp) on the host, against the stand-in platform,
// as the reference for the tables the real player leaves in memory.
#include <algorithm>

#include "player/levels.h"
#include "tests/emu/player_spine/rig.h"
#include "tests/unit/fake_dos.h"

// levels.cpp works on the one PlayerState; on the host it is this one.
player::PlayerState player_state;

namespace spine_emu {

std::vector<uint8_t> host_level_table(const std::vector<uint8_t>& bank0, uint16_t volume) {
  constexpr uint16_t kBank0 = 0x2000;
  fake::reset();
  player_state = player::PlayerState{};
  player_state.bank_count = bank0.empty() ? 0 : 1;
  player_state.bank_bases[0] = kBank0;
  player_state.bank_lengths[0] = uint16_t(bank0.size());
  std::copy(bank0.begin(), bank0.end(), fake::platform().memory.begin() + kBank0 * 16);
  player_state.volume_setting = volume;
  build_level_table();
  return {player_state.level_table, player_state.level_table + 256};
}

}  // namespace spine_emu
