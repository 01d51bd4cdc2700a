// Which processor an instruction needs. The emulated processor is a 386 (Unicorn's x86 in real
// mode); set to an 8086 or a 286, the machine refuses, before it runs, the first instruction such a
// processor lacks, instead of executing what the older processor would have done with the bytes
// (garbage, or an invalid-opcode fault on a 286).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pcsim {

// In order: each has every instruction of the ones before.
enum class Processor : uint8_t { i8086, i80186, i80286, i80386 };

std::string_view processor_name(Processor p);  // "8086", "80186", ...

// The processor the instruction at the start of `bytes` needs when it needs more than an 8086
// (nullopt for an 8086 instruction, and for bytes too short to tell). The real-mode instruction
// set only: 186 forms (PUSHA, POPA, BOUND, PUSH imm, IMUL imm, INS, OUTS, shifts by an immediate,
// ENTER, LEAVE), the 286's 0F system group, and the 386's FS and GS, operand- and address-size
// prefixes and every other 0F opcode.
std::optional<Processor> required_processor(std::span<const uint8_t> bytes);

}  // namespace pcsim
