#include "pcsim/pic.h"

namespace pcsim {

namespace {

constexpr int kLines = 8;
constexpr uint8_t kIcw1 = 0x10;          // command bit 4: initialisation
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kOcw3 = 0x08;          // command bits 4-3 = 01: OCW3
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kOcw2Eoi = 0x20;       // OCW2 bit 5: end of interrupt
constexpr uint8_t kOcw2Specific = 0x40;  // OCW2 bit 6: for the level in bits 0-2
constexpr uint8_t kOcw2LevelMask = 0x07;
constexpr uint8_t kVectorBaseMask = 0xF8;

}  // namespace

void Pic::raise(int irq) {
  if (irq >= 0 && irq < kLines) irr_ |= uint8_t(1u << irq);
}

uint8_t Pic::read(uint16_t port) const {
  if (port == kData) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::write(uint16_t port, uint8_t value) {
  if (port == kData) {
    switch (init_step_) {
      case 2:
        vector_base_ = value & kVectorBaseMask;
        init_step_ = expect_icw4_ ? 4 : 0;
        return;
      case 4:
        init_step_ = 0;  // ICW4: 8086 mode; the automatic-EOI and buffered options are not modelled
        return;
      default:
        imr_ = value;
        return;
    }
  }
  if (value & kIcw1) {
    // Initialisation clears the mask, the in-service register and the edge memory.
    irr_ = isr_ = imr_ = 0;
    read_isr_ = false;
    expect_icw4_ = value & kIcw1NeedsIcw4;
    init_step_ = 2;
    return;
  }
  if (value & kOcw3) {
    if (value & kOcw3ReadRegister) read_isr_ = value & kOcw3ReadIsr;
    return;
  }
  if (value & kOcw2Eoi) end_of_interrupt(value & kOcw2Specific ? std::optional<int>(value & kOcw2LevelMask) : std::nullopt);
}

void Pic::end_of_interrupt(std::optional<int> irq) {
  if (irq) {
    isr_ &= uint8_t(~(1u << *irq));
    return;
  }
  // Non-specific: the highest-priority level in service.
  for (int i = 0; i < kLines; ++i) {
    if (isr_ & (1u << i)) {
      isr_ &= uint8_t(~(1u << i));
      return;
    }
  }
}

std::optional<int> Pic::pending() const {
  const uint8_t requested = irr_ & ~imr_;
  for (int i = 0; i < kLines; ++i) {
    if (isr_ & (1u << i)) return std::nullopt;  // this level and every lower one wait for its EOI
    if (requested & (1u << i)) return i;
  }
  return std::nullopt;
}

uint8_t Pic::acknowledge(int irq) {
  irr_ &= uint8_t(~(1u << irq));
  isr_ |= uint8_t(1u << irq);
  return uint8_t(vector_base_ + irq);
}

}  // namespace pcsim
