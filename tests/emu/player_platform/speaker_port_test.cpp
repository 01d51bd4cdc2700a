// Port 0x61 in the real player: read once per run, the two output values from the value found,
// and written back, once per restore, only when a value was kept.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "model/player/output.h"
#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {

using play_rig::Player;

constexpr uint8_t kOtherValue = 0x4C;

std::size_t speaker_writes(const Player& p, std::size_t from) {
  return p.writes_to(play_rig::kSpeakerPort, from, p.port_writes()).size();
}

// Port 0x61 read on the AT: bits 0-3 the latch as written, bit 4 the refresh toggle, bit 5 timer
// 2's output, bits 6 and 7 (channel check, parity error) clear.
constexpr uint8_t kAtLatchBits = 0x0F;
constexpr uint8_t kAtErrorBits = 0xC0;

class SpeakerPort : public testing::TestWithParam<std::tuple<pcsim::Board, uint8_t>> {};

// The value found (the bits other than gate and data included) becomes the off and on values of
// the model, and comes back at the end. On the XT that is the power-on latch itself; on the AT its
// low four bits with the status of the moment of reading.
TEST_P(SpeakerPort, OutputValuesFromThePortAsFoundWhichComesBack) {
  const auto [board, power_on] = GetParam();
  pcsim::Config c = config_for(Mode::Normal);
  c.board = board;
  c.port61 = power_on;
  Player p(test_sound(), c);
  ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
  const uint8_t found = p.read8(PS_FIELD(kept_speaker_port));
  if (board == pcsim::Board::Xt) {
    EXPECT_EQ(found, power_on);
  } else {
    EXPECT_EQ(found & kAtLatchBits, power_on & kAtLatchBits);
    EXPECT_EQ(found & kAtErrorBits, 0);
  }
  player::PlayerState expected{};
  player::model::keep_speaker_port(expected, found);
  player::model::set_speaker_values(expected);
  EXPECT_EQ(p.read8(PS_FIELD(off_value)), expected.off_value);
  EXPECT_EQ(p.read8(PS_FIELD(on_value)), expected.on_value);
  EXPECT_EQ(p.read16(PS_FIELD(output_port)), play_rig::kSpeakerPort);
  ASSERT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(p.machine().port61(), found);
}

INSTANTIATE_TEST_SUITE_P(Values, SpeakerPort,
                         testing::Combine(testing::Values(pcsim::Board::Xt, pcsim::Board::At),
                                          testing::Values(0x30, 0x4F, 0x4C, 0x00, 0xFF)),
                         [](const auto& info) {
                           const bool xt = std::get<0>(info.param) == pcsim::Board::Xt;
                           return std::string(xt ? "xt_" : "at_") + std::to_string(std::get<1>(info.param));
                         });

// The save in run_playback finds a value kept by calibration's: it must not read the port again.
// The kept value is changed here, so a second reading would show as the port's own value again.
TEST(SpeakerPortOnce, SecondSaveKeepsTheFirstValue) {
  Player p(test_sound(), config_for(Mode::Normal));
  ASSERT_TRUE(p.run_to("save_speaker_port")) << p.last().message;
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read8(PS_FIELD(speaker_port_kept)), 1);
  ASSERT_TRUE(p.run_to("save_speaker_port")) << p.last().message;
  p.write8(PS_FIELD(kept_speaker_port), kOtherValue);
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(p.read8(PS_FIELD(kept_speaker_port)), kOtherValue) << "the port was read again";
  ASSERT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(p.machine().port61(), kOtherValue) << "the restore writes the kept value";
}

TEST(SpeakerPortOnce, RestoreWithNothingKeptWritesNothing) {
  Player p(test_sound(), config_for(Mode::Normal));
  ASSERT_TRUE(p.run_to("restore_speaker_port")) << p.last().message;
  p.write8(PS_FIELD(speaker_port_kept), 0);
  const std::size_t from = p.port_writes();
  ASSERT_TRUE(p.run_to_return()) << p.last().message;
  EXPECT_EQ(speaker_writes(p, from), 0u);
}

// Five restores (speed probe, calibration, calibrate, playback, and the run's end, which puts back
// whatever a stage that did not finish left): each writes the kept value once.
TEST(SpeakerPortOnce, EveryRestoreWritesTheKeptValueOnce) {
  Player p(test_sound(), config_for(Mode::Normal));
  int restores = 0;
  while (p.run_to("restore_speaker_port")) {
    const std::size_t from = p.port_writes();
    ASSERT_TRUE(p.run_to_return()) << p.last().message;
    const auto w = p.writes_to(play_rig::kSpeakerPort, from, p.port_writes());
    ASSERT_EQ(w.size(), 1u) << "restore " << restores;
    EXPECT_EQ(w[0].value, p.read8(PS_FIELD(kept_speaker_port))) << "restore " << restores;
    ++restores;
  }
  EXPECT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(restores, 5);
}

}  // namespace
}  // namespace platform_test
