/*
 * Replaces the samples at both ends of a sound by values whose output level follows a raised
 * cosine. The level table depends on the mean of the samples, and fading changes that mean, so
 * fade_from_and_to_off repeats: it builds the table, picks each value with nearest_value and takes
 * the mean again, until the mean holds still or the rounds run out.
 */
#include "pcspk/fade.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pcspk/level_table.h"

namespace pcspk {
namespace {

constexpr std::size_t kBank0Samples = 0xFFFF;
constexpr unsigned kNibbleStep = 16;
constexpr int kMeanRounds = 4;  // the mean moves with the fade, the table with the mean

uint8_t bank0_mean(std::span<const uint8_t> samples) {
  return mean_level(samples.first(std::min(samples.size(), kBank0Samples)));
}

// The value among `candidates` (ascending, starting at 0) that plays nearest to `target`, among
// equally near ones the one nearest to `plain` (the sample-value fade), no higher than `ceiling`.
uint8_t nearest_value(const LevelTable& t, const std::vector<uint8_t>& candidates, double target, double plain,
                      uint8_t ceiling) {
  uint8_t best = 0;
  double best_level = HUGE_VAL, best_plain = HUGE_VAL;
  for (uint8_t v : candidates) {
    if (v > ceiling) break;
    const double off = std::abs(double(played_level(t, v)) - target), by = std::abs(double(v) - plain);
    if (off < best_level || (off == best_level && by < best_plain)) best = v, best_level = off, best_plain = by;
  }
  return best;
}

}  // namespace

std::size_t fade_from_and_to_off(std::span<uint8_t> samples, std::size_t length, uint16_t volume, bool packed) {
  // Half the sound at most, so that the two fades cannot overlap; with fewer than 2 samples there
  // is nothing to fade.
  const std::size_t n = std::min(length, samples.size() / 2);
  if (n == 0) return 0;
  std::vector<uint8_t> candidates;
  for (unsigned v = 0; v < 256; v += packed ? kNibbleStep : 1) candidates.push_back(uint8_t(v));
  // Each round starts from these untouched values; working on the last round's output would fade
  // it twice.
  const std::vector<uint8_t> own(samples.begin(), samples.end());
  std::vector<std::size_t> at(2 * n);
  std::vector<double> weight(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // For n = 4 the weights are 0, 0.146, 0.5 and 0.854.
    const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(n));
    at[2 * i] = i, at[2 * i + 1] = samples.size() - 1 - i;
    weight[2 * i] = weight[2 * i + 1] = w;
  }

  uint8_t mean = bank0_mean(own);
  for (int round = 0; round < kMeanRounds; ++round) {
    const LevelTable t = level_table(volume, mean);
    const double off = played_level(t, 0);
    for (std::size_t j = 0; j < at.size(); ++j) {
      const uint8_t s = own[at[j]];
      const double target = off + weight[j] * (double(played_level(t, s)) - off);
      // The sample's own value is the ceiling, so a fade cannot raise a sample. At weight 0 both
      // the target and the plain value point to 0, which makes the outermost samples exactly 0.
      samples[at[j]] = nearest_value(t, candidates, target, weight[j] * s, s);
    }
    const uint8_t now = bank0_mean(samples);
    if (now == mean) break;
    mean = now;
  }
  return n;
}

}  // namespace pcspk
