#include "pcsim/instruction_set.h"

namespace pcsim {

namespace {

// Prefixes every x86 has.
bool is_8086_prefix(uint8_t b) {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // ES, CS, SS, DS overrides
    case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
      return true;
    default:
      return false;
  }
}

constexpr uint8_t kFsOverride = 0x64;
constexpr uint8_t kGsOverride = 0x65;
constexpr uint8_t kOperandSize = 0x66;
constexpr uint8_t kAddressSize = 0x67;
constexpr uint8_t kTwoByte = 0x0F;
constexpr uint8_t kIcebp = 0xF1;  // INT1 of the 386; nothing an 8086 or 286 decodes
constexpr uint8_t kMovFromSegment = 0x8C;  // MOV r/m16, Sreg
constexpr uint8_t kMovToSegment = 0x8E;    // MOV Sreg, r/m16
constexpr uint8_t kSegmentFs = 4;          // the ModRM reg field of FS; GS is 5
constexpr uint8_t kSegmentGs = 5;

// 0F xx that the 286 has: the system group (SLDT ... LMSW), LAR, LSL, LOADALL and CLTS.
bool is_286_two_byte(uint8_t second) { return second <= 0x03 || second == 0x05 || second == 0x06; }

std::optional<Processor> one_byte_opcode(uint8_t op) {
  switch (op) {
    case 0x60: case 0x61:  // PUSHA, POPA
    case 0x62:             // BOUND
    case 0x68: case 0x6A:  // PUSH imm
    case 0x69: case 0x6B:  // IMUL imm
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // INS, OUTS
    case 0xC0: case 0xC1:  // shifts and rotates by an immediate count
    case 0xC8: case 0xC9:  // ENTER, LEAVE
      return Processor::i80186;
    case 0x63:  // ARPL
      return Processor::i80286;
    case kIcebp:
      return Processor::i80386;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string_view processor_name(Processor p) {
  switch (p) {
    case Processor::i8086: return "8086";
    case Processor::i80186: return "80186";
    case Processor::i80286: return "80286";
    case Processor::i80386: return "80386";
  }
  return "?";
}

std::optional<Processor> required_processor(std::span<const uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && is_8086_prefix(bytes[i])) ++i;
  if (i >= bytes.size()) return std::nullopt;
  const uint8_t op = bytes[i];
  if (op == kFsOverride || op == kGsOverride || op == kOperandSize || op == kAddressSize) return Processor::i80386;
  if (op == kTwoByte) {
    if (i + 1 >= bytes.size()) return Processor::i80286;  // at least a 286, whatever follows
    return is_286_two_byte(bytes[i + 1]) ? Processor::i80286 : Processor::i80386;
  }
  if ((op == kMovFromSegment || op == kMovToSegment) && i + 1 < bytes.size()) {
    const uint8_t sreg = (bytes[i + 1] >> 3) & 7;
    if (sreg == kSegmentFs || sreg == kSegmentGs) return Processor::i80386;
  }
  return one_byte_opcode(op);
}

}  // namespace pcsim
