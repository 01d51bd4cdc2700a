// The notice in PlayerState, its check, and what the run sequence does at its two early exits.
#include <algorithm>
#include <cstring>

#include "model/player/notice.h"
#include "model/player/run.h"
#include "tests/unit/player/fixture.h"

namespace spine_test {
namespace {

TEST_F(PlayerTest, NoticeIsOneLineInItsField) {
  const char* text = state.notice_text;
  const std::size_t n = strnlen(text, player::kNoticeLength);
  // A length below the field size means the text is terminated inside the field, which the string
  // operations below rely on.
  ASSERT_LT(n, player::kNoticeLength);
  EXPECT_EQ(std::strncmp(text, "SNDPLAY", 7), 0);
  EXPECT_EQ(std::string(text + n - 2), "\r\n");
  EXPECT_EQ(std::string(text, n - 2).find_first_of("\r\n"), std::string::npos);
}

TEST_F(PlayerTest, NoticeAsBuiltPassesItsCheck) { EXPECT_TRUE(player::model::notice_intact(state)); }

// Goes through the whole field, so the bytes after the terminator are covered as well. Each byte
// is put back before the next is tried, so exactly one differs at a time.
TEST_F(PlayerTest, AnyChangedByteOfTheFieldFailsTheCheck) {
  for (uint16_t i = 0; i < player::kNoticeLength; ++i) {
    const char kept = state.notice_text[i];
    for (int delta : {1, 0x20, 0x80}) {
      state.notice_text[i] = char(kept ^ delta);
      EXPECT_FALSE(player::model::notice_intact(state)) << "byte " << i << " ^ " << delta;
    }
    state.notice_text[i] = kept;
  }
  // Two neighbouring characters swapped.
  std::swap(state.notice_text[0], state.notice_text[1]);
  // A swap leaves the sum of the bytes unchanged, so the check must also depend on their order.
  EXPECT_FALSE(player::model::notice_intact(state));
}

// The ports the player leaves untouched at these two exits are checked on the real program.
TEST_F(PlayerTest, AlteredNoticeEndsAtOnceWithItsOwnCode) {
  place_sound({.length = 1000, .packed = 1});
  state.notice_text[3] = 'X';
  // Taken after the sound is placed, so the comparison at the end shows only what start_up itself
  // wrote.
  const std::vector<uint8_t> before(memory.contents().begin(), memory.contents().end());
  const player::model::StartUp r = player::model::start_up(state, memory, kAlignedPosition);
  EXPECT_EQ(r, player::model::StartUp::NoticeAltered);
  EXPECT_EQ(player::model::exit_code(r), player::kExitNoticeAltered);
  EXPECT_EQ(state.sound_position, 0u);  // no stage ran
  // The start value. Reading the header would have set 2 after unpacking or 1 before it, so the
  // untouched position and memory carry the proof here.
  EXPECT_EQ(state.bank_count, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), memory.contents().begin()));
}

// An empty sound stops before calibration like an altered notice, but with the normal exit code,
// and only after the header is read: the bank count drops from its start value 1 to 0.
TEST_F(PlayerTest, EmptySoundEndsNormally) {
  place_sound({.length = 0, .packed = 1}, 0x1804);
  const player::model::StartUp r = player::model::start_up(state, memory, 0x1804);
  EXPECT_EQ(r, player::model::StartUp::NothingToPlay);
  EXPECT_EQ(player::model::exit_code(r), player::kExitNormal);
  EXPECT_EQ(state.bank_count, 0);
}

TEST_F(PlayerTest, SoundWithSamplesGoesOnToCalibrate) {
  place_sound({.length = 1000, .packed = 1});
  const player::model::StartUp r = player::model::start_up(state, memory, kAlignedPosition);
  EXPECT_EQ(r, player::model::StartUp::Calibrate);
  // 1000 packed bytes give 2000 samples, so unpacking has run by the time calibration is due.
  EXPECT_EQ(bank_lengths(), std::vector<uint16_t>{2000});
  EXPECT_EQ(state.volume_setting, 200);
  EXPECT_NE(state.level_table[255], 0) << "the level table is built";
}

}  // namespace
}  // namespace spine_test
