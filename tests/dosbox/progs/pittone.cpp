// Plays one square-wave tone from timer channel 2 for a whole number of BIOS ticks, starting on a
// tick, then turns the speaker off and exits with 0.
#include "tests/dosbox/progs/pc.h"
#include "tests/dosbox/progs/pittone.h"

extern "C" uint8_t program_main() {
  pc::set_tone(pittone::kCount);
  pc::wait_ticks(1);
  uint8_t port61 = pc::speaker_on();
  pc::wait_ticks(pittone::kTicks);
  pc::speaker_off(port61);
  return 0;
}
