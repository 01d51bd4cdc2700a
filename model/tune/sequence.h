// The tune's main sequence as a pure function: the note count, then that many (frequency,
// duration) pairs, and what the program plays for each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/tune/reader.h"

namespace model::tune {

// The program's variables, in the order TUNE.EXE keeps them at `tune_variables`.
struct Variables {
  int16_t note_count = 0;
  int16_t loop_limit = 0;  // the note count as it was when the loop started
  int16_t frequency = 0;
  int16_t duration = 0;
  int16_t note_index = 0;
  bool operator==(const Variables&) const = default;
};

// One turn of the loop: the pair read and what play_tone makes of it.
struct Note {
  int16_t frequency;
  int16_t duration;
  std::optional<uint16_t> divisor;  // the channel 2 count; none: the note is skipped
  int ticks;                        // BIOS ticks with the speaker on (0 when skipped)
  bool operator==(const Note&) const = default;
};

struct Sequence {
  std::vector<Note> notes;  // in the order they are played
  Variables variables;      // as the program leaves them
  ReadState read_state;     // where the reader stopped
};

// The notes the program plays from a block in TuneData's format.
Sequence note_sequence(std::span<const uint8_t> block);

}  // namespace model::tune
