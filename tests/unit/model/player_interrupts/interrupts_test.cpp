// The player's decisions about interrupts: the mask a run works with, the bound on a wait for a
// tick from timer channel 0's readings, what a key does before and during playback, and the exit
// codes. (The hooks, the ports and the waits themselves are checked on the real program.)
#include <gtest/gtest.h>

#include <vector>

#include "model/player/interrupts.h"

namespace {

using player::model::RunEnd;

struct MaskCase {
  uint8_t found, run;
};

TEST(RunInterrupts, TimerAndKeyboardEnabledWhateverTheMaskFound) {
  const MaskCase cases[] = {{0xB8, 0xB8}, {0xB9, 0xB8}, {0xBA, 0xB8}, {0xBB, 0xB8},
                            {0xFF, 0xFC}, {0x00, 0x00}, {0x03, 0x00}, {0x5D, 0x5C}};
  for (const MaskCase& c : cases) {
    player::PlayerState s{};
    EXPECT_EQ(player::model::enable_run_interrupts(s, c.found), c.run) << int(c.found);
    EXPECT_EQ(s.original_pic_mask_kept, player::kFlagSet);
    EXPECT_EQ(player::model::mask_at_end(s), c.found) << "the mask found comes back";
  }
}

// Readings of channel 0 as the BIOS runs it (mode 3, 65,536: down by 2 from 65,534 to 0, twice a
// tick), taken every `step` counts from `first`.
std::vector<uint16_t> readings(uint16_t first, uint32_t step, std::size_t n) {
  std::vector<uint16_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(uint16_t(first - (i * step) % 65536));
  return out;
}

// The reading at which the wait gives up, counted from 0 (the one that started it), or -1.
int gives_up_at(const std::vector<uint16_t>& r) {
  player::PlayerState s{};
  player::model::start_tick_bound(s, r.at(0));
  for (std::size_t i = 1; i < r.size(); ++i)
    if (player::model::tick_bound_passed(s, r[i])) return int(i);
  return -1;
}

struct BoundCase {
  const char* name;
  std::vector<uint16_t> readings;
  int gives_up_at;
};

TEST(TickBound, GivesUpAtTheWrapOfItsLimit) {
  const int limit = player::kTickWaitWrapLimit;
  const BoundCase cases[] = {
      // 8 readings a wrap of 65,536 counts: the first wrap comes at reading 8 (from 2 up to 65,530).
      {"every 8,192 counts from 2", readings(2, 8192, 200), 8 * (limit - 1) + 1},
      {"every 8,192 counts from 65,534", readings(65534, 8192, 200), 8 * limit},
      // A reading of 0 is the end of a wrap, not a wrap: 2 to 0 is down, 0 to 65,534 is up.
      {"through 0", {4, 2, 0, 65534, 4, 0, 65534}, -1},
      {"one a wrap", readings(30000, 65536 - 1000, limit + 1), limit},
      // A timer whose count cannot be read reads the same every time: no wrap, no end.
      {"constant", std::vector<uint16_t>(1000, 0xFFFF), -1},
      {"constant 0", std::vector<uint16_t>(1000, 0), -1},
      {"down only", readings(65534, 2, 30000), -1},
  };
  for (const BoundCase& c : cases) EXPECT_EQ(gives_up_at(c.readings), c.gives_up_at) << c.name;
}

TEST(TickBound, StartForgetsTheWrapsOfTheWaitBefore) {
  player::PlayerState s{};
  player::model::start_tick_bound(s, 100);
  for (int i = 0; i < player::kTickWaitWrapLimit - 1; ++i) {
    ASSERT_FALSE(player::model::tick_bound_passed(s, 60000));
    ASSERT_FALSE(player::model::tick_bound_passed(s, 100));
  }
  player::model::start_tick_bound(s, 100);
  EXPECT_EQ(s.tick_wait_wraps, 0);
  EXPECT_FALSE(player::model::tick_bound_passed(s, 60000));
  EXPECT_EQ(s.tick_wait_wraps, 1);
}

struct KeyCase {
  uint8_t scancode;
  bool in_playback;
  bool stops;
};

TEST(Keys, PressesStopInEveryStageReleasesFromPlaybackOn) {
  const KeyCase cases[] = {
      {0x39, false, true},  {0x39, true, true},    // a press
      {0xB9, false, false}, {0xB9, true, true},    // its release
      {0x1C, false, true},  {0x9C, false, false},  // Enter, that started the program
      {0xE0, false, false}, {0xE0, true, true},    // the prefix of an extended key
  };
  for (const KeyCase& c : cases) {
    player::PlayerState s{};
    s.releases_stop = c.in_playback ? player::kFlagSet : 0;
    s.remaining_count = 700;
    EXPECT_EQ(player::model::stop_on_key(s, c.scancode), c.stops) << int(c.scancode) << " " << c.in_playback;
    EXPECT_EQ(s.key_stopped, c.stops ? player::kFlagSet : 0);
    EXPECT_EQ(s.stop_request, c.stops ? player::kFlagSet : 0);
    EXPECT_EQ(s.remaining_count, c.stops ? 1 : 700);
    EXPECT_EQ(player::model::goes_on(s), !c.stops);
  }
}

TEST(Keys, StopLastsThroughTheStagesThatClearTheStopRequest) {
  player::PlayerState s{};
  ASSERT_TRUE(player::model::stop_on_key(s, 0x39));
  s.stop_request = 0;  // a probe's end clears it
  EXPECT_FALSE(player::model::goes_on(s));
}

TEST(RunEnds, EachEndHasItsCode) {
  EXPECT_EQ(player::model::exit_code(RunEnd::Played), player::kExitNormal);
  EXPECT_EQ(player::model::exit_code(RunEnd::Key), player::kExitNormal);
  EXPECT_EQ(player::model::exit_code(RunEnd::NoTick), player::kExitNoTick);
  EXPECT_NE(player::kExitNoTick, player::kExitNormal);
  EXPECT_NE(player::kExitNoTick, player::kExitNoticeAltered);
}

}  // namespace
