// Which instructions of a DOS program an 8086 (or 8088) lacks, read from the program's disassembly
// (`objdump -d -m i8086`) of every executable section.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos_8086 {

struct Instruction {
  std::string section;
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
  std::string text;  // objdump's mnemonic and operands
};

// The instructions of an objdump disassembly listing (`--insn-width=16`, so that each instruction's
// bytes are on one line).
std::vector<Instruction> parse_disassembly(std::string_view listing);
// The executable sections of an `objdump -h` listing and their sizes.
std::map<std::string, uint32_t> parse_code_sections(std::string_view headers);

// Why an 8086 cannot run the instruction as intended; none for an 8086 instruction.
std::optional<std::string> non_8086(const Instruction& instruction);

// Runs objdump on an object or executable: the disassembly of its executable sections, and their
// sizes. Throws std::runtime_error when objdump cannot be run or fails.
std::vector<Instruction> disassemble(const std::string& objdump, const std::string& file);
std::map<std::string, uint32_t> code_sections(const std::string& objdump, const std::string& file);

}  // namespace dos_8086
