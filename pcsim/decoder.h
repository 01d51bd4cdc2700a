// Decoding translation blocks with Capstone: instruction boundaries, the I/O instructions, the
// loops the clock may run through, and the first instruction the configured processor lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pcsim/block.h"
#include "pcsim/instruction_set.h"

namespace pcsim {

// What the addresses of an instruction's memory accesses are computed from: the general registers
// in encoding order (AX CX DX BX SP BP SI DI, 32 bits) and the segment registers (ES CS SS DS FS GS).
struct AddressRegisters {
  uint32_t gpr[8] = {};
  uint16_t seg[6] = {};
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Fills `b` (start, size and bytes set) from its bytes, for a processor of the given kind.
  void decode(Block& b, Processor cpu) const;
  // "movzx ax, al", for messages; empty when the bytes decode to nothing.
  std::string text(std::span<const uint8_t> bytes, uint32_t address) const;
  // The instruction of `b` that accessed linear `address` and faulted, with the registers as they
  // were before it: the first one whose access covers the address and whose address registers no
  // later instruction of the block changes (an earlier one that matches only through registers
  // changed since cannot be it), else the first whose access covers it.
  std::optional<uint32_t> faulting_instruction(const Block& b, const AddressRegisters& r, uint32_t address) const;
  // Whether `blocks`, each falling through to the next and the last jumping back to the first
  // conditionally or by a LOOP, make an idle loop (SelfLoop::Kind::Idle) or a counted idle loop
  // (SelfLoop::Kind::CountedIdle, counted in CX) together; SelfLoop::Kind::None if neither.
  SelfLoop::Kind idle_cycle(std::span<const Block* const> blocks) const;

 private:
  void find_self_loop(Block& b) const;

  std::size_t plain_ = 0;     // Capstone handle without operand details: boundaries only
  std::size_t detailed_ = 0;  // with them, for the loop analysis
};

}  // namespace pcsim
