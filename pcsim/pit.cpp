// The 8253 as a function of time: each channel keeps its programming and the clock at which its
// present run of counting began, and its output and count at any later clock follow from those by
// arithmetic. Nothing is stepped clock by clock, so long spans cost nothing and the output's
// changes are enumerated directly.
#include "pcsim/pit.h"

namespace pcsim {

namespace {

// Control word at port 0x43: SC1 SC0 RW1 RW0 M2 M1 M0 BCD.
constexpr int kSelectShift = 6;
constexpr uint8_t kSelectReadBack = 3;  // 8254 read-back command: not on the 8253, ignored
constexpr int kAccessShift = 4;
constexpr uint8_t kAccessMask = 0x03;
constexpr uint8_t kAccessLatch = 0;  // counter latch command
constexpr uint8_t kAccessLow = 1;
constexpr uint8_t kAccessHigh = 2;
constexpr uint8_t kAccessLowHigh = 3;
constexpr int kModeShift = 1;
constexpr uint8_t kModeMask = 0x07;
constexpr uint8_t kModeUnusedBit = 0x04;  // modes 6 and 7 are modes 2 and 3

constexpr uint32_t kFullCount = 65536;  // a written count of 0
constexpr uint8_t kOpenBus = 0xFF;      // reading the control port

// Mode 3 holds the output high for the first (N + 1) / 2 clocks of each period (N / 2 when N is
// even) and low for the rest.
uint32_t high_part(uint32_t count) { return (count + 1) / 2; }

}  // namespace

bool Pit::periodic(Mode mode) { return mode == Mode::RateGenerator || mode == Mode::SquareWave; }

Pit::Pit() {
  // As the BIOS leaves the chip: channel 0 counting 65,536 in mode 3 since clock 0, channel 2 in
  // mode 3 with the same count waiting for its gate.
  for (Channel& c : ch_) {
    c.mode = Mode::SquareWave;
    c.access = kAccessLowHigh;
    c.count = kFullCount;
    c.loaded = true;
    c.held = uint16_t(kFullCount);
  }
  ch_[2].gate = false;
}

bool Pit::out(const Channel& c, uint64_t clock) {
  if (c.mode == Mode::InterruptOnTerminalCount) {
    if (!c.loaded) return false;  // low from the control word (or first count byte) until counted out
    uint64_t e = c.done + (c.gate && clock > c.start ? clock - c.start : 0);
    return e >= c.count;
  }
  if (!periodic(c.mode) || !c.running()) return true;  // gate low holds modes 2 and 3 high
  uint64_t phase = (clock > c.start ? clock - c.start : 0) % c.count;
  if (c.mode == Mode::SquareWave) return phase < high_part(c.count);
  // Mode 2: low for the last clock of each period. A count of 1, which the chip does not support
  // in this mode, leaves no room for a high part; the output is taken to stay high.
  return !(c.count > 1 && phase == c.count - 1);
}

uint16_t Pit::current_count(const Channel& c, uint64_t now) {
  if (!c.running()) {
    if (c.mode == Mode::InterruptOnTerminalCount && c.loaded) return uint16_t(c.count - c.done);
    return c.held;
  }
  uint64_t e = now > c.start ? now - c.start : 0;
  switch (c.mode) {
    case Mode::InterruptOnTerminalCount:  // counts down through 0 and on from 0xFFFF after the terminal count
      return uint16_t(uint64_t(c.count) - (c.done + e));
    case Mode::RateGenerator:
      return uint16_t(c.count - e % c.count);
    case Mode::SquareWave: {
      // Counts down by two through each half of the period; an odd count starts each half at N - 1.
      uint32_t phase = uint32_t(e % c.count);
      if (c.count % 2 == 0) return uint16_t(c.count - 2 * (phase % (c.count / 2)));
      uint32_t h = high_part(c.count);
      uint32_t into_half = phase < h ? phase : phase - h;
      return uint16_t(c.count - 1 - 2 * into_half);
    }
    default:
      return c.held;
  }
}

void Pit::load(Channel& c, uint32_t count, uint64_t now) {
  c.count = count == 0 ? kFullCount : count;
  c.changed = now;
  c.done = 0;
  c.held = uint16_t(c.count);
  // A new count takes effect at once in every mode, also in the middle of a period of mode 2 or
  // 3 (a deviation, listed in pit.h): the run restarts from the new count with the output high.
  c.loaded = true;
  c.start = now;
}

void Pit::write_count(Channel& c, uint8_t value, uint64_t now) {
  switch (c.access) {
    case kAccessLow:
      load(c, value, now);
      break;
    case kAccessHigh:
      load(c, uint32_t(value) << 8, now);
      break;
    default:
      if (!c.write_high) {
        c.pending_low = value;
        c.write_high = true;
        // Mode 0 stops counting at the first byte and drops the output; the others count on.
        if (c.mode == Mode::InterruptOnTerminalCount) {
          c.held = current_count(c, now);
          c.loaded = false;
          c.changed = now;
        }
      } else {
        c.write_high = false;
        load(c, uint32_t(value) << 8 | c.pending_low, now);
      }
  }
}

bool Pit::is_latch_command(uint8_t value) {
  return (value >> kSelectShift) != kSelectReadBack && ((value >> kAccessShift) & kAccessMask) == kAccessLatch;
}

void Pit::control(uint8_t value, uint64_t now) {
  uint8_t select = value >> kSelectShift;
  if (select == kSelectReadBack) return;
  Channel& c = ch_[select];
  uint8_t access = (value >> kAccessShift) & kAccessMask;
  if (access == kAccessLatch) {
    if (!c.latch) c.latch = current_count(c, now);  // a second latch before the read is ignored
    return;
  }
  uint8_t bits = (value >> kModeShift) & kModeMask;
  if (bits & kModeUnusedBit && periodic(Mode(bits & ~kModeUnusedBit))) bits &= ~kModeUnusedBit;
  const Mode mode = Mode(bits);
  // A control word resets the counter: no count until one is written, output low in mode 0 and
  // high otherwise. Modes 1, 4 and 5 are accepted but not emulated (pit.h): their output stays high.
  c.held = current_count(c, now);
  c.mode = mode;
  c.access = access;
  c.write_high = false;
  c.read_high = false;
  c.latch.reset();
  c.loaded = false;
  c.done = 0;
  c.changed = now;
}

void Pit::write(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case kControl:
      control(value, now);
      break;
    case kChannel0:
    case kChannel1:
    case kChannel2:
      write_count(ch_[port - kChannel0], value, now);
      break;
    default:
      break;
  }
}

