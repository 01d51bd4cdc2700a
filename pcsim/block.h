// A translation block as the processor's clock sees it: the straight run of instructions that
// Unicorn translates and executes as one piece (it ends at a branch, at an instruction that
// changes the interrupt flag, at a page limit, ...). The block clock advances the instruction
// count by a whole block at its start and finds where inside it an event falls from the offsets
// of its instructions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "pcsim/instruction_set.h"

namespace pcsim {

// A block that only loops to itself and that the clock can run through without executing every
// pass: a spin (a register counted down to zero by DEC and JNZ, or by LOOP) ends with the same
// registers and flags however many passes are skipped before its last; an idle loop (compares and
// register loads from memory and registers it never changes, closed by a conditional jump) leaves
// the same state after every pass, so once it has made one pass, further passes change nothing
// but the time. A counted idle loop is an idle loop closed by LOOP, LOOPE or LOOPNE instead, CX
// untouched otherwise (a wait with a bound on its passes): once it has made one pass, further
// passes change nothing but the time and CX, which counts them down as in a spin.
struct SelfLoop {
  enum class Kind : uint8_t { None, Spin, Idle, CountedIdle };
  Kind kind = Kind::None;
  uint8_t reg = 0;       // Spin, CountedIdle: the counted register, 0-7 in the encoding's order
                         // (AX CX DX BX SP BP SI DI, or AL CL DL BL AH CH DH BH for 8 bits)
  uint8_t bits = 16;     // Spin: 8 or 16 (CountedIdle: 16)
};

struct Block {
  uint32_t start = 0;  // linear address
  uint32_t size = 0;   // bytes
  std::vector<uint8_t> bytes;     // as they were when the block was decoded
  std::vector<uint16_t> offsets;  // instruction starts, from `start`, ascending
  std::vector<uint16_t> io;       // indexes of the IN, OUT, INS and OUTS instructions, in order
  std::vector<uint16_t> loop_cc;  // indexes of the LOOPE and LOOPNE instructions
  // False when the decoder's instruction boundaries do not add up to the translation's size: the
  // clock then counts this block instruction by instruction, as the reference clock does.
  bool decoded = false;
  SelfLoop loop;
  // The first instruction the configured processor lacks, and what it needs.
  std::optional<uint16_t> lacking;
  Processor lacking_needs = Processor::i8086;
  bool probes_placed = false;  // the probes this block needs (after I/O, at `lacking`) are in place
  bool marked_ran = false;     // all its bytes are marked as code that ran (limits on rewrites)
  // No instruction of it can load CS (a far jump, call or return, an interrupt or IRET, a move to
  // CS): the block after it runs in the same code segment.
  bool keeps_cs = false;
  uint64_t page_writes = 0;    // BlockCache: the write counts of its pages when last checked
  uint64_t version = 0;        // new at every decoding
  // Whether this block closes an idle loop, counted or not, with the block before it
  // (Decoder::idle_cycle), as found for that block's decoding `idle_cycle_with` (0: not looked at).
  // A cache the clock keeps.
  mutable uint64_t idle_cycle_with = 0;
  mutable SelfLoop::Kind idle_cycle = SelfLoop::Kind::None;

  uint32_t count() const { return uint32_t(offsets.size()); }
  uint32_t end() const { return start + size; }
  uint32_t address_of(uint32_t index) const { return start + offsets[index]; }
  // Index of the instruction that starts at `linear`, if one does.
  std::optional<uint32_t> index_of(uint32_t linear) const {
    if (linear < start || linear >= end()) return std::nullopt;
    const uint16_t off = uint16_t(linear - start);
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), off);
    if (it == offsets.end() || *it != off) return std::nullopt;
    return uint32_t(it - offsets.begin());
  }
};

}  // namespace pcsim
