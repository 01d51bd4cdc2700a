// The tones the DOSBox test programs play, shared with the tests that measure them.
#pragma once

#include <stdint.h>

namespace pittone {
constexpr uint16_t kCount = 1356;  // timer channel 2 divisor: 1,193,182 / 1,356 = 879.93 Hz
constexpr uint16_t kTicks = 18;    // PITTONE's length in BIOS ticks: 18 x 65,536 / 1,193,182 s
constexpr uint16_t kKeyWaitTicks = 91;  // KEYTONE gives up waiting for a key after about 5 s
}  // namespace pittone
