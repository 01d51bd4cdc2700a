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
  uint16_t config_table, config_model, config_submodel, config_supported;
  uint16_t model_byte;
};
const RomLayout& layout();

// The vector whose host service the ROM stub at `offset` stands for, if it is one: the INT
// instruction of rom_int00, rom_int20 or rom_int21.
std::optional<uint8_t> host_service_at(uint16_t offset);

// Memory as the BIOS leaves it for the operating system: ROM, vectors, data area.
void power_on(Engine& cpu, const Config& config);

}  // namespace bios
}  // namespace pcsim
