// The drift correction's tick countdown and tolerance, shared by the play routines, the drift
// handler and the host model. The countdown counts the ticks of output down to 0; the values name
// what the tick that brings it there does.
#pragma once

#include <stdint.h>

#include "player/state.h"

namespace player {

constexpr uint16_t kArmedTick = 4;          // the handler installed, no tick yet (also at the end of play)
constexpr uint16_t kSynchronisingTick = 3;  // output starts; nothing measured yet
constexpr uint16_t kFirstMeasuredTick = 2;  // measures, may correct or finish
constexpr uint16_t kMeasureOnlyTick = 1;
constexpr uint16_t kLastTick = 0;           // measures, may correct, and finishes in any case

constexpr uint16_t kDriftTolerance = 3;  // samples a tick

// The pages a correction chooses from: the period play starts with, and the expected period with
// kPageWindow periods either side: 1, 2 and 4 spacings away, a spacing being the period step that
// changes the samples a tick by about the tolerance.
constexpr uint16_t kPageWindow = 3;
static_assert(2 * kPageWindow + 2 == kPulsePages, "the window and the start period fill the pages");
static_assert(kPulsePages == 8, "a row of bounds is 16 bytes: the drift handler finds it by three shifts");

}  // namespace player
