// The real player's hooks on INT 1Ch and INT 09h: what each hook and unhook leaves in the vector
// table and in PlayerState, over whole runs and where a hook finds a handler of ours in place.
#include <gtest/gtest.h>

#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {

using play_rig::Player;

class Hooks : public testing::TestWithParam<Mode> {};

pcsim::FarAddress saved_tick_vector(const Player& p) {
  return {p.read16(PS_FIELD(saved_tick_vector_off)), p.read16(PS_FIELD(saved_tick_vector_seg))};
}

// Three hooks in a run (speed probe, calibration, play), each installing the handler it is given
// and keeping the vector it found.
TEST_P(Hooks, EveryHookInstallsItsHandlerAndKeepsTheVectorFound) {
  Player p(test_sound(), config_for(GetParam()));
  const pcsim::FarAddress bios = p.machine().vector(kIntUserTick);
  std::vector<uint16_t> handlers;
  while (p.run_to("hook_tick")) {
    ASSERT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 0) << "hook " << handlers.size();
    ASSERT_EQ(p.machine().vector(kIntUserTick), bios) << "hook " << handlers.size();
    const uint16_t handler = p.ax();
    handlers.push_back(handler);
    ASSERT_TRUE(p.run_to_return()) << p.last().message;
    EXPECT_EQ(p.machine().vector(kIntUserTick), (pcsim::FarAddress{handler, p.machine().load_segment()}));
    EXPECT_EQ(saved_tick_vector(p), bios);
    EXPECT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 1);
  }
  EXPECT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
  const auto at = [](const char* s) { return uint16_t(play_rig::symbols().at(s)); };
  EXPECT_EQ(handlers, (std::vector<uint16_t>{at("countdown_tick_handler"), at("countdown_tick_handler"),
                                             at("drift_tick_handler")}));
  EXPECT_EQ(p.machine().vector(kIntUserTick), bios);
}

// Three unhooks: after the speed probe, after calibration and the play routine's, which removes the
// drift handler (it masks the timer when it finishes, and stays installed until then). Removing
// when nothing is installed puts back the same vector (checked after the first).
TEST_P(Hooks, EveryUnhookPutsBackTheVectorFoundAlsoWhenNothingIsInstalled) {
  Player p(test_sound(), config_for(GetParam()));
  const pcsim::FarAddress bios = p.machine().vector(kIntUserTick);
  std::vector<int> installed_at_entry;
  while (p.run_to("unhook_tick")) {
    installed_at_entry.push_back(p.read8(PS_FIELD(tick_handler_installed)));
    ASSERT_TRUE(p.run_to_return()) << p.last().message;
    EXPECT_EQ(p.machine().vector(kIntUserTick), bios) << "unhook " << installed_at_entry.size();
    EXPECT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 0);
  }
  EXPECT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(installed_at_entry, (std::vector<int>{1, 1, 1}));
}

// A hook that finds a handler of ours installed changes nothing: the vector kept stays the
// BIOS's, so the unhook cannot put one of ours back.
TEST_P(Hooks, HookWithAHandlerInstalledChangesNothing) {
  Player p(test_sound(), config_for(GetParam()));
  ASSERT_TRUE(p.run_to("calibrate_period")) << p.last().message;  // the speed probe's hook is undone
  ASSERT_TRUE(p.run_to("hook_tick")) << p.last().message;
  const pcsim::FarAddress vector = p.machine().vector(kIntUserTick);
  const pcsim::FarAddress saved = saved_tick_vector(p);
  p.write8(PS_FIELD(tick_handler_installed), 1);
  const std::size_t dos_calls = p.machine().interrupts().size();
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.machine().vector(kIntUserTick), vector);
  EXPECT_EQ(saved_tick_vector(p), saved);
  EXPECT_EQ(p.read8(PS_FIELD(tick_handler_installed)), 1);
  for (std::size_t i = dos_calls; i < p.machine().interrupts().size(); ++i)
    EXPECT_NE(p.machine().interrupts()[i].vector, kIntDos) << "a DOS call from a hook that had nothing to do";
}

// The keyboard hook keeps the vector found as a far call target (offset, then segment), which the
// key handler chains to; the unhook puts it back.
TEST_P(Hooks, KeyboardHookKeepsAFarCallTargetAndTheUnhookPutsItBack) {
  Player p(test_sound(), config_for(GetParam()));
  const pcsim::FarAddress bios = p.machine().vector(kIntKeyboard);
  ASSERT_TRUE(p.run_to("hook_keyboard")) << p.last().message;
  const pcsim::FarAddress handler{p.ax(), uint16_t(p.registers().edx)};
  EXPECT_EQ(handler, far_symbol(p, "key_stop_handler"));
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.machine().vector(kIntKeyboard), handler);
  const uint32_t saved = p.field(PS_FIELD(saved_keyboard_vector));
  EXPECT_EQ((pcsim::FarAddress{p.machine().read16(saved), p.machine().read16(saved + 2)}), bios);
  ASSERT_TRUE(p.run_to("unhook_keyboard")) << p.last().message;
  EXPECT_EQ(p.machine().vector(kIntKeyboard), handler) << "the handler stays in place for the whole of play";
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.machine().vector(kIntKeyboard), bios);
}

INSTANTIATE_TEST_SUITE_P(Modes, Hooks, testing::Values(Mode::Normal, Mode::Fast),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace platform_test
