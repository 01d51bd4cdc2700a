// Interrupt hooks and the three handlers of the player (entry stubs in handlers.S), and the stop
// protocol: stop request, remaining count and loop patch.
#pragma once

#include <stdint.h>

#include "player/state.h"

extern "C" {
void hook_tick(uint16_t handler_offset);  // INT 1Ch, unless a tick handler of ours is in place
void unhook_tick();
void hook_keyboard(player::FarPtr handler);  // INT 09h
void unhook_keyboard();

// Interrupt entry points (handlers.S); their offsets are what hook_tick / hook_keyboard take.
void countdown_tick_handler();
void drift_tick_handler();
void key_stop_handler();
}
