// pcspk run --compare: audio whose length or loudness over time is not that of the sound played
// is told.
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

// Envelopes: a source of bursts against renders of the same bursts (louder, with noise, a little
// slow), of a steady tone, and of silence.
TEST(CompareCheck, ToldWhenTheLoudnessOverTimeDoesNotFollow) {
  constexpr unsigned kRate = 1000;
  constexpr double kOffset = 0.2, kStretch = 1.01;
  auto bursts = [](std::size_t n, double gain, double noise) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
      v[i] = float(((i / 150) % 2 ? gain : 0.05 * gain) * ((i % 2) ? 1 : -1) + noise * (int((i * 7919) % 13) - 6) / 6.0);
    return v;
  };
  const std::vector<float> source = bursts(3000, 0.5, 0);
  std::vector<float> same(200, 0.0f), tone(200, 0.0f), silence(3500, 0.0f);
  const std::vector<float> played = bursts(3100, 0.9, 0.05);
  same.insert(same.end(), played.begin(), played.end());
  for (std::size_t i = 0; i < 3100; ++i) tone.push_back(float(0.5 * ((i % 2) ? 1 : -1)));
  EXPECT_FALSE(compare_content_mismatch("a.wav", same, source, kRate, kOffset, kStretch));
  const auto steady = compare_content_mismatch("a.wav", tone, source, kRate, kOffset, kStretch);
  ASSERT_TRUE(steady);
  EXPECT_NE(steady->find("--compare a.wav: its loudness over time does not follow"), std::string::npos) << *steady;
  EXPECT_TRUE(compare_content_mismatch("a.wav", silence, source, kRate, kOffset, kStretch));
  // Silence against silence, and too little to tell, say nothing.
  EXPECT_FALSE(compare_content_mismatch("a.wav", silence, std::vector<float>(3000, 0.0f), kRate, kOffset, kStretch));
  EXPECT_FALSE(compare_content_mismatch("a.wav", same, std::vector<float>(source.begin(), source.begin() + 300), kRate,
                                        kOffset, kStretch));
}

}  // namespace
}  // namespace pcspk
