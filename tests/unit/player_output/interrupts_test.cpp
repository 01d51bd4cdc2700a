// Vector hooks through DOS, the handler bodies and the stop protocol, against the stand-in
// platform (vector table in its memory, port log, scripted drift arithmetic).
#include <cstdint>

#include "player/interrupts.h"
#include "tests/unit/player_output/interrupts_fixture.h"

namespace {

using player_test::drift_script;
using player_test::PlayerStateTest;

// On the PC, 0x1C is the user tick interrupt that the BIOS timer routine calls, and 0x09 is the
// keyboard's hardware interrupt.
constexpr uint8_t kTick = 0x1C;
constexpr uint8_t kKeyboard = 0x09;
constexpr uint16_t kPatchSeg = 0x1000;
constexpr uint16_t kPatchOff = 0x0234;

class InterruptsTest : public PlayerStateTest {
 protected:
  void SetUp() override {
    PlayerStateTest::SetUp();
    // FarPtr takes the offset first, so this is F000:FF53. Both vectors have to be in place before
    // a test hooks anything, because hooking keeps what it finds for the later unhook.
    dos::set_vector(kTick, {0xFF53, 0xF000});
    dos::set_vector(kKeyboard, {0xE987, 0xF000});
    // A byte-count loop's closing bytes: jnz -34, nop, nop.
    for (uint16_t i = 0; i < 4; ++i) platform().at(kPatchSeg, kPatchOff + i) = kClose[i];
  }
  dos::FarPtr vector(uint8_t n) { return dos::get_vector(n); }
  uint8_t close_byte(int i) { return platform().at(kPatchSeg, uint16_t(kPatchOff + i)); }
  // The displacement 0xDE is 222 - 256 = -34. Once all four bytes are 0x90 (nop), execution falls
  // through instead of jumping back, which ends the loop.
  static constexpr uint8_t kClose[4] = {0x75, 0xDE, 0x90, 0x90};
};

// Segment comes before offset here, the reverse of FarPtr's initialiser. Both are uint16_t, so
// swapped arguments would still compile.
void expect_vector(dos::FarPtr v, uint16_t seg, uint16_t off) {
  EXPECT_EQ(v.seg, seg);
  EXPECT_EQ(v.off, off);
}

// The second hook must not save the vector again: it would find cs:0100, and the unhook would then
// put that back instead of F000:FF53.
TEST_F(InterruptsTest, HookTickTwiceThenUnhookRestoresTheOriginal) {
  hook_tick(0x0100);
  expect_vector(vector(kTick), platform().cs, 0x0100);
  hook_tick(0x0200);  // a handler of ours is in place: nothing changes
  expect_vector(vector(kTick), platform().cs, 0x0100);
  unhook_tick();
  expect_vector(vector(kTick), 0xF000, 0xFF53);
  EXPECT_EQ(player_state.tick_handler_installed, 0);
  unhook_tick();  // removing twice puts back the same vector
  expect_vector(vector(kTick), 0xF000, 0xFF53);
  hook_tick(0x0200);  // installable again after removal
  expect_vector(vector(kTick), platform().cs, 0x0200);
}

// Unlike hook_tick, which takes an offset and pairs it with cs, this hook takes a whole far
// pointer, and its segment must reach the vector table unchanged.
TEST_F(InterruptsTest, KeyboardHookKeepsAFarCallTarget) {
  hook_keyboard({0x0300, 0x1234});
  expect_vector(vector(kKeyboard), 0x1234, 0x0300);
  EXPECT_EQ(player_state.saved_keyboard_vector.off, 0xE987);
  EXPECT_EQ(player_state.saved_keyboard_vector.seg, 0xF000);
  unhook_keyboard();
  expect_vector(vector(kKeyboard), 0xF000, 0xE987);
}

// One key press has to set the stop flag, cut the remaining count from 5000 to 1 and overwrite the
// loop's closing jump. The byte after those four must stay as it was.
TEST_F(InterruptsTest, KeyPullsAllThreeLevers) {
  player_state.loop_patch = {kPatchOff, kPatchSeg};
  player_state.remaining_count = 5000;
  stop_on_key();
  EXPECT_EQ(player_state.stop_request, 1);
  EXPECT_EQ(player_state.remaining_count, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(close_byte(i), 0x90) << i;
  EXPECT_EQ(platform().at(kPatchSeg, kPatchOff + 4), 0) << "wrote past the closing bytes";
}

// A loop_patch of 0:0 means that no loop is open to patching. The other two levers still work, and
// comparing the whole memory catches a stray write at any address.
TEST_F(InterruptsTest, WithoutPatchNoCodeChanges) {
  const auto before = platform().memory;
  player_state.loop_patch = {0, 0};
  stop_on_key();
  EXPECT_EQ(player_state.stop_request, 1);
  EXPECT_EQ(player_state.remaining_count, 1);
  auto after = platform().memory;
  EXPECT_TRUE(before == after);
}

// Offset 0 is a valid patch position, so the patch counts as absent only when both words are zero.
TEST_F(InterruptsTest, PatchWithOnlyTheSegmentSetCountsAsSet) {
  player_state.loop_patch = {0, 0x2000};
  stop_on_key();
  EXPECT_EQ(platform().at(0x2000, 0), 0x90);
  EXPECT_EQ(platform().at(0x2000, 3), 0x90);
}

// The count goes 2, 1, 0: the first call only counts, and the second reaches zero and pulls the
// levers. A third call at zero must neither wrap to 65535 nor skip the pull.
TEST_F(InterruptsTest, CountdownStopsAtZeroAndKeepsPullingThere) {
  player_state.tick_countdown = 2;
  player_state.loop_patch = {kPatchOff, kPatchSeg};
  count_down_tick();
  EXPECT_EQ(player_state.tick_countdown, 1);
  EXPECT_EQ(player_state.stop_request, 0);
  EXPECT_EQ(close_byte(0), 0x75);
  count_down_tick();
  EXPECT_EQ(player_state.tick_countdown, 0);
  EXPECT_EQ(player_state.stop_request, 1);
  EXPECT_EQ(player_state.remaining_count, 1);
  EXPECT_EQ(close_byte(0), 0x90);
  // Between probes: the stop request was cleared and the loop patch withdrawn.
  player_state.stop_request = 0;
  // A value other than 1 shows that the next call really sets the count again.
  player_state.remaining_count = 700;
  player_state.loop_patch = {0, 0};
  count_down_tick();
  EXPECT_EQ(player_state.tick_countdown, 0);  // saturates
  EXPECT_EQ(player_state.stop_request, 1);
  EXPECT_EQ(player_state.remaining_count, 1);
}

// The drift handler's life, tick by tick, as the countdown goes from 4.
class DriftTest : public InterruptsTest {
 protected:
  // Hooking comes last, so that the vector kept is the base fixture's F000:FF53. With levels of
  // 128, the low byte of each pulse entry is 128 * P / 256 + 1, or P / 2 + 1 for an even period.
  void SetUp() override {
    InterruptsTest::SetUp();
    platform().port_values[0x21] = 0xB8;
    for (auto& l : player_state.level_table) l = 128;
    player_state.tick_countdown = 4;
    hook_tick(0x0400);
  }
  // Finishing means the handler is unhooked, the old interrupt mask is kept and bit 0 of port
  // 0x21, the timer's IRQ 0, is set: 0xB8 becomes 0xB9.
  bool finished() {
    return player_state.tick_handler_installed == 0 && vector(kTick).off == 0xFF53 &&
           player_state.saved_pic_mask_stored == 1 && player_state.saved_pic_mask == 0xB8 &&
           platform().port_values[0x21] == 0xB9;
  }
  bool untouched_mask() { return player_state.saved_pic_mask_stored == 0 && platform().writes.empty(); }
};

TEST_F(DriftTest, SynchronisingTickOnlyCounts) {
  correct_drift(1234);
  EXPECT_EQ(player_state.tick_countdown, 3);
  EXPECT_TRUE(drift_script().offsets_seen.empty());
  EXPECT_EQ(player_state.tick_handler_installed, 1);
  EXPECT_TRUE(untouched_mask());
}

// The offset 0 of the first call is missing from offsets_seen because that tick, 4 to 3, does not
// measure. The single port write is the new interrupt mask.
TEST_F(DriftTest, CloseAtTheSecondTickFinishesWithThePeriodUnchanged) {
  drift_script().close_enough = true;
  correct_drift(0);
  correct_drift(605);
  EXPECT_EQ(drift_script().offsets_seen, std::vector<uint16_t>{605});
  EXPECT_EQ(drift_script().corrections, 0);
  EXPECT_EQ(player_state.pulse_period, 16);
  EXPECT_TRUE(finished());
  ASSERT_EQ(platform().writes.size(), 1u);
  EXPECT_EQ(platform().writes[0].port, 0x21);
}

// The script, not the offsets, decides the outcome: close_enough stays false, so each tick that
// may correct does so. Period 20 gives 9 << 8 | 11, and period 30 gives 14 << 8 | 16.
TEST_F(DriftTest, TwoCorrectionsThenFinishAtZero) {
  drift_script().corrected_period = 20;
  correct_drift(0);
  correct_drift(500);  // 2: corrects, goes on
  EXPECT_EQ(drift_script().corrections, 1);
  EXPECT_EQ(player_state.pulse_period, 20);
  EXPECT_EQ(player_state.pulse_table[0], (20 - 11) << 8 | 11);  // rebuilt for the new period
  EXPECT_EQ(player_state.tick_handler_installed, 1);
  EXPECT_TRUE(untouched_mask());
  drift_script().corrected_period = 30;
  correct_drift(1000);  // 1: measures only
  EXPECT_EQ(drift_script().corrections, 1);
  EXPECT_EQ(player_state.pulse_period, 20);
  correct_drift(1500);  // 0: corrects and finishes
  EXPECT_EQ(drift_script().corrections, 2);
  EXPECT_EQ(player_state.pulse_period, 30);
  EXPECT_EQ(player_state.pulse_table[0], (30 - 16) << 8 | 16);
  EXPECT_EQ(drift_script().offsets_seen, (std::vector<uint16_t>{500, 1000, 1500}));
  EXPECT_TRUE(finished());
}

// The one correction comes from the second call, before close_enough turns true. The end state is
// checked only after the fourth call.
TEST_F(DriftTest, CloseAtTheLastTickFinishesWithoutCorrection) {
  drift_script().corrected_period = 20;
  correct_drift(0);
  correct_drift(500);
  drift_script().close_enough = true;
  correct_drift(1000);
  correct_drift(1500);
  EXPECT_EQ(drift_script().corrections, 1);
  EXPECT_TRUE(finished());
}

// A tick can still arrive while the handler is being removed. With the countdown back at 4 it
// counts to 3 and leaves the period and the interrupt mask alone.
TEST_F(DriftTest, TickDuringTheRemovalAtTheEndOfPlayReturnsAtOnce) {
  correct_drift(0);
  player_state.tick_countdown = 4;  // the play routine, before it removes the handler
  correct_drift(777);
  EXPECT_EQ(player_state.tick_countdown, 3);
  EXPECT_TRUE(drift_script().offsets_seen.empty());
  EXPECT_TRUE(untouched_mask());
}

}  // namespace
