// The DOS services: version, text output, resizing the memory block, vectors; and a program's own
// INT 21h handler in front of them.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kCarry = 0x0001;
constexpr uint16_t kNoMemory = 0x0008;

TEST(DosServices, DoWhatDosDoes) {
  Rig rig(PROG(SERVICES));
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  EXPECT_EQ(m.exit_code(), 3);
  EXPECT_EQ(rig.read16("version"), 0x0005) << "DOS 5.0";
  EXPECT_EQ(m.console(), "hello!");
  EXPECT_FALSE(rig.read16("shrink_flags") & kCarry);
  EXPECT_EQ(m.block_end(), m.psp_segment() + rig.read16("shrink_to"));
  EXPECT_TRUE(rig.read16("grow_flags") & kCarry);
  EXPECT_EQ(rig.read16("grow_ax"), kNoMemory);
  EXPECT_EQ(rig.read16("grow_bx"), m.config().memory_top - m.psp_segment()) << "the most there is";
  EXPECT_EQ(m.vector(0x60), (pcsim::FarAddress{0x5678, 0x1234}));
  EXPECT_EQ(rig.read16("got_vector"), 0x5678);
  EXPECT_EQ(m.read16(rig.address("got_vector") + 2), 0x1234);
}

TEST(DosServices, AReplacedVectorIsHonoured) {
  Rig rig(PROG(CHAIN21));
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(rig.read16("version"), 0x0C0B) << "answered by the program's own handler";
  EXPECT_EQ(rig.machine().console(), "chained") << "passed on to DOS";
  EXPECT_EQ(rig.machine().exit_code(), 3) << "the exit too went through the program's handler";
  EXPECT_EQ(rig.read16("count"), 3);
}

// Every divide error reaches the program's own handler as INT 0, the second and later ones too.
TEST(DivideError, GoesToTheProgramsHandlerEachTime) {
  Rig rig(PROG(DIVIDE));
  rig.write16("times", 5);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(rig.machine().exit_code(), 5);
  for (const auto& e : rig.machine().interrupts()) EXPECT_NE(e.vector, 0x08) << "not a timer interrupt";
}

struct Ending {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t exit_code;
};

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, EndTheRunWithTheirCode) {
  pcsim::Machine m;
  m.load(program_of(GetParam().code).build());
  const auto r = m.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(m.exit_code(), GetParam().exit_code);
}

INSTANTIATE_TEST_SUITE_P(Programs, Endings,
                         testing::Values(Ending{"function_4Ch", {0xB8, 0x2A, 0x4C, 0xCD, 0x21}, 42},
                                         Ending{"function_00h", {0xB4, 0x00, 0xCD, 0x21}, 0},
                                         Ending{"int_20h", {0xCD, 0x20}, 0},
                                         // push ds; xor ax, ax; push ax; retf: to PSP:0, its INT 20h
                                         Ending{"far_return_to_psp", {0x1E, 0x31, 0xC0, 0x50, 0xCB}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim_test
