#include "pcspk/pwm_linearise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "pcspk/hold_emphasis.h"
#include "pcspk/normalize.h"
#include "player/level_limits.h"

namespace pcspk {
namespace {

// The eighth-order central difference: D f[n] = Σ w_k (f[n+k] − f[n−k]), k = 1..4.
constexpr std::array<double, 4> kDifference = {4.0 / 5, -1.0 / 5, 4.0 / 105, -1.0 / 280};
// A pulse's centre moves by half its width, and its width by half the cycle per unit of s.
constexpr double kQuarterCycle = 0.25;
// The processed peak moves with the gain a little faster than the gain: a few passes fit it.
constexpr int kFitPasses = 4;

}  // namespace

std::vector<float> pwm_linearise(std::span<const float> samples, double cycles_per_sample, double strength) {
  const auto n = std::ptrdiff_t(samples.size());
  std::vector<double> squared(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) squared[i] = double(samples[i]) * samples[i];
  const auto at = [&](std::ptrdiff_t i) { return squared[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, n - 1))]; };
  const double coefficient = strength * kQuarterCycle / cycles_per_sample;
  std::vector<float> out(samples.size());
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double d = 0;
    for (std::size_t k = 0; k < kDifference.size(); ++k) {
      const auto step = std::ptrdiff_t(k + 1);
      d += kDifference[k] * (at(i + step) - at(i - step));
    }
    out[std::size_t(i)] = float(samples[std::size_t(i)] + coefficient * d);
  }
  return out;
}

double linearisation_strength(uint16_t volume) {
  return kPwmLinearisation * double(std::min(volume, player::kVolumeIdentity)) / player::kVolumeIdentity;
}

double level_for_pwm(std::vector<float>& samples, double gain, bool fit, double cycles_per_sample, double strength) {
  if (strength <= 0) {
    apply_gain(samples, gain);
    return gain;
  }
  // A NaN would spread to the neighbours the filters read; quantised alone it is the rest level, 0.
  std::vector<float> source = samples;
  std::replace_if(source.begin(), source.end(), [](float v) { return std::isnan(v); }, 0.0f);
  const auto processed_at = [&](double g) {
    std::vector<float> v = source;
    apply_gain(v, g);
    return pwm_linearise(emphasise_highs(v, cycles_per_sample), cycles_per_sample, strength);
  };
  samples = processed_at(gain);
  if (!fit) return gain;
  for (int pass = 0; pass < kFitPasses; ++pass) {
    gain *= normalizing_gain(samples);
    samples = processed_at(gain);
  }
  // What the passes leave over the range goes by a plain scale, which cannot overshoot.
  const double rest = std::min(1.0, normalizing_gain(samples));
  apply_gain(samples, rest);
  return gain * rest;
}

}  // namespace pcspk
