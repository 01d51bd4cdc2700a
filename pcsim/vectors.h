// Interrupt vectors the emulated PC serves itself, and the INT instruction's opcode.
#pragma once

#include <cstdint>

namespace pcsim {

constexpr uint8_t kIntDivide = 0x00;     // divide error
constexpr uint8_t kIntTimer = 0x08;      // IRQ0
constexpr uint8_t kIntKeyboard = 0x09;   // IRQ1
constexpr uint8_t kIntSystem = 0x15;     // BIOS system services
constexpr uint8_t kIntTerminate = 0x20;  // DOS terminate
constexpr uint8_t kIntDos = 0x21;        // DOS services
constexpr uint8_t kIntInstruction = 0xCD;  // opcode of INT n

}  // namespace pcsim
