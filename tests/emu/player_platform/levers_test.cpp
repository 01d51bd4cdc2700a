// The stop levers of the real player: what the key handler's body and the countdown handler's body
// leave behind (stop request, remaining count, the running byte-count loop's closing bytes), and
// where the loop patch points.
#include <gtest/gtest.h>

#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {

using play_rig::Player;

constexpr std::size_t kPatchBytes = 4;
constexpr uint16_t kUnstoppedCount = 700;
constexpr pcsim::FarAddress kNoPatch{0, 0};

// The code as built with the closing bytes at `close` turned into no-ops.
std::vector<uint8_t> code_patched_at(const char* close) {
  std::vector<uint8_t> code = code_as_built();
  const uint32_t at = play_rig::symbols().at(close);
  for (std::size_t i = 0; i < kPatchBytes; ++i) code[at + i] = kNop;
  return code;
}

pcsim::FarAddress loop_patch(const Player& p) {
  return {p.read16(PS_FIELD(loop_patch.off)), p.read16(PS_FIELD(loop_patch.seg))};
}

// A player of `mode` with a key 0.2 s into play (planned on an unkeyed run of the same image).
std::unique_ptr<Player> keyed_player(Mode mode) {
  Player plan(test_sound(), config_for(mode));
  EXPECT_TRUE(plan.run_to(mode == Mode::Fast ? "wide_bank" : "play_bank")) << plan.last().message;
  pcsim::Config c = config_for(mode);
  c.keys = {pcsim::KeyEvent{.time = plan.machine().seconds() + 0.2, .scancode = kSpace}};
  return std::make_unique<Player>(test_sound(), c);
}

class Levers : public testing::TestWithParam<Mode> {};

// Byte-count: the loop patch points at the running loop's closing bytes, and the key turns exactly
// those four into no-ops. Word-count: no loop patch, and no code changes.
TEST_P(Levers, KeyDuringPlayPullsAllThreeLevers) {
  const bool word_count = GetParam() == Mode::Fast;
  auto p = keyed_player(GetParam());
  ASSERT_TRUE(p->run_to("play_banks")) << p->last().message;
  ASSERT_EQ(p->read8(PS_FIELD(fast_mode)), word_count ? 1 : 0) << "calibration chose the other loop";
  ASSERT_TRUE(p->run_to("stop_on_key")) << p->last().message;
  EXPECT_EQ(loop_patch(*p), word_count ? kNoPatch : far_symbol(*p, "play_close"));
  EXPECT_EQ(p->read8(PS_FIELD(stop_request)), 0);
  EXPECT_EQ(code_now(*p), code_as_built());
  ASSERT_TRUE(p->run_to_return()) << p->last().message;
  EXPECT_EQ(p->read8(PS_FIELD(stop_request)), 1);
  EXPECT_EQ(p->read16(PS_FIELD(remaining_count)), 1);
  EXPECT_EQ(code_now(*p), word_count ? code_as_built() : code_patched_at("play_close"))
      << "the levers changed other code than the closing bytes";
}

// A loop patch whose offset is 0 is a patch all the same: only 0:0 means none.
TEST_P(Levers, PatchWithOnlyTheSegmentSetCountsAsSet) {
  auto p = keyed_player(GetParam());
  ASSERT_TRUE(p->run_to("stop_on_key")) << p->last().message;
  // A paragraph of the zeros after the samples, which nothing reads.
  const player::PlayerState s = p->state();
  const uint16_t scratch = uint16_t(s.bank_bases[0] + (s.bank_lengths[0] + 31) / 16);
  const uint32_t at = uint32_t(scratch) * 16;
  ASSERT_EQ(p->machine().read(at, kPatchBytes + 1), std::vector<uint8_t>(kPatchBytes + 1, 0));
  p->write16(PS_FIELD(loop_patch.off), 0);
  p->write16(PS_FIELD(loop_patch.seg), scratch);
  ASSERT_TRUE(p->run_to_return()) << p->last().message;
  EXPECT_EQ(p->machine().read(at, kPatchBytes + 1), (std::vector<uint8_t>{kNop, kNop, kNop, kNop, 0}));
  EXPECT_EQ(code_now(*p), code_as_built());
  EXPECT_EQ(p->read8(PS_FIELD(stop_request)), 1);
}

// The tick that brings the countdown from 2 to 1 pulls nothing; the one that brings it to 0 pulls
// all levers, and ends the running probe.
TEST_P(Levers, CountdownPullsTheLeversAtZeroOnly) {
  const bool word_count = GetParam() == Mode::Fast;
  Player p(test_sound(), config_for(GetParam()));
  ASSERT_TRUE(p.run_to("calibrate_period")) << p.last().message;
  ASSERT_TRUE(p.run_to("probe_loop")) << p.last().message;
  ASSERT_EQ(p.read8(PS_FIELD(fast_mode)), word_count ? 1 : 0) << "calibration chose the other loop";
  ASSERT_TRUE(p.run_to("count_down_tick")) << p.last().message;
  EXPECT_EQ(loop_patch(p), word_count ? kNoPatch : far_symbol(p, "probe_close"));
  p.write16(PS_FIELD(tick_countdown), 2);
  const uint16_t remaining = p.read16(PS_FIELD(remaining_count));
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read16(PS_FIELD(tick_countdown)), 1);
  EXPECT_EQ(p.read8(PS_FIELD(stop_request)), 0);
  EXPECT_EQ(p.read16(PS_FIELD(remaining_count)), remaining);
  EXPECT_EQ(code_now(p), code_as_built());

  ASSERT_TRUE(p.run_to("count_down_tick")) << p.last().message;  // the probe ran on for another tick
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read16(PS_FIELD(tick_countdown)), 0);
  EXPECT_EQ(p.read8(PS_FIELD(stop_request)), 1);
  EXPECT_EQ(p.read16(PS_FIELD(remaining_count)), 1);
  EXPECT_EQ(code_now(p), word_count ? code_as_built() : code_patched_at("probe_close"));
  ASSERT_TRUE(p.run_to(word_count ? "probe_wide_done" : "probe_done")) << p.last().message;
}

// At a countdown of 0 every tick pulls the levers again (the countdown stays 0); between probes
// the loop patch is null, so no code changes then.
TEST_P(Levers, CountdownAtZeroStaysThereAndPullsAgain) {
  Player p(test_sound(), config_for(GetParam()));
  ASSERT_TRUE(p.run_to("calibrate_period")) << p.last().message;
  ASSERT_TRUE(p.run_to("count_down_tick")) << p.last().message;
  p.write16(PS_FIELD(tick_countdown), 0);
  p.write8(PS_FIELD(stop_request), 0);
  p.write16(PS_FIELD(remaining_count), kUnstoppedCount);
  p.write16(PS_FIELD(loop_patch.off), 0);
  p.write16(PS_FIELD(loop_patch.seg), 0);
  const std::vector<uint8_t> code = code_now(p);
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read16(PS_FIELD(tick_countdown)), 0);
  EXPECT_EQ(p.read8(PS_FIELD(stop_request)), 1);
  EXPECT_EQ(p.read16(PS_FIELD(remaining_count)), 1);
  EXPECT_EQ(code_now(p), code);
}

INSTANTIATE_TEST_SUITE_P(Modes, Levers, testing::Values(Mode::Normal, Mode::Fast),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace platform_test
