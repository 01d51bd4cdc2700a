// The bound on a wait for a timer tick. A wait measures how long it has lasted without the tick:
// every kTickWaitPasses passes it latches and reads timer channel 0 and counts the channel's wraps
// (a count above the reading before). The BIOS runs the channel in mode 3 with a count of 65,536,
// whose count runs down twice per tick, so kTickWaitWrapLimit wraps are 9 ticks, about half a second:
// a wait that sees that many has waited for a tick that does not come, and the run ends with
// kExitNoTick (player/notice.h).
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kTickWaitWrapLimit = 18;
// Few enough that the slowest machine (an XT, some 50 clocks a pass) reads the channel well within
// each half of its period (27.5 ms); many enough that the reading stays a small share of a pass.
constexpr uint16_t kTickWaitPasses = 512;

}  // namespace player
