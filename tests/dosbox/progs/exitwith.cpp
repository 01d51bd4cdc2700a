// Exits at once with a code that is neither 0 nor 1, for the harness's exit-code reading.
#include "tests/dosbox/progs/exitwith.h"

extern "C" uint8_t program_main() { return exitwith::kCode; }
