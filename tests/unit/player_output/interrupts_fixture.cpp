#include "tests/unit/player_output/interrupts_fixture.h"

#include "player/timing.h"

// The one instance; the player's own start sequence defines it in the DOS build.
player::PlayerState player_state;

namespace player_test {

DriftScript& drift_script() {
  static DriftScript script;
  return script;
}

void PlayerStateTest::SetUp() {
  fake::reset();
  player_state = player::PlayerState{};
  player_state.pulse_period = 16;
  player_state.output_port = 0x61;
  player_state.on_value = 2;
  drift_script() = DriftScript{};
}

}  // namespace player_test

namespace player {

uint16_t drift_difference(uint16_t current_offset) {
  player_test::drift_script().offsets_seen.push_back(current_offset);
  return player_test::drift_script().difference;
}
bool drift_close_enough(uint16_t) { return player_test::drift_script().close_enough; }
uint16_t drift_corrected_period(uint16_t) {
  ++player_test::drift_script().corrections;
  return player_test::drift_script().corrected_period;
}

}  // namespace player
