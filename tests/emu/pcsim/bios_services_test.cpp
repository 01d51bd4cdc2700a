// The BIOS services a DOS program commonly calls, each as a small program makes the call
// (progs/bioscall.S: one INT with the registers and flags of the row), and a program that prompts,
// waits for a key and echoes it (progs/presskey.S).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rig.h"

namespace pcsim_test {
namespace {

// The table checks two answer bits in FLAGS: CF is expected set for a function the BIOS lacks, ZF
// for a key peek that finds the buffer empty.
constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagZero = 0x0040;
// Bit 9 (0x0200) is IF and bit 1 (0x0002) always reads as 1 on x86. With CF and ZF clear on entry,
// a row that expects one of them set can't pass on a bit left over from before the call.
constexpr uint16_t kFlagsIn = 0x0202;  // IF set, CF and ZF clear
constexpr uint8_t kScanA = 0x1E;
constexpr uint16_t kKeyA = 0x1E61;     // scan << 8 | 'a'

// One row of the table: the input registers and flags of a single INT, then what must hold once
// the program has exited. The defaults of the expectations differ in strictness: an unset register
// or flag mask is not checked, but an empty console means that no text may appear.
struct Call {
  const char* name;
  uint8_t vector;
  uint16_t ax, cx = 0, dx = 0;
  uint16_t flags = kFlagsIn;
  uint16_t wait = 0;                   // ticks before the call
  std::vector<pcsim::KeyEvent> keys = {};
  // An empty optional skips the check, which differs from expecting 0: tick_count demands CX = 0,
  // while disk and printer leave the registers open.
  std::optional<uint16_t> ax_out = std::nullopt;
  std::optional<uint16_t> cx_out = std::nullopt, dx_out = std::nullopt;
  uint16_t flags_set = 0, flags_clear = 0;  // in FLAGS after the call
  std::string console = "";
  bool lacking = false;                 // listed as a function this BIOS does not have
  double at_least = 0;                  // emulated seconds the run takes at least
};

std::string name_of(const testing::TestParamInfo<Call>& info) { return info.param.name; }

class BiosService : public testing::TestWithParam<Call> {};

// The row goes into the program's variables by symbol name before the run, and the results are
// read back from its out_ variables afterwards.
TEST_P(BiosService, AnswersAsIbmsBios) {
  const Call& c = GetParam();
  pcsim::Config config;
  config.ips = 1'000'000;
  // Bounds a key wait that never returns: the run then stops for a reason other than Exited and
  // the first assertion fails.
  config.max_seconds = 5;
  config.keys = c.keys;
  Rig rig(PROG(BIOSCALL), config);
  rig.write8("call_vector", c.vector);
  rig.write16("wait", c.wait);
  rig.write16("in_ax", c.ax);
  rig.write16("in_cx", c.cx);
  rig.write16("in_dx", c.dx);
  rig.write16("in_flags", c.flags);
  const pcsim::RunResult r = rig.run();
  // Must stop the test here, since the out_ variables mean nothing unless the program ran to its
  // end.
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  if (c.ax_out) {
    EXPECT_EQ(rig.read16("out_ax"), *c.ax_out);
  }
  if (c.cx_out) {
    EXPECT_EQ(rig.read16("out_cx"), *c.cx_out);
  }
  if (c.dx_out) {
    EXPECT_EQ(rig.read16("out_dx"), *c.dx_out);
  }
  const uint16_t flags = rig.read16("out_flags");
  // A mask of 0 passes trivially. With flags_set 0x0040, FLAGS of 0x0246 gives 0x0040 and passes;
  // 0x0206 gives 0 and fails.
  EXPECT_EQ(flags & c.flags_set, c.flags_set) << std::hex << flags;
  EXPECT_EQ(flags & c.flags_clear, 0) << std::hex << flags;
  EXPECT_EQ(m.console(), c.console);
  if (c.lacking) {
    // An assertion rather than an expectation, because the lines below index element 0.
    ASSERT_EQ(m.lacking_calls().size(), 1u);
    EXPECT_EQ(m.lacking_calls()[0].vector, c.vector);
    // The function number is AH, the high byte of AX: 0x4F00 >> 8 = 0x4F.
    EXPECT_EQ(m.lacking_calls()[0].function, c.ax >> 8);
    EXPECT_EQ(m.lacking_calls()[0].calls, 1u);
  } else {
    // A row not marked as lacking also fails if the BIOS lists its call, even when the registers
    // come back right.
    EXPECT_TRUE(m.lacking_calls().empty());
  }
  EXPECT_GE(m.seconds(), c.at_least);
}

// Rows with wait = 3 make their call after three ticks of about 54.9 ms, some 0.165 s, so this key
// is already in the buffer.
const pcsim::KeyEvent kAAtTenth{0.1, kScanA, false};

// Some rows start from a state that the call must change: key_peek_with_a_key enters with ZF set,
// and shift_flags with AL = FFh. In write_string_with_attributes, AL = 2 makes the string pairs of
// character and attribute, so the bytes of "hi there" print every second one, "h hr", for CX = 4.
// The video mode 0x5003 is 80 columns (50h) in AH and mode 3 in AL.
INSTANTIATE_TEST_SUITE_P(
    Calls, BiosService,
    testing::Values(
        Call{.name = "equipment", .vector = 0x11, .ax = 0, .ax_out = 0x0021},
        Call{.name = "memory_size", .vector = 0x12, .ax = 0, .ax_out = 640},
        Call{.name = "key_wait_takes_the_key_when_it_comes", .vector = 0x16, .ax = 0x0000, .keys = {kAAtTenth},
             .ax_out = kKeyA, .at_least = 0.1},
        Call{.name = "key_wait_enhanced", .vector = 0x16, .ax = 0x1000, .keys = {kAAtTenth}, .ax_out = kKeyA,
             .at_least = 0.1},
        Call{.name = "key_peek_without_a_key", .vector = 0x16, .ax = 0x0100, .ax_out = 0x0100, .flags_set = kFlagZero},
        Call{.name = "key_peek_with_a_key", .vector = 0x16, .ax = 0x0100, .flags = kFlagsIn | kFlagZero, .wait = 3,
             .keys = {kAAtTenth}, .ax_out = kKeyA, .flags_clear = kFlagZero},
        Call{.name = "shift_flags", .vector = 0x16, .ax = 0x02FF, .ax_out = 0x0200},
        Call{.name = "tick_count", .vector = 0x1A, .ax = 0x0000, .wait = 3, .cx_out = 0, .dx_out = 3},
        Call{.name = "tick_count_set", .vector = 0x1A, .ax = 0x0100, .cx = 0x0012, .dx = 0x3456, .cx_out = 0x0012,
             .dx_out = 0x3456},
        Call{.name = "teletype", .vector = 0x10, .ax = 0x0E41, .console = "A"},
        Call{.name = "teletype_bell_is_no_text", .vector = 0x10, .ax = 0x0E07},
        Call{.name = "write_char_repeated", .vector = 0x10, .ax = 0x092A, .cx = 3, .console = "***"},
        Call{.name = "write_string", .vector = 0x10, .ax = 0x1300, .cx = 8, .console = "hi there"},
        Call{.name = "write_string_with_attributes", .vector = 0x10, .ax = 0x1302, .cx = 4, .console = "h hr"},
        Call{.name = "video_mode", .vector = 0x10, .ax = 0x0F00, .ax_out = 0x5003},
        Call{.name = "video_lacking", .vector = 0x10, .ax = 0x4F00, .ax_out = 0x4F00, .flags_set = kFlagCarry,
             .lacking = true},
        Call{.name = "keyboard_lacking", .vector = 0x16, .ax = 0x0500, .ax_out = 0x0500, .flags_set = kFlagCarry,
             .lacking = true},
        Call{.name = "clock_lacking", .vector = 0x1A, .ax = 0x0200, .flags_set = kFlagCarry, .lacking = true},
        Call{.name = "disk", .vector = 0x13, .ax = 0x0000, .flags_set = kFlagCarry, .lacking = true},
        Call{.name = "printer", .vector = 0x17, .ax = 0x0100, .flags_set = kFlagCarry, .lacking = true},
        // INT 1Ch is the hook INT 08h calls every tick: a plain return, not a lacking function.
        Call{.name = "user_tick_is_a_plain_return", .vector = 0x1C, .ax = 0x1234, .ax_out = 0x1234,
             .flags_clear = kFlagCarry}),
    name_of);

TEST(BiosKeyWait, EchoesTheKeyThatCameAndExitsWithItsScanCode) {
  pcsim::Config config;
  config.ips = 1'000'000;
  // The key goes down at 0.5 s and up at 0.6 s; the wait must end on the press, so the run can't
  // finish before 0.5 s.
  config.keys = {{0.5, kScanA, false}, {0.6, kScanA, true}};
  Rig rig(PROG(PRESSKEY), config);
  const pcsim::RunResult r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(rig.machine().exit_code(), kScanA);
  EXPECT_EQ(rig.machine().console(), "Press a key: a\r\n");
  EXPECT_GE(rig.machine().seconds(), 0.5);
  EXPECT_FALSE(rig.machine().waiting_for_key());
}

// With no key scheduled, the run can end only at the 3 s limit, which is reported as Error;
// waiting_for_key() tells this stop from other errors, and the console holds the prompt without an
// echo.
TEST(BiosKeyWait, WaitsToTheLimitForAKeyThatNeverComes) {
  pcsim::Config config;
  config.ips = 1'000'000;
  config.max_seconds = 3;
  Rig rig(PROG(PRESSKEY), config);
  const pcsim::RunResult r = rig.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Error);
  EXPECT_TRUE(rig.machine().waiting_for_key());
  EXPECT_EQ(rig.machine().console(), "Press a key: ");
  EXPECT_GE(rig.machine().seconds(), 3.0);
  // Time went on while it waited: the timer kept ticking into the BIOS's count.
  EXPECT_EQ(rig.machine().bios_ticks(), rig.machine().timer_ticks());
}

}  // namespace
}  // namespace pcsim_test
