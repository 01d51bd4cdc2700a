/*
 * Sounds one note by loading timer channel 2, opening the speaker gate, busy-waiting on BIOS ticks
 * and closing the gate.
 */
#include "tune/tone.h"

#include "dos/dos.h"

namespace tune {
namespace {
constexpr uint8_t kSpeakerOn = dos::kSpeakerGate | dos::kSpeakerData;
constexpr unsigned kByteBits = 8;
}  // namespace

void play_tone(int16_t frequency, int16_t duration) {
  dos::outb(dos::kPitControl, kPitChannel2SquareWave);
  // A negative frequency wraps high and still plays: -1 becomes 65,535, divisor 18.
  const uint16_t hz = uint16_t(frequency);
  if (hz < kLowestFrequency) return;

  const uint16_t divisor = tone_divisor(hz);
  // 440 Hz gives 2,704 (0x0A90): 0x90 goes first, then 0x0A.
  dos::outb(dos::kPitChannel2, uint8_t(divisor));
  dos::outb(dos::kPitChannel2, uint8_t(divisor >> kByteBits));

  // Read back first so the port's other bits survive.
  dos::outb(dos::kSpeakerPort, uint8_t(dos::inb(dos::kSpeakerPort) | kSpeakerOn));
  wait_ticks(duration);
  dos::outb(dos::kSpeakerPort, uint8_t(dos::inb(dos::kSpeakerPort) & ~kSpeakerOn));
}

void wait_ticks(int16_t count) {
  // The low byte of the tick count is enough to see it change.
  for (; count > 0; --count) {
    const uint8_t start = dos::peekb(dos::kBiosDataSeg, dos::kBiosTickCount);
    // Needs interrupts enabled, or the count never changes.
    while (dos::peekb(dos::kBiosDataSeg, dos::kBiosTickCount) == start) {
    }
  }
}

}  // namespace tune
