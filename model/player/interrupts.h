// The player's use of the interrupt controller, the timer and the keyboard, as far as it decides
// something: the mask a run works with, the bound on its waits for a tick, what a key does in each
// stage, and how a run ends. Hooking the vectors and writing the ports are the player's; the drift
// handler's masking of the timer during play is in drift.h.
#pragma once

#include <cstdint>

#include "player/notice.h"
#include "player/state.h"
#include "player/tick_wait.h"

// The bound (kTickWaitWrapLimit, kTickWaitPasses) is the player's, in player/tick_wait.h.
namespace player::model {

// At the start of calibration: keeps the mask the run found (written back when the run ends) and
// gives the mask it runs with, the found one with the timer and the keyboard enabled.
uint8_t enable_run_interrupts(PlayerState& s, uint8_t found);

// A wait for a tick begins, timer channel 0 reading `count`.
void start_tick_bound(PlayerState& s, uint16_t count);
// A later reading of the channel: a count above the one before is a wrap. True when it is the wrap
// at which the wait gives the tick up (the run then ends with kExitNoTick).
bool tick_bound_passed(PlayerState& s, uint16_t count);

// The key handler with the scan code at the keyboard port: whether the key stops the run. A stop
// sets key_stopped, which no stage clears, and pulls the levers PlayerState holds (the stop
// request, a remaining count of 1). Before the playback stage a release stops nothing: it is that
// of the key that started the program.
bool stop_on_key(PlayerState& s, uint8_t scancode);
// After the speed probe and after calibration: whether the run goes on (no key has come).
bool goes_on(const PlayerState& s);

// How a run that reached calibration ends.
enum class RunEnd {
  Played,  // the sound played to its end, or a key stopped play
  Key,     // a key came before play (while the sound was unpacked, or during calibration): the sound never started
  NoTick,  // a wait for a tick outlasted its bound
};
constexpr uint8_t exit_code(RunEnd e) { return e == RunEnd::NoTick ? kExitNoTick : kExitNormal; }
// The interrupt mask the run leaves: the one it found.
uint8_t mask_at_end(const PlayerState& s);

}  // namespace player::model
