// Loading an MZ executable as DOS's EXEC does: the memory block between the header's minimum and
// maximum allocation, the PSP and environment, the load module as far as the header's page fields
// cover it, relocations, and the start registers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pcsim/machine_types.h"

namespace pcsim {

struct LoadedProgram {
  uint16_t psp;
  uint16_t environment;
  uint16_t load_segment;
  uint16_t block_end;  // first paragraph past the program's memory block
  uint32_t module_size;
  uint16_t cs, ip, ss, sp;
};

// Paragraphs DOS keeps below the PSP for the environment block (with its memory control block).
constexpr uint16_t kEnvironmentParagraphs = 0x10;
constexpr uint16_t kPspParagraphs = 0x10;
// The lowest PSP segment the layout allows: the environment must lie above the BIOS data area.
constexpr uint16_t kLowestPsp = 0x0070;

// Places the program into `memory` (the machine's 1 MiB). Throws LoadError with a reason a user
// can act on.
LoadedProgram load_mz(std::span<uint8_t> memory, std::span<const uint8_t> exe, std::string_view command_tail,
                      uint16_t psp_segment, uint16_t memory_top);

}  // namespace pcsim
