// The small-program entry (dos/crt0.S) that TUNE.EXE and the test programs start from: one segment
// for code, data and stack, the PSP kept, and the exit code that program_main returns.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint32_t kDirectionFlag = 0x0400;
constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint16_t kReturnAddressSize = 2;

TEST(ProgramEntry, GivesProgramMainOneSegmentAndKeepsThePsp) {
  Rig rig(PROG(EXIT42));
  pcsim::Machine& m = rig.machine();
  const uint16_t load = m.load_segment();
  ASSERT_EQ(m.run_until(rig.address("program_main")).reason, pcsim::StopReason::Breakpoint);
  const pcsim::Registers r = m.registers();
  EXPECT_EQ(r.cs, load);
  EXPECT_EQ(r.ds, load);
  EXPECT_EQ(r.es, load);
  EXPECT_EQ(r.ss, load) << "the stack is on the program's segment";
  // The same stack bytes as DOS set up, addressed from the program's segment: only the call's
  // return address is on it.
  EXPECT_EQ(r.esp & 0xFFFF, rig.symbols().at("__stack_top") - kReturnAddressSize);
  EXPECT_EQ(r.eflags & kDirectionFlag, 0u);
  EXPECT_NE(r.eflags & kInterruptFlag, 0u) << "interrupts are on again once the stack has moved";
  EXPECT_EQ(rig.read16("dos_psp"), m.psp_segment());
}

TEST(ProgramEntry, EndsWithTheExitCodeOfProgramMain) {
  pcsim::Config config;
  config.port61 = 0x33;
  Rig rig(PROG(EXIT42), config);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(rig.machine().exit_code(), 42);
  EXPECT_EQ(rig.machine().port61(), 0) << "program_main ran before the exit";
}

}  // namespace
}  // namespace pcsim_test
