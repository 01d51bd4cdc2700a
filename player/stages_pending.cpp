// Weak stand-ins for stages whose own files have not landed yet, so that the player links and runs
// its start-up stages. A stage's real definition replaces its stand-in here without further change;
// this file goes once every stage is in.
#include "player/timing.h"

// The machine-class probe: until it lands, slow machine keeps its start value 0.
extern "C" __attribute__((weak)) void probe_machine_class() {}
