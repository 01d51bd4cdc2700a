// The notice in PlayerState, its check, and what the run sequence does at its two early exits.
#include <cstring>

#include "player/notice.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

TEST_F(PlayerTest, NoticeIsOneLineInItsField) {
  const char* text = player_state.notice_text;
  const std::size_t n = strnlen(text, player::kNoticeLength);
  ASSERT_LT(n, player::kNoticeLength);
  EXPECT_EQ(std::strncmp(text, "SNDPLAY", 7), 0);
  EXPECT_EQ(std::string(text + n - 2), "\r\n");
  EXPECT_EQ(std::string(text, n - 2).find_first_of("\r\n"), std::string::npos);
}

TEST_F(PlayerTest, NoticeAsBuiltPassesItsCheck) { EXPECT_TRUE(player::notice_intact()); }

TEST_F(PlayerTest, AnyChangedByteOfTheFieldFailsTheCheck) {
  for (uint16_t i = 0; i < player::kNoticeLength; ++i) {
    const char kept = player_state.notice_text[i];
    for (int delta : {1, 0x20, 0x80}) {
      player_state.notice_text[i] = char(kept ^ delta);
      EXPECT_FALSE(player::notice_intact()) << "byte " << i << " ^ " << delta;
    }
    player_state.notice_text[i] = kept;
  }
  // Two neighbouring characters swapped.
  std::swap(player_state.notice_text[0], player_state.notice_text[1]);
  EXPECT_FALSE(player::notice_intact());
}

TEST_F(PlayerTest, AlteredNoticeEndsAtOnceWithItsOwnCode) {
  place_sound({.length = 1000, .packed = 1});
  player_state.notice_text[3] = 'X';
  try {
    run_player();
    FAIL() << "run_player returned";
  } catch (const fake::Exited& e) {
    EXPECT_EQ(e.code, player::kExitNoticeAltered);
  }
  EXPECT_EQ(player_state.sound_position, 0u);  // no stage ran
  EXPECT_EQ(player_state.bank_count, 1);
  EXPECT_TRUE(platform().writes.empty());
}

TEST_F(PlayerTest, EmptySoundEndsNormallyWithoutTouchingAPort) {
  place_sound({.length = 0, .packed = 1}, 0x1804);
  try {
    run_player();
    FAIL() << "run_player returned";
  } catch (const fake::Exited& e) {
    EXPECT_EQ(e.code, player::kExitNormal);
  }
  EXPECT_EQ(player_state.bank_count, 0);
  EXPECT_TRUE(platform().writes.empty());
}

}  // namespace
}  // namespace spine_test
