// The player's assembler routines do not exist on the host. The run sequence refers to them, so
// these do-nothing stand-ins let it link; no test here runs past the start-up stages.
#include "player/interrupts.h"
#include "player/output.h"

extern "C" {
__attribute__((weak)) void play_banks() {}
__attribute__((weak)) void play_banks_wide() {}
__attribute__((weak)) uint16_t probe_loop() { return 0xFFFF; }
__attribute__((weak)) uint16_t probe_loop_wide() { return 0xFFFF; }
__attribute__((weak)) void countdown_tick_handler() {}
__attribute__((weak)) void drift_tick_handler() {}
__attribute__((weak)) void key_stop_handler() {}
}
