// pcspk run --compare: audio whose length is not that of the sound played is told.
#include "pcspk/compare_check.h"

#include <gtest/gtest.h>

namespace pcspk {
namespace {

PlayerFigures played(double seconds) {
  PlayerFigures f;
  f.played = true;
  f.sample_rate = 11025;
  f.samples_played = seconds * 11025;
  return f;
}

TEST(CompareCheck, ToldOnlyWhenTheLengthsDiffer) {
  const PlayerFigures sound = played(4.0);
  EXPECT_FALSE(compare_mismatch("a.wav", 4.05, &sound));
  EXPECT_FALSE(compare_mismatch("a.wav", 4.19, &sound));  // within 5 %
  const auto longer = compare_mismatch("a.wav", 12.3, &sound);
  ASSERT_TRUE(longer);
  EXPECT_NE(longer->find("--compare a.wav: it lasts 12.30 s, but the sound the run played lasts 4.00 s"),
            std::string::npos)
      << *longer;
  EXPECT_TRUE(compare_mismatch("a.wav", 1.0, &sound));
  // Nothing to hold it to: no sound image, or play stopped early.
  EXPECT_FALSE(compare_mismatch("a.wav", 12.3, nullptr));
  PlayerFigures keyed = sound;
  keyed.key_in_play = true;
  EXPECT_FALSE(compare_mismatch("a.wav", 12.3, &keyed));
  PlayerFigures cut = sound;
  cut.play_cut = true;
  EXPECT_FALSE(compare_mismatch("a.wav", 12.3, &cut));
}

}  // namespace
}  // namespace pcspk
