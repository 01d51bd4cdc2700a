// The keyboard behind the 8042 controller, driven by a script of key events at emulated times.
// Each event's scan code (with bit 7 set for a release) becomes the controller's output byte at
// port 0x60, with IRQ1. The keyboard holds further bytes until the program has read the one before,
// as the real keyboard does while the controller's buffer is full, and sends the next one a byte's
// transfer time after that read (so that a handler may read the port again before chaining on).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pcsim/clock.h"
#include "pcsim/machine_types.h"

namespace pcsim {

class Keyboard {
 public:
  static constexpr uint16_t kData = 0x60;
  static constexpr uint16_t kStatus = 0x64;
  static constexpr uint8_t kBreak = 0x80;          // added to the scan code of a release
  static constexpr std::size_t kKeyboardBuffer = 16;  // bytes the keyboard itself holds
  static constexpr double kByteSeconds = 0.001;       // 11 bits at about 11 kHz to the controller

  Keyboard(std::vector<KeyEvent> events, const Clock& clock);

  // Instruction count at which update() next has something to do, if ever.
  std::optional<uint64_t> next_event() const;
  // Takes the events due at `now` into the keyboard and moves the next byte into the controller
  // when it is free. True when a byte arrived there: the caller raises IRQ1.
  bool update(uint64_t now);

  uint8_t read(uint16_t port, uint64_t now);

 private:
  struct Due {
    uint64_t time;
    uint8_t byte;
  };
  std::vector<Due> script_;  // in time order
  std::size_t next_ = 0;
  uint64_t byte_time_;      // instructions a byte takes to reach the controller
  uint64_t free_at_ = 0;    // the controller can take the next byte from here on
  std::deque<uint8_t> held_;
  uint8_t output_ = 0;
  bool output_full_ = false;
};

}  // namespace pcsim
