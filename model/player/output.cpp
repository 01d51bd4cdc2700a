#include "model/player/output.h"

#include "dos/dos.h"
#include "player/rate_class.h"

namespace player::model {
namespace {
constexpr uint32_t kLevelScale = 256;  // a level is a share of the period in 256ths
}  // namespace

// Entry i serves sample values 2i and 2i + 1, so only the even levels are read. Into the page
// pulse_page selects.
void build_pulse_table(PlayerState& s, uint16_t period) {
  const bool wide = s.fast_mode != 0;
  const uint16_t page = s.pulse_page % kPulsePages;
  for (uint16_t i = 0; i < kPulseEntries; ++i) {
    const uint32_t level = s.level_table[2 * i];
    uint16_t first = uint16_t(level * period / kLevelScale) + 1;
    if (first >= period) first = uint16_t(period - 1);
    if (wide) {
      s.pulse_tables[page][i] = first;
    } else {
      const uint8_t second = uint8_t(period - first);
      s.pulse_tables[page][i] = uint16_t(second << 8 | uint8_t(first));
    }
  }
}

void keep_speaker_port(PlayerState& s, uint8_t port_value) {
  if (s.speaker_port_kept) return;
  s.kept_speaker_port = port_value;
  s.speaker_port_kept = kFlagSet;
}

// The other bits of the port keep what was read.
void set_speaker_values(PlayerState& s) {
  s.off_value = uint8_t(s.kept_speaker_port & ~SPEAKER_BITS);
  s.on_value = uint8_t(s.off_value | SPEAKER_DATA);
  s.output_port = SPEAKER_PORT;
}

void choose_rate_class(PlayerState& s) {
  s.rate_class = rate_class_for(s.sample_rate);
  s.step_pattern = step_pattern_for(s.rate_class);
}

}  // namespace player::model
