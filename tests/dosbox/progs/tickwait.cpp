// Waits two BIOS ticks and exits: run before the program under test, so that DOSBox's wave
// capture is on when it starts, and after it, so that its last output is captured before `exit`.
#include "tests/dosbox/progs/pc.h"

namespace {
constexpr uint16_t kSettleTicks = 2;
}

extern "C" uint8_t program_main() {
  pc::wait_ticks(kSettleTicks);
  return 0;
}
