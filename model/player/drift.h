// The drift correction of playback: for the first four timer ticks of play the drift handler
// compares the samples one tick advanced with the playback target and rescales the pulse period
// when they differ by more than the tolerance. Hooking, unhooking and masking the timer are the
// player's; this is what the handler decides and computes.
#pragma once

#include <cstdint>

#include "player/state.h"

namespace player::model {

constexpr uint16_t kDriftTolerance = 3;  // samples a tick
constexpr uint16_t kDriftTicks = 4;      // the countdown the play routine starts the handler with

// The samples advanced since the previous tick (updates last_tick_offset).
uint16_t drift_difference(PlayerState& s, uint16_t current_offset);
// Whether that is within the tolerance of the playback target.
bool drift_close_enough(const PlayerState& s, uint16_t difference);
// Otherwise the corrected pulse period, held to what the loops play.
uint16_t drift_corrected_period(const PlayerState& s, uint16_t difference);

// What one tick of the drift handler did.
struct DriftTick {
  bool measured = false;   // took the offset (every tick but the synchronising one)
  bool corrected = false;  // set a new pulse period and rebuilt the pulse table
  bool finished = false;   // the handler removes itself and masks the timer for the rest of play
};
// One tick: counts tick_countdown down (saturating at 0) and acts on the count it reaches, with
// the interrupted loop's current sample offset.
DriftTick correct_drift(PlayerState& s, uint16_t current_offset);

}  // namespace player::model
