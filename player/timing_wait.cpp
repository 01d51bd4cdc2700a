// The foreground's wait for a tick: the tick handlers change the tick countdown at interrupt level,
// so every read goes to memory. Kept apart from timing.cpp so that host tests can stand in a
// simulated tick for it.
#include "player/state.h"
#include "player/timing.h"

void wait_for_countdown(uint16_t value) {
  volatile player::PlayerState& state = player_state;
  while (state.tick_countdown != value) {
  }
}
