/*
 * Runs objdump on a binary, turns its text output into instructions or section sizes, and judges
 * from an instruction's bytes and text whether an 8086 can run it. disassemble and code_sections
 * quote their arguments, pass a shell command to run and hand the output to the matching parser.
 * The parsers go line by line and pass over lines they do not recognise, so a change in objdump's
 * layout shows as lost entries and not as an exception. non_8086 judges one instruction at a time
 * and keeps nothing between calls.
 */
#include "tests/unit/dos_8086/check.h"

#include <cstdio>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace dos_8086 {
namespace {

// Prefixes an 8086 has: segment overrides ES CS SS DS, LOCK, REPNE, REP.
bool is_8086_prefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

constexpr uint8_t kTwoByteEscape = 0x0F;
constexpr uint8_t kSegmentFs = 0x64, kSegmentGs = 0x65, kOperandSize = 0x66, kAddressSize = 0x67;
constexpr uint8_t kPushSp = 0x54;
constexpr uint8_t kMovToSegment = 0x8E;
// Bits 5 to 3 of the ModRM byte name the segment register, and CS is number 1, hence 08h. In 8E
// C8, C8h & 38h = 08h: a move into CS.
constexpr uint8_t kModRegMask = 0x38, kRegCs = 0x08;
constexpr uint8_t kEscFirst = 0xD8, kEscLast = 0xDF;

// One-byte opcodes that the 80186 and later added (on an 8086, 60h-6Fh decode as the jumps of
// 70h-7Fh and C0h, C1h, C8h, C9h as returns).
std::optional<std::string> later_opcode(uint8_t op) {
  // 64h to 67h have no case here because non_8086 tests for them first.
  switch (op) {
    case 0x60: return "pusha (80186)";
    case 0x61: return "popa (80186)";
    case 0x62: return "bound (80186)";
    case 0x63: return "arpl (80286)";
    case 0x68:
    case 0x6A: return "push of an immediate (80186)";
    case 0x69:
    case 0x6B: return "imul by an immediate (80186)";
    case 0x6C:
    case 0x6D: return "ins (80186)";
    case 0x6E:
    case 0x6F: return "outs (80186)";
    case 0xC0:
    case 0xC1: return "shift or rotate by an immediate count (80186); an 8086 shifts by 1 or by CL";
    case 0xC8: return "enter (80186)";
    case 0xC9: return "leave (80186)";
    case 0xD6: return "salc (undocumented)";
    case 0xF1: return "int1 (80386)";
    default: return std::nullopt;
  }
}

std::string run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  // Output is read to the end before pclose, since closing the pipe on a child that is still
  // writing would make it fail.
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // This is a wait status and not the plain exit code: on Linux, exit code 1 appears as 256.
  const int status = pclose(pipe);
  if (status != 0) throw std::runtime_error("failed (status " + std::to_string(status) + "): " + command + "\n" + out);
  return out;
}

// Makes one shell word of the string. A single quote inside closes the quoting, is added escaped,
// and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::vector<Instruction> parse_disassembly(std::string_view listing) {
  static const std::regex section_line(R"(^Disassembly of section (\S+):$)");
  // Captures the address, the hex pairs and the text. A label such as "00000000 <_start>:" fails
  // to match because no colon follows its digits directly.
  static const std::regex instruction_line(R"(^ *([0-9a-f]+):\t((?:[0-9a-f]{2} )+) *\t?(.*)$)");
  std::vector<Instruction> out;
  std::string section;
  std::istringstream in{std::string(listing)};
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, section_line)) {
      // Kept until the next section heading, as instruction lines do not name their section.
      section = m[1];
    } else if (std::regex_match(line, m, instruction_line)) {
      Instruction i;
      i.section = section;
      i.address = uint32_t(std::stoul(m[1], nullptr, 16));
      std::istringstream bytes(m[2]);
      std::string b;
      while (bytes >> b) i.bytes.push_back(uint8_t(std::stoul(b, nullptr, 16)));
      i.text = m[3];
      out.push_back(std::move(i));
    }
  }
  return out;
}

std::map<std::string, uint32_t> parse_code_sections(std::string_view headers) {
  // "  0 .text         00000046  00000000  ..." then a line of flags.
  static const std::regex header_line(R"(^ *\d+ (\S+) +([0-9a-f]+) .*$)");
  std::map<std::string, uint32_t> out;
  std::istringstream in{std::string(headers)};
  std::string line, name;
  uint32_t size = 0;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, header_line)) {
      // A non-empty name means that the next line holds this section's flags. It is cleared after
      // that line whether or not CODE was found, so later lines cannot be credited to it.
      name = m[1];
      size = uint32_t(std::stoul(m[2], nullptr, 16));
    } else if (!name.empty()) {
      if (line.find("CODE") != std::string::npos) out[name] = size;
      name.clear();
    }
  }
  return out;
}

std::optional<std::string> non_8086(const Instruction& instruction) {
  const auto& b = instruction.bytes;
  const std::string& text = instruction.text;
  if (text.find("(bad)") != std::string::npos) return "not an instruction objdump knows";
  size_t i = 0;
  while (i < b.size() && is_8086_prefix(b[i])) ++i;
  if (i == b.size()) return std::nullopt;  // a prefix on a line of its own; what it prefixes follows
  if (b[i] == kSegmentFs || b[i] == kSegmentGs) return "FS or GS segment override (80386)";
  if (b[i] == kOperandSize) return "operand-size prefix 66h (80386)";
  if (b[i] == kAddressSize) return "address-size prefix 67h (80386)";
  if (b[i] == kTwoByteEscape) return "0Fh opcode (80286 and later; pop %cs on an 8086)";
  if (auto later = later_opcode(b[i])) return later;
  if (b[i] >= kEscFirst && b[i] <= kEscLast) return "coprocessor instruction (a PC need not have an 8087)";
  if (b[i] == kPushSp) return "push %sp (the 8086 pushes SP after decrementing it, later processors before)";
  // The bounds test comes before the ModRM byte is read, as the opcode may be the last byte on the
  // line.
  if (b[i] == kMovToSegment && i + 1 < b.size() && (b[i + 1] & kModRegMask) == kRegCs) return "mov into CS (8086 only)";
  // From here the operands decide, which the opcode tests do not see: 8E E0 moves AX into FS, yet
  // its first byte is a valid 8086 opcode.
  if (text.find("%fs") != std::string::npos || text.find("%gs") != std::string::npos) return "FS or GS (80386)";
  if (std::regex_search(text, std::regex(R"(%e(ax|bx|cx|dx|si|di|bp|sp|ip)\b|%[cdt]r\d)"))) return "32-bit register (80386)";
  // Catches the two-byte encoding FF F4, which the test for 54h misses.
  if (std::regex_search(text, std::regex(R"(^push +%sp\b)"))) return "push %sp (the 8086 pushes SP after decrementing it)";
  return std::nullopt;
}

std::vector<Instruction> disassemble(const std::string& objdump, const std::string& file) {
  // -z keeps runs of zero bytes in the listing; objdump would otherwise shorten them to "..." and
  // the byte sums would fall short. 2>&1 puts objdump's own messages into the text that run throws
  // on failure.
  return parse_disassembly(run(quoted(objdump) + " -d -z -m i8086 --insn-width=16 " + quoted(file) + " 2>&1"));
}

std::map<std::string, uint32_t> code_sections(const std::string& objdump, const std::string& file) {
  return parse_code_sections(run(quoted(objdump) + " -h " + quoted(file) + " 2>&1"));
}

}  // namespace dos_8086
