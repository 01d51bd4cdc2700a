// Interrupt vectors the emulated PC serves itself, and the INT instruction's opcode.
#pragma once

#include <cstdint>

namespace pcsim {

constexpr uint8_t kIntDivide = 0x00;     // divide error
constexpr uint8_t kIntTimer = 0x08;      // IRQ0
constexpr uint8_t kIntKeyboard = 0x09;   // IRQ1
constexpr uint8_t kIntVideo = 0x10;      // BIOS video services
constexpr uint8_t kIntEquipment = 0x11;  // BIOS equipment word
constexpr uint8_t kIntMemorySize = 0x12; // BIOS conventional memory size
constexpr uint8_t kIntDisk = 0x13;       // BIOS disk services (no disks here)
constexpr uint8_t kIntSerial = 0x14;     // BIOS serial ports (none here)
constexpr uint8_t kIntSystem = 0x15;     // BIOS system services
constexpr uint8_t kIntKeyService = 0x16; // BIOS keyboard services
constexpr uint8_t kIntPrinter = 0x17;    // BIOS printers (none here)
constexpr uint8_t kIntTimeOfDay = 0x1A;  // BIOS time of day
constexpr uint8_t kIntTerminate = 0x20;  // DOS terminate
constexpr uint8_t kIntDos = 0x21;        // DOS services
constexpr uint8_t kIntInstruction = 0xCD;  // opcode of INT n

}  // namespace pcsim
