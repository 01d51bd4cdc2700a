// The tune's main sequence: the note count, then that many (frequency, duration) pairs, each
// played as it is read.
#pragma once

#include <stdint.h>

namespace tune {

struct TuneVariables {
  int16_t note_count;
  int16_t loop_limit;  // the note count as it was when the loop started
  int16_t frequency;
  int16_t duration;
  int16_t note_index;
};

// Plays the notes of a block in TuneData's format.
void play_tune(const uint8_t* block);

}  // namespace tune

// The program's variables, under a plain symbol name so the emulator tests can find them.
extern "C" tune::TuneVariables tune_variables;
