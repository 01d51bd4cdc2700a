// Far CALL and JMP through a register (FF /3, FF /5 with a register operand): the processor
// rejects them as invalid opcodes, and Unicorn would abort the whole host process on translating
// one. The machine stops such a program with an error instead, and leaves the same bytes alone
// where they are no instruction or change before they run.
#include <gtest/gtest.h>

#include "pcsim/translation_guard.h"
#include "rig.h"

namespace pcsim_test {
namespace {

const std::vector<uint8_t> kExit = {0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax, 4C00h; int 21h

std::vector<uint8_t> then_exit(std::vector<uint8_t> code) {
  code.insert(code.end(), kExit.begin(), kExit.end());
  return code;
}

pcsim::RunResult run(const std::vector<uint8_t>& code, pcsim::Machine& m) {
  m.load(program_of(code).build());
  return m.run();
}

struct Rejected {
  const char* name;
  std::vector<uint8_t> code;
  const char* says;
};

class FarBranchThroughRegister : public testing::TestWithParam<Rejected> {};

TEST_P(FarBranchThroughRegister, StopsAsAnInvalidOpcode) {
  pcsim::Config config;
  config.max_seconds = 1;
  pcsim::Machine m(config);
  const pcsim::RunResult r = run(GetParam().code, m);
  EXPECT_EQ(r.reason, pcsim::StopReason::Error);
  EXPECT_NE(r.message.find(GetParam().says), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FarBranchThroughRegister,
    testing::Values(Rejected{"call_far_ax", {0xFF, 0xD8}, "invalid opcode FF D8 00 at 0810:0000"},
                    Rejected{"jmp_far_di", {0x90, 0xFF, 0xEF}, "invalid opcode FF EF 00 at 0810:0001"},
                    Rejected{"with_prefixes", {0x90, 0x26, 0x66, 0xFF, 0xDB}, "invalid opcode 26 66 FF at 0810:0001"},
                    Rejected{"after_a_jump", {0xEB, 0x00, 0xFF, 0xE8}, "invalid opcode FF E8 00 at 0810:0002"},
                    // mov byte cs:[1EFFh], FFh; mov byte cs:[1F00h], D8h; jmp 1EFFh: written and
                    // jumped to in the same run of the engine.
                    Rejected{"written_then_run",
                             {0x2E, 0xC6, 0x06, 0xFF, 0x1E, 0xFF, 0x2E, 0xC6, 0x06, 0x00, 0x1F, 0xD8, 0xE9, 0xF0, 0x1E},
                             "invalid opcode FF D8 00 at 0810:1EFF"},
                    // The same, the ModRM byte first, then the opcode before it.
                    Rejected{"written_backwards",
                             {0x2E, 0xC6, 0x06, 0x00, 0x1F, 0xD8, 0x2E, 0xC6, 0x06, 0xFF, 0x1E, 0xFF, 0xE9, 0xF0, 0x1E},
                             "invalid opcode FF D8 00 at 0810:1EFF"},
                    // A word write of both: mov word cs:[1EFFh], D8FFh; jmp 1EFFh.
                    Rejected{"written_as_a_word",
                             {0x2E, 0xC7, 0x06, 0xFF, 0x1E, 0xFF, 0xD8, 0xE9, 0xF5, 0x1E},
                             "invalid opcode FF D8 00 at 0810:1EFF"},
                    // A prefix written before one there from the start: mov byte cs:[000Dh], 26h;
                    // jmp 000Dh; nops; then 90 (26 once written), FF D8.
                    Rejected{"prefix_written_before",
                             {0x2E, 0xC6, 0x06, 0x0D, 0x00, 0x26, 0xEB, 0x05, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xFF, 0xD8},
                             "invalid opcode 26 FF D8 at 0810:000D"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Harmless {
  const char* name;
  std::vector<uint8_t> code;
};

class SameBytesElsewhere : public testing::TestWithParam<Harmless> {};

TEST_P(SameBytesElsewhere, RunToTheExit) {
  pcsim::Config config;
  config.max_seconds = 1;
  pcsim::Machine m(config);
  const pcsim::RunResult r = run(GetParam().code, m);
  EXPECT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(m.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SameBytesElsewhere,
    testing::Values(
        Harmless{"in_an_immediate", then_exit({0xB8, 0xFF, 0xD8})},    // mov ax, D8FFh
        Harmless{"jumped_over", then_exit({0xEB, 0x02, 0xFF, 0xD8})},  // jmp +2
        Harmless{"a_near_call_through_ax", then_exit({0xB8, 0x06, 0x00, 0xFF, 0xD0, 0xF4, 0x58})},
        // mov byte cs:[000Ch], 90h; mov byte cs:[000Dh], 90h; then the two bytes at 000Ch run as NOPs.
        Harmless{"rewritten_before_it_runs",
                 then_exit({0x2E, 0xC6, 0x06, 0x0C, 0x00, 0x90, 0x2E, 0xC6, 0x06, 0x0D, 0x00, 0x90, 0xFF, 0xD8})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UntranslatableStarts, TheOpcodeAndEveryPrefixBeforeIt) {
  const std::vector<uint8_t> memory = {0x90, 0x2E, 0xF3, 0xFF, 0xD8, 0xFF, 0xC0, 0xFF, 0x28, 0xFF};
  EXPECT_EQ(pcsim::untranslatable_starts(memory), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_TRUE(pcsim::untranslatable_at(memory, 1));
  EXPECT_FALSE(pcsim::untranslatable_at(memory, 0));
  EXPECT_FALSE(pcsim::untranslatable_at(memory, 5));  // inc ax
  EXPECT_FALSE(pcsim::untranslatable_at(memory, 7));  // jmp far [bx+si]: a memory operand
  EXPECT_FALSE(pcsim::untranslatable_at(memory, 9));  // the last byte: no ModRM
}

}  // namespace
}  // namespace pcsim_test
