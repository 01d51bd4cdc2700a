// The 8253 programmable interval timer: channel 0 (IRQ0) and channel 2 (the speaker), modes 0, 2
// and 3, binary counting, ports 0x40-0x43. Times are in timer input clocks (1,193,182 Hz) counted
// from the machine's start; the machine converts with Clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pcsim {

class Pit {
 public:
  static constexpr uint16_t kChannel0 = 0x40;
  static constexpr uint16_t kChannel2 = 0x42;
  static constexpr uint16_t kControl = 0x43;

  // As the BIOS leaves it: channel 0 in mode 3 with count 65,536 (IRQ0 at 18.2 Hz) counting from
  // clock 0; channel 2 in mode 3, count 65,536, gate low, output high.
  Pit();

  void write(uint16_t port, uint8_t value, uint64_t now);
  uint8_t read(uint16_t port, uint64_t now);
  void set_gate2(bool high, uint64_t now);  // port 0x61 bit 0

  // Channel 0: the first clock after `now` at which IRQ0 is raised, if any is to come.
  std::optional<uint64_t> next_irq0(uint64_t now) const;

  // Channel 2's output at a clock, and its changes in (from, to], in order, with their clocks.
  bool out2(uint64_t clock) const;
  void for_each_out2_change(uint64_t from, uint64_t to, const std::function<void(uint64_t clock, bool level)>& fn) const;

 private:
  struct Channel {
    uint8_t mode = 3;
    uint8_t access = 3;       // 1 low byte, 2 high byte, 3 low then high
    bool write_high = false;  // next byte of a low-then-high write is the high one
    bool read_high = false;
    uint16_t pending_low = 0;
    uint32_t count = 65536;       // the loaded count, 0 stored as 65,536
    bool counting = false;        // a count is loaded (and, for channel 2, the gate is high)
    bool gate = true;
    uint64_t start = 0;           // clock at which counting (re)started
    bool out_at_start = true;     // output when it started
    std::optional<uint16_t> latch;
  };
  uint32_t elapsed(const Channel& c, uint64_t now) const;
  uint16_t current_count(const Channel& c, uint64_t now) const;
  void load(Channel& c, uint64_t now);
  Channel ch_[3];
};

}  // namespace pcsim
