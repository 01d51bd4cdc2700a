// The ROM BIOS image (pcsim/bios.S, embedded at build time with its symbol table) and the state a
// PC BIOS leaves after power-on: the ROM at F000:0000 with the machine's configuration patched in,
// the interrupt vector table, and the BIOS data area at 0040:0000.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pcsim/machine_types.h"

namespace pcsim {

class Cpu;

namespace bios {

constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kDataSegment = 0x0040;

// BIOS data area, offsets in segment 0040h.
constexpr uint16_t kEquipment = 0x10;       // word
constexpr uint16_t kMemoryKiB = 0x13;       // word: conventional memory
constexpr uint16_t kKeyboardFlags = 0x17;   // two bytes of shift states
constexpr uint16_t kKeyHead = 0x1A;         // word: offset of the oldest key
constexpr uint16_t kKeyTail = 0x1C;         // word: offset where the next key goes
constexpr uint16_t kKeyBuffer = 0x1E;       // 16 words
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kVideoColumns = 0x4A;
constexpr uint16_t kVideoPort = 0x63;       // CRT controller base port
constexpr uint16_t kTicks = 0x6C;           // dword: timer ticks since midnight
constexpr uint16_t kMidnight = 0x70;
constexpr uint16_t kKeyBufferStart = 0x80;  // word: buffer bounds, offsets in segment 0040h
constexpr uint16_t kKeyBufferLimit = 0x82;
constexpr uint16_t kVideoRows = 0x84;       // rows minus one

// Entry points and patch locations of the ROM, as offsets in segment F000h.
struct RomLayout {
  uint16_t default_iret;
  uint16_t int00, int08, int09, int15, int20, int21;
  uint16_t config_table, config_model, config_submodel, config_supported;
  uint16_t model_byte;
};
const RomLayout& layout();

// The vector whose host service the ROM stub at `offset` stands for, if it is one: the INT
// instruction of rom_int00, rom_int20 or rom_int21.
std::optional<uint8_t> host_service_at(uint16_t offset);

// Memory as the BIOS leaves it for the operating system: ROM, vectors, data area.
void power_on(Cpu& cpu, const Config& config);

}  // namespace bios
}  // namespace pcsim
