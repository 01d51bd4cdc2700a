// The tones the DOSBox test programs play, shared with the tests that measure them (the assembler
// takes the definitions, the C++ the constants).
#ifndef TESTS_DOSBOX_PROGS_PITTONE_H
#define TESTS_DOSBOX_PROGS_PITTONE_H

#define PITTONE_COUNT       1356  // timer channel 2 divisor: 1,193,182 / 1,356 = 879.93 Hz
#define PITTONE_TICKS       18    // PITTONE's length in BIOS ticks: 18 x 65,536 / 1,193,182 s
#define KEYTONE_WAIT_TICKS  91    // KEYTONE gives up waiting for a key after about 5 s

#ifndef __ASSEMBLER__
#include <stdint.h>

namespace pittone {
constexpr uint16_t kCount = PITTONE_COUNT;
constexpr uint16_t kTicks = PITTONE_TICKS;
constexpr uint16_t kKeyWaitTicks = KEYTONE_WAIT_TICKS;
}  // namespace pittone
#endif

#endif  // TESTS_DOSBOX_PROGS_PITTONE_H
