// Port 0x61 is read once per run; the two written values clear the gate and carry the data bit;
// the kept value goes back only if one was kept.
#include <cstdint>

#include "player/output.h"
#include "tests/unit/player_output/fixture.h"

namespace {

using player_test::PlayerStateTest;

struct SpeakerCase {
  uint8_t port;
  uint8_t off;
  uint8_t on;
};

class SpeakerValuesTest : public PlayerStateTest, public ::testing::WithParamInterface<SpeakerCase> {};

TEST_P(SpeakerValuesTest, OffClearsGateAndDataOnSetsData) {
  const SpeakerCase c = GetParam();
  platform().port_values[0x61] = c.port;
  player_state.output_port = 0;
  save_speaker_port();
  set_speaker_values();
  EXPECT_EQ(player_state.kept_speaker_port, c.port);
  EXPECT_EQ(player_state.off_value, c.off);
  EXPECT_EQ(player_state.on_value, c.on);
  EXPECT_EQ(player_state.output_port, 0x61);
}

INSTANTIATE_TEST_SUITE_P(Values, SpeakerValuesTest,
                         ::testing::Values(SpeakerCase{0x4F, 0x4C, 0x4E}, SpeakerCase{0x4C, 0x4C, 0x4E},
                                           SpeakerCase{0x00, 0x00, 0x02}, SpeakerCase{0xFF, 0xFC, 0xFE}));

TEST_F(PlayerStateTest, SecondSaveDoesNotReadThePort) {
  platform().port_reads[0x61] = {0x4F, 0x30};
  save_speaker_port();
  save_speaker_port();
  EXPECT_EQ(player_state.kept_speaker_port, 0x4F);
  EXPECT_EQ(player_state.speaker_port_kept, 1);
  EXPECT_EQ(platform().port_reads[0x61].size(), 1u) << "the port was read again";
}

TEST_F(PlayerStateTest, RestoreBeforeAnySaveWritesNothing) {
  player_state.kept_speaker_port = 0x4F;  // not kept: the flag is clear
  restore_speaker_port();
  EXPECT_TRUE(platform().writes.empty());
}

TEST_F(PlayerStateTest, RestoreWritesTheKeptValueEveryTime) {
  platform().port_values[0x61] = 0x4F;
  save_speaker_port();
  platform().port_values[0x61] = 0x4E;  // changed by play; not taken up by a later save
  save_speaker_port();
  restore_speaker_port();
  restore_speaker_port();
  ASSERT_EQ(platform().writes.size(), 2u);
  for (const auto& w : platform().writes) {
    EXPECT_EQ(w.port, 0x61);
    EXPECT_EQ(w.value, 0x4F);
  }
  EXPECT_EQ(player_state.speaker_port_kept, 1);
}

}  // namespace
