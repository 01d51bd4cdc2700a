// The output stage's tables and values: the PulseTable, the speaker values and the RateClass with
// its StepPattern (the classes and patterns themselves are in player/rate_class.h).
#pragma once

#include <cstdint>

#include "player/state.h"

namespace player::model {

// Entry i from level 2i for a pulse period, in the format fast_mode selects: the first spin count
// b = level × period / 256 + 1 held below the period, and in normal mode period − b in the high
// byte.
void build_pulse_table(PlayerState& s, uint16_t period);
// The first reading of port 0x61 in a run is kept; later readings change nothing.
void keep_speaker_port(PlayerState& s, uint8_t port_value);
// The two values the loops write, from the kept port value: gate and data clear, then data set.
void set_speaker_values(PlayerState& s);
// rate_class and step_pattern from sample_rate.
void choose_rate_class(PlayerState& s);

}  // namespace player::model
