#include "model/tune/sequence.h"

#include "model/tune/tone.h"

namespace model::tune {
namespace {
constexpr int16_t kLastIndex = TUNE_LAST_INDEX;
}

Sequence note_sequence(std::span<const uint8_t> block) {
  Sequence out;
  Variables& v = out.variables;
  Reader reader(block);
  v.note_count = reader.read_int();
  v.loop_limit = v.note_count;
  for (v.note_index = 1; v.note_index <= v.loop_limit; ++v.note_index) {
    v.frequency = reader.read_int();
    v.duration = reader.read_int();
    const auto divisor = tone_divisor(uint16_t(v.frequency));
    out.notes.push_back({v.frequency, v.duration, divisor, divisor ? ticks_waited(v.duration) : 0});
    // A count of 32,767 would otherwise step the index past its largest value and never end.
    if (v.note_index == kLastIndex) break;
  }
  out.read_state = reader.state();
  return out;
}

}  // namespace model::tune
