// The ROM BIOS image (pcsim/bios.S, embedded at build time with its symbol table) and the state a
// PC BIOS leaves after power-on: the ROM at F000:0000 with the machine's configuration patched in,
// the interrupt vector table, and the BIOS data area at 0040:0000.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pcsim/bios_data_area.h"
#include "pcsim/machine_types.h"

namespace pcsim {

class Engine;

namespace bios {

constexpr uint16_t kRomSegment = 0xF000;

// Entry points and patch locations of the ROM, as offsets in segment F000h.
struct RomLayout {
  uint16_t default_iret;
  uint16_t int00, int08, int09, int15, int20, int21;
  uint16_t int10, int11, int12, int13, int14, int16, int17, int1a;
  uint16_t key_wait, key_wait_end;  // INT 16h's halt until a key comes
  // Stubs where a routine sends a function it lacks, for INT 13h, 14h, 16h, 17h and 1Ah.
  uint16_t lacking13, lacking14, lacking16, lacking17, lacking1a;
  uint16_t config_table, config_model, config_submodel, config_supported;
  uint16_t model_byte;
};
const RomLayout& layout();

// What the host carries out at a ROM stub's INT instruction.
enum class HostService {
  Divide,     // rom_int00
  Terminate,  // rom_int20
  Dos,        // rom_int21
  Video,      // rom_int10
  Lacking,    // rom_lacking_*: a BIOS function this ROM does not have
};
struct HostCall {
  HostService service;
  uint8_t vector;  // the INT instruction's
};
// The host service the ROM stub at `offset` (in segment F000h) stands for, if it is one.
std::optional<HostCall> host_service_at(uint16_t offset);

// Whether `offset` in segment F000h lies in INT 16h's wait for a key.
bool in_key_wait(uint16_t offset);

// Memory as the BIOS leaves it for the operating system: ROM, vectors, data area.
void power_on(Engine& cpu, const Config& config);

}  // namespace bios
}  // namespace pcsim
