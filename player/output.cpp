// The output stage's table work and speaker values. The loops that use them are in loops.S.
#include "player/output.h"

#include "dos/dos.h"
#include "player/state.h"

namespace {
constexpr uint32_t kLevelScale = 256;  // a level is a share of the period in 256ths
constexpr uint8_t kSpeakerPortKept = 1;
}  // namespace

// Entry i serves sample values 2i and 2i + 1, so only the even levels are read. Also runs at
// interrupt level (the drift correction) while a loop is suspended; the loop reads the new entries
// from its next cycle on.
extern "C" void build_pulse_table(uint16_t period) {
  const bool wide = player_state.fast_mode != 0;
  for (uint16_t i = 0; i < player::kPulseEntries; ++i) {
    const uint32_t level = player_state.level_table[2 * i];
    uint16_t first = static_cast<uint16_t>(level * period / kLevelScale) + 1;
    if (first >= period) first = period - 1;
    if (wide) {
      player_state.pulse_table[i] = first;
    } else {
      const uint8_t second = static_cast<uint8_t>(period - first);
      player_state.pulse_table[i] = static_cast<uint16_t>(second << 8 | static_cast<uint8_t>(first));
    }
  }
}

// Port 0x61 is read once per run; later calls keep the first value.
extern "C" void save_speaker_port() {
  if (player_state.speaker_port_kept) return;
  player_state.kept_speaker_port = dos::inb(dos::kSpeakerPort);
  player_state.speaker_port_kept = kSpeakerPortKept;
}

// Gate of timer 2 and speaker data both 0 in the off value; data 1 in the on value. The other
// bits of the port keep what was read.
extern "C" void set_speaker_values() {
  player_state.off_value = static_cast<uint8_t>(player_state.kept_speaker_port & ~player::kSpeakerGateAndData);
  player_state.on_value = static_cast<uint8_t>(player_state.off_value | dos::kSpeakerData);
  player_state.output_port = dos::kSpeakerPort;
}

extern "C" void restore_speaker_port() {
  if (player_state.speaker_port_kept) dos::outb(dos::kSpeakerPort, player_state.kept_speaker_port);
}
