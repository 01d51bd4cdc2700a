// Port 0x61 on the stand-in platform: read once per run, written back only if a value was kept.
// Kept until the same faults are caught on the real program.
#include <cstdint>

#include "player/output.h"
#include "tests/unit/player_output/interrupts_fixture.h"

namespace {

using player_test::PlayerStateTest;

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
