// What `pcspk run` says of a player that never played its sound: stopped by a key before play, or
// out of timer ticks in calibration or before play.
#include "pcspk/player_report.h"

#include <gtest/gtest.h>

namespace pcspk {
namespace {

struct EndCase {
  const char* name;
  PlayerFigures figures;
  const char* says;
};

// All four parameters are bool, so the compiler can't catch swapped arguments. The other figures
// keep their defaults.
PlayerFigures figures(bool calibrated, bool played, bool key, bool no_tick) {
  PlayerFigures f;
  f.calibrated = calibrated;
  f.played = played;
  f.key_before_play = key;
  f.no_tick = no_tick;
  return f;
}

TEST(PlayerReport, SaysWhyTheSoundNeverPlayed) {
  // The third row sets both played and no_tick: the missing tick must win, and the report says
  // play never started. The last row sets no flag, so the report falls back on the missing
  // calibration.
  const EndCase cases[] = {
      {"key before play", figures(false, false, true, false), "a key stopped it before play"},
      {"no tick in calibration", figures(false, false, false, true), "no timer tick came"},
      {"no tick before play", figures(true, true, false, true), "play: never started: no timer tick came"},
      {"before calibration", figures(false, false, false, false), "ended before it calibrated"},
  };
  for (const EndCase& c : cases) {
    const std::string report = format_player_report(c.figures);
    EXPECT_NE(report.find(c.says), std::string::npos) << c.name << ":\n" << report;
  }
  EXPECT_NE(format_player_report(figures(false, false, false, true)).find("ended with code 2"), std::string::npos);
}

TEST(PlayerReport, SaysAKeyStoppedTheSoundDuringPlay) {
  PlayerFigures f = figures(true, true, false, false);
  // The times give both numbers in the expected line: the stop at 1.250 s, and 1.25 - 0.5 = 0.750
  // s of play.
  f.play_start = 0.5;
  f.play_end = 1.25;
  // With the same times but key_in_play unset, no key may be named: the flag brings that line, not
  // the times.
  EXPECT_EQ(format_player_report(f).find("a key stopped"), std::string::npos);
  f.key_in_play = true;
  const std::string report = format_player_report(f);
  EXPECT_NE(report.find("play: a key stopped the sound at 1.250 s, 0.750 s after it began"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace pcspk
