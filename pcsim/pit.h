// The 8253 programmable interval timer: channel 0 (IRQ0) and channel 2 (the speaker), modes 0, 2
// and 3, binary counting, ports 0x40-0x43. Times are in timer input clocks (1,193,182 Hz) counted
// from the machine's start; the machine converts with Clock.
//
// Where the model differs from the real 8253 (each is what PC programs do not depend on, or what
// they cannot see):
// - Channel 1 (DRAM refresh) counts like the others but drives nothing.
// - Modes 1, 4 and 5 are accepted but not emulated: the output stays high and the count is held.
// - The BCD bit of the control word is ignored: every channel counts in binary.
// - A written count takes effect at the clock of the write; the chip loads it on the next input
//   clock. In modes 2 and 3 a new count also restarts the period at once, where the chip finishes
//   the period (or half-period) under way first.
// - A count of 1 in modes 2 and 3, which the chip does not support, keeps the output high; on
//   channel 0 it raises IRQ0 every clock, as the program asked.
// - The 8254's read-back command (select 3) is ignored, as the 8253 has none; the control port
//   reads as an open bus (FFh).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pcsim {

class Pit {
 public:
  static constexpr uint16_t kChannel0 = 0x40;
  static constexpr uint16_t kChannel1 = 0x41;  // DRAM refresh: accepted, drives nothing
  static constexpr uint16_t kChannel2 = 0x42;
  static constexpr uint16_t kControl = 0x43;
  // Channel 1 as the BIOS programs it (mode 2): a DRAM refresh request every 18 timer clocks
  // (15.08 us), which the board's refresh logic, port 0x61 bit 4 on the AT, and the bus follow.
  static constexpr uint32_t kRefreshCount = 18;

  // As the BIOS leaves it: channel 0 in mode 3 with count 65,536 (IRQ0 at 18.2 Hz) counting from
  // clock 0; channel 2 in mode 3, count 65,536, gate low, output high.
  Pit();

  void write(uint16_t port, uint8_t value, uint64_t now);
  // Whether a write of `value` to the control port is a counter latch command, which changes no
  // channel's counting or output.
  static bool is_latch_command(uint8_t value);
  uint8_t read(uint16_t port, uint64_t now);
  void set_gate2(bool high, uint64_t now);  // port 0x61 bit 0

  // Channel 0: the first clock after `now` at which IRQ0 is raised, if any is to come. IRQ0 follows
  // the output's rising edge: the end of each period in modes 2 and 3, terminal count in mode 0.
  std::optional<uint64_t> next_irq0(uint64_t now) const;

  // Channel 2's output at a clock, and its changes in (from, to], in order, with their clocks.
  // The chip keeps only its present programming, so both answer for clocks from the last write or
  // gate change on (an earlier `from` is taken as that clock); a write that changes the output at
  // once (a control word, a gate change) shows in out2(now) right after it.
  bool out2(uint64_t clock) const;
  void for_each_out2_change(uint64_t from, uint64_t to, const std::function<void(uint64_t clock, bool level)>& fn) const;

 private:
  // The counting modes, bits M2-M0 of the control word (6 and 7 are taken as 2 and 3).
  enum class Mode : uint8_t {
    InterruptOnTerminalCount = 0,
    OneShot = 1,  // hardware-retriggerable one-shot: not emulated
    RateGenerator = 2,
    SquareWave = 3,
    SoftwareStrobe = 4,  // not emulated
    HardwareStrobe = 5,  // not emulated
  };
  struct Channel {
    Mode mode = Mode::SquareWave;
    uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
    bool write_high = false;  // next byte of a low-then-high write is the high one
    bool read_high = false;   // next byte of a low-then-high read is the high one
    uint8_t pending_low = 0;
    uint32_t count = 65536;   // the loaded count, 0 stored as 65,536
    bool loaded = false;      // a count was written since the last control word
    bool gate = true;
    uint64_t start = 0;       // clock at which the present run of counting began
    uint64_t done = 0;        // mode 0: clocks counted before `start` (the gate pauses it)
    uint16_t held = 0;        // the counter's value while it does not count
    uint64_t changed = 0;     // clock of the last write or gate change
    std::optional<uint16_t> latch;
    bool running() const { return loaded && gate; }
  };
  static bool periodic(Mode mode);  // modes 2 and 3
  static bool out(const Channel& c, uint64_t clock);
  static uint16_t current_count(const Channel& c, uint64_t now);
  void control(uint8_t value, uint64_t now);
  void write_count(Channel& c, uint8_t value, uint64_t now);
  void load(Channel& c, uint32_t count, uint64_t now);
  Channel ch_[3];
};

}  // namespace pcsim
