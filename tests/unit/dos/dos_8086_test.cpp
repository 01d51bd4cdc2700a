// Both DOS programs, the DOSBox test programs and the emulated PC's ROM BIOS, as built, run on an
// 8086 or 8088: no instruction in any executable section of their ELF files is one that the 8086
// lacks. The check itself is tried on instructions that it must flag and on 8086 instructions that
// look like them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/dos/check.h"

namespace {

// OBJDUMP and the macros ending in _OBJECT and _ELF must expand to C strings: the tool to run and
// the binaries it reads.
const std::string kObjdump = OBJDUMP;

// "section:address  bytes  text", for the failure messages.
std::string describe(const dos_8086::Instruction& i) {
  char hex[8];
  // Pads the address to at least four digits, so 1Bh prints as 001B.
  std::snprintf(hex, sizeof hex, "%04X", unsigned(i.address));
  std::string out = i.section + ":" + hex + " ";
  for (uint8_t b : i.bytes) {
    std::snprintf(hex, sizeof hex, " %02x", b);
    out += hex;
  }
  return out + "  " + i.text;
}

// Each instruction in the object must get a reason from non_8086. The emptiness assertion comes
// first because the loop would pass on an object that yielded no instructions.
TEST(Check, FlagsEveryLaterForm) {
  const auto code = dos_8086::disassemble(kObjdump, FORMS_LATER_OBJECT);
  ASSERT_FALSE(code.empty());
  for (const auto& i : code) EXPECT_TRUE(dos_8086::non_8086(i)) << "passed: " << describe(i);
}

// The reverse check: a reason for any instruction here is a false alarm, and the failure message
// shows which rule raised it.
TEST(Check, PassesThe8086FormsThatLookLikeThem) {
  const auto code = dos_8086::disassemble(kObjdump, FORMS_8086_OBJECT);
  ASSERT_FALSE(code.empty());
  for (const auto& i : code) {
    const auto why = dos_8086::non_8086(i);
    EXPECT_FALSE(why) << describe(i) << ": " << why.value_or("");
  }
}

// Feeds the parsers fixed text, so a fault in reading the listings shows up without running
// objdump.
TEST(Check, ReadsObjdumpListings) {
  const auto code = dos_8086::parse_disassembly(
      "x.elf:     file format elf32-i386\n\n\nDisassembly of section .text:\n\n00000000 <_start>:\n"
      "   0:\t8c db                                           \tmov    %ds,%bx\n"
      "  1b:\te8 04 00                                        \tcall   22 <program_main>\n"
      "  2c:\t60                                              \tpusha\n");
  // The file format, section and label lines must not count as instructions, which leaves three.
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[1].section, ".text");
  EXPECT_EQ(code[1].address, 0x1Bu);
  EXPECT_EQ(code[1].bytes, (std::vector<uint8_t>{0xE8, 0x04, 0x00}));
  EXPECT_EQ(code[1].text, "call   22 <program_main>");
  // 8Ch stores a segment register and exists on the 8086; 60h is pusha, which does not.
  EXPECT_FALSE(dos_8086::non_8086(code[0]));
  EXPECT_TRUE(dos_8086::non_8086(code[2]));

  const auto sections = dos_8086::parse_code_sections(
      "Sections:\nIdx Name          Size      VMA       LMA       File off  Algn\n"
      "  0 .text         00000046  00000000  00000000  00001000  2**0\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, CODE\n"
      "  1 .rodata       00000015  00000046  00000046  00001046  2**0\n"
      "                  CONTENTS, ALLOC, LOAD, READONLY, DATA\n");
  // The size column is hexadecimal, and .rodata is left out because its flags line lacks CODE.
  EXPECT_EQ(sections, (std::map<std::string, uint32_t>{{".text", 0x46}}));
}

struct Program {
  const char* name;
  const char* elf;
};

// googletest finds this overload through the argument's namespace and prints the program's name in
// place of the struct's raw contents.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class Programs : public testing::TestWithParam<Program> {};

TEST_P(Programs, HaveOnly8086Instructions) {
  const auto code = dos_8086::disassemble(kObjdump, GetParam().elf);
  ASSERT_FALSE(code.empty()) << "nothing disassembled in " << GetParam().elf;
  // Offenders are gathered before the one expectation, so a single failure lists them all.
  std::vector<std::string> found;
  for (const auto& i : code) {
    if (const auto why = dos_8086::non_8086(i)) found.push_back(describe(i) + ": " + *why);
  }
  std::string list;
  for (const auto& f : found) list += "\n  " + f;
  EXPECT_TRUE(found.empty()) << GetParam().name << " has " << found.size() << " instructions an 8086 lacks:" << list;
}

// Guards the test above against passing on a partial listing. A line the parser skipped would
// leave its section's byte sum below the size in the headers, and a section with no parsed lines
// would be absent from the map.
TEST_P(Programs, DisassemblyCoversEveryCodeSectionWhole) {
  const auto sections = dos_8086::code_sections(kObjdump, GetParam().elf);
  ASSERT_FALSE(sections.empty());
  std::map<std::string, uint32_t> covered;
  // A section's sum starts at zero when operator[] first creates its entry.
  for (const auto& i : dos_8086::disassemble(kObjdump, GetParam().elf)) covered[i.section] += uint32_t(i.bytes.size());
  EXPECT_EQ(covered, sections) << "bytes disassembled per executable section";
}

// The lambda ends each test's name with the program's name, as in HaveOnly8086Instructions/TUNE.
// googletest needs these suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Dos, Programs,
                         testing::Values(Program{"TUNE", TUNE_ELF}, Program{"PLAYER", PLAYER_ELF},
                                         Program{"PITTONE", PITTONE_ELF}, Program{"KEYTONE", KEYTONE_ELF},
                                         Program{"TICKWAIT", TICKWAIT_ELF}, Program{"EXITWITH", EXITWITH_ELF},
                                         Program{"BIOS", BIOS_ELF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
