// The 8259 programmable interrupt controller of the PC: eight edge-triggered requests, IRQ0 the
// highest priority, an interrupt-mask register at port 0x21, end-of-interrupt commands at port 0x20.
// A request that arrives while masked or while an interrupt of equal or higher priority is in
// service stays requested and is delivered once when nothing blocks it any more.
#pragma once

#include <cstdint>
#include <optional>

namespace pcsim {

class Pic {
 public:
  static constexpr uint16_t kCommand = 0x20;
  static constexpr uint16_t kData = 0x21;     // the interrupt-mask register (and ICW2-4)
  static constexpr uint8_t kVectorBase = 0x08;  // IRQ0 is INT 08h, as the BIOS programs it
  static constexpr int kTimerIrq = 0;
  static constexpr int kKeyboardIrq = 1;

  void raise(int irq);  // an edge on the request line
  uint8_t read(uint16_t port) const;
  void write(uint16_t port, uint8_t value);

  // The request the CPU would be given now if its interrupt flag allowed it.
  std::optional<int> pending() const;
  // The CPU takes the pending request: it moves into service. Returns the vector.
  uint8_t acknowledge(int irq);

  uint8_t mask() const { return imr_; }
  uint8_t in_service() const { return isr_; }

 private:
  void end_of_interrupt(std::optional<int> irq);

  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = 0;
  uint8_t vector_base_ = kVectorBase;
  bool read_isr_ = false;  // OCW3 chose the in-service register for reads of port 0x20
  int init_step_ = 0;      // ICWs still expected on port 0x21 after ICW1: 2, 3 (never, single), 4
  bool expect_icw4_ = false;
};

}  // namespace pcsim
