// Tick waits and timer-2 tones for the small DOS programs of the DOSBox tests.
#pragma once

#include "dos/dos.h"

namespace pc {

constexpr uint8_t kSelectChannel2 = 0x80;
constexpr uint8_t kAccessLowHigh = 0x30;
constexpr uint8_t kModeSquare = 0x06;
constexpr uint8_t kSpeakerBits = dos::kSpeakerGate | dos::kSpeakerData;

inline uint16_t ticks() { return dos::peekw(dos::kBiosDataSeg, dos::kBiosTickCount); }

// Returns after the low word of the tick count at 0040:006C has changed n times.
inline void wait_ticks(uint16_t n) {
  uint16_t last = ticks();
  while (n) {
    uint16_t now = ticks();
    if (now != last) {
      last = now;
      --n;
    }
  }
}

inline void set_tone(uint16_t count) {
  dos::outb(dos::kPitControl, kSelectChannel2 | kAccessLowHigh | kModeSquare);
  dos::outb(dos::kPitChannel2, uint8_t(count));
  dos::outb(dos::kPitChannel2, uint8_t(count >> 8));
}

// Gates timer 2 onto the speaker; returns port 0x61 as it was, for speaker_off.
inline uint8_t speaker_on() {
  uint8_t was = dos::inb(dos::kSpeakerPort);
  dos::outb(dos::kSpeakerPort, was | kSpeakerBits);
  return was;
}
inline void speaker_off(uint8_t was) { dos::outb(dos::kSpeakerPort, was & uint8_t(~kSpeakerBits)); }

}  // namespace pc