uint8_t Pit::read(uint16_t port, uint64_t now) {
  if (port < kChannel0 || port > kChannel2) return kOpenBus;
  Channel& c = ch_[port - kChannel0];
  uint16_t v = c.latch ? *c.latch : current_count(c, now);
  bool high;
  switch (c.access) {
    case kAccessLow:
      high = false;
      c.latch.reset();
      break;
    case kAccessHigh:
      high = true;
      c.latch.reset();
      break;
    default:
      high = c.read_high;
      c.read_high = !c.read_high;
      if (high) c.latch.reset();  // a latched count is held until both bytes are read
  }
  return high ? uint8_t(v >> 8) : uint8_t(v);
}

void Pit::set_gate2(bool high, uint64_t now) {
  Channel& c = ch_[2];
  if (c.gate == high) return;
  if (!high) {
    // Mode 0 pauses and keeps its place; modes 2 and 3 stop, output high, and start over later.
    if (c.running()) {
      if (c.mode == Mode::InterruptOnTerminalCount)
        c.done += now > c.start ? now - c.start : 0;
      else
        c.held = current_count(c, now);
    }
  }
  c.gate = high;
  c.start = now;  // mode 0 resumes from `done`; modes 2 and 3 restart from the loaded count
  c.changed = now;
}

std::optional<uint64_t> Pit::next_irq0(uint64_t now) const {
  const Channel& c = ch_[0];
  if (!c.running()) return std::nullopt;
  if (c.mode == Mode::InterruptOnTerminalCount) {
    if (c.done >= c.count) return std::nullopt;
    uint64_t t = c.start + (c.count - c.done);
    return t > now ? std::optional<uint64_t>(t) : std::nullopt;
  }
  if (!periodic(c.mode)) return std::nullopt;
  // The period ends (the output rises) at start + k * count, k >= 1. A count of 1 ends a period
  // every clock; the chip does not support it in these modes, but a program asking for it gets a
  // flood of interrupts as it asked.
  uint64_t k = now >= c.start ? (now - c.start) / c.count + 1 : 1;
  return c.start + k * c.count;
}

bool Pit::out2(uint64_t clock) const { return out(ch_[2], clock); }

void Pit::for_each_out2_change(uint64_t from, uint64_t to,
                               const std::function<void(uint64_t clock, bool level)>& fn) const {
  const Channel& c = ch_[2];
  if (from < c.changed) from = c.changed;
  if (to <= from || !c.running()) return;
  if (c.mode == Mode::InterruptOnTerminalCount) {
    if (c.done >= c.count) return;
    uint64_t t = c.start + (c.count - c.done);
    if (t > from && t <= to) fn(t, true);
    return;
  }
  if (!periodic(c.mode) || c.count < 2) return;
  // Two changes per period: mode 3 falls after its high part, mode 2 one clock before the end;
  // both rise at the end.
  uint32_t fall = c.mode == Mode::SquareWave ? high_part(c.count) : c.count - 1;
  uint64_t base = c.start + (from - c.start) / c.count * c.count;
  for (; base < to; base += c.count) {
    uint64_t down = base + fall;
    uint64_t up = base + c.count;
    if (down > from && down <= to) fn(down, false);
    if (up > from && up <= to) fn(up, true);
  }
}

}  // namespace pcsim
