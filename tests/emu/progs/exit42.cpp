// Smallest test program: returns 42 to DOS.
#include "dos/dos.h"

extern "C" uint8_t program_main() {
  dos::outb(dos::kSpeakerPort, 0);
  return 42;
}
