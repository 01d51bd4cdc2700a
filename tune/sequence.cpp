#include "tune/sequence.h"

#include "tune/reader.h"
#include "tune/tone.h"

tune::TuneVariables tune_variables;

namespace tune {
namespace {
constexpr int16_t kLastIndex = 0x7FFF;
}

void play_tune(const uint8_t* block) {
  TuneVariables& v = tune_variables;
  start_reading(block);
  read_int(v.note_count);
  v.loop_limit = v.note_count;
  for (v.note_index = 1; v.note_index <= v.loop_limit; ++v.note_index) {
    read_int(v.frequency);
    read_int(v.duration);
    play_tone(v.frequency, v.duration);
    // A count of 32,767 would otherwise step the index past its largest value and never end.
    if (v.note_index == kLastIndex) break;
  }
}

}  // namespace tune
