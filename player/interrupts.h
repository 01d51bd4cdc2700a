// Interrupt hooks and the three handlers of the player (entry stubs in handlers.S), and the stop
// protocol: stop request, remaining count and loop patch.
#pragma once

#include <stdint.h>

#include "player/state.h"

namespace player {
constexpr uint16_t kNopPair = 0x9090;  // two no-op bytes: the loop patch's store
constexpr uint16_t kLoopPatchBytes = 4;
}  // namespace player

extern "C" {
void hook_tick(uint16_t handler_offset);  // INT 1Ch, unless a tick handler of ours is in place
void unhook_tick();
void hook_keyboard(player::FarPtr handler);  // INT 09h
void unhook_keyboard();

// Interrupt entry points (handlers.S); their offsets are what hook_tick / hook_keyboard take.
void countdown_tick_handler();
void drift_tick_handler();
void key_stop_handler();

// The handlers' bodies, called by the entry stubs on the player's own stack with interrupts
// disabled. correct_drift takes the interrupted play loop's current sample offset.
void count_down_tick();
void stop_on_key();
void correct_drift(uint16_t current_offset);
}
