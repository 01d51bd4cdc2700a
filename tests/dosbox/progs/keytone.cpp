// Plays a tone from timer channel 2 until a key reaches the BIOS keyboard buffer (or about 5 s
// pass), then turns the speaker off, takes the key out of the buffer and exits with 0.
#include "tests/dosbox/progs/pc.h"
#include "tests/dosbox/progs/pittone.h"

namespace {
constexpr uint16_t kKeyHead = 0x001A;  // BIOS data area: keyboard buffer head and tail offsets
constexpr uint16_t kKeyTail = 0x001C;

bool key_waiting() {
  return dos::peekw(dos::kBiosDataSeg, kKeyHead) != dos::peekw(dos::kBiosDataSeg, kKeyTail);
}
}  // namespace

extern "C" uint8_t program_main() {
  pc::set_tone(pittone::kCount);
  uint8_t port61 = pc::speaker_on();
  uint16_t start = pc::ticks();
  while (!key_waiting() && uint16_t(pc::ticks() - start) < pittone::kKeyWaitTicks) {
  }
  pc::speaker_off(port61);
  dos::pokew(dos::kBiosDataSeg, kKeyHead, dos::peekw(dos::kBiosDataSeg, kKeyTail));
  return 0;
}
