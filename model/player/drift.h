// The drift correction of playback: for the first ticks of play the drift handler compares the
// samples one tick advanced with the playback target and rescales the pulse period when they differ
// by more than the tolerance. Hooking, unhooking and masking the timer are the player's; this is
// what the play routine's start and the handler decide and compute.
#pragma once

#include <cstdint>

#include "player/drift_ticks.h"
#include "player/state.h"

// The countdown values (kArmedTick, the countdown the play routine starts the handler with, down
// to kLastTick) and kDriftTolerance are the player's, in player/drift_ticks.h.
namespace player::model {

// What the play routine and its INT 08h stub keep for the drift handler, as data of their own
// beside PlayerState (play_output_started, play_tick_offset, play_tick_offset_known).
struct PlayTick {
  uint8_t output_started = 0;  // the play routine has started output
  uint16_t offset = 0;         // the play loop's sample offset as this tick's IRQ0 found it
  uint8_t offset_known = 0;    // 1 if that IRQ0 interrupted the player's own code
};

// The start-up wait of the play routines ends at a countdown of 3 or below, or at a stop request
// (without a tick at all the run ends at the tick bound instead: interrupts.h).
bool start_up_wait_over(const PlayerState& s);
// The play routine's step after the wait: output starts. A countdown below 3 (the wait did not end
// right after a tick) becomes 2, so that the part tick until the next one only measures.
void start_output(PlayerState& s, PlayTick& t);

// The samples advanced since the previous tick (updates last_tick_offset).
uint16_t drift_difference(PlayerState& s, uint16_t current_offset);
// Whether that is within the tolerance of the playback target.
bool drift_close_enough(const PlayerState& s, uint16_t difference);

// Before play: the pages a correction can choose (the period play starts with, and the expected
// period with kPageWindow neighbours either side, 1, 2 and 4 spacings away), their expected counts and the bounds of each
// choice, and their pulse tables; pulse_page is the start period's page.
void plan_pulse_pages(PlayerState& s);
void build_pulse_pages(PlayerState& s);
// A correction: the page whose expected difference comes nearest the playback target, for the
// difference the current page measured. True (pulse_page and pulse_period set) if its period differs.
bool choose_page(PlayerState& s, uint16_t difference);

// What one tick of the drift handler did.
struct DriftTick {
  bool measured = false;   // took the offset
  bool corrected = false;  // switched to the page of another pulse period
  bool finished = false;   // the handler removes itself and masks the timer for the rest of play
};
// One tick: before output starts it holds tick_countdown at 3; then it counts down (saturating at
// 0) and acts on the count it reaches, with the offset the tick found.
DriftTick correct_drift(PlayerState& s, const PlayTick& t);

}  // namespace player::model
