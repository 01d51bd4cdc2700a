#include "pcspk/hold_emphasis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace pcspk {
namespace {

constexpr std::size_t kHalfLength = 8;    // taps either side of the centre
constexpr int kIntegrationPoints = 2048;  // for the cosine series over 0 to π

}  // namespace

double hold_response(double omega, double cycles_per_sample) {
  const double c = cycles_per_sample, half = omega / 2;
  if (half == 0 || c <= 1) return 1;
  return std::abs(std::sin(half) / (c * std::sin(half / c)));
}

std::vector<double> hold_emphasis_taps(double cycles_per_sample) {
  std::vector<double> taps(kHalfLength + 1);
  const double pi = std::numbers::pi;
  for (std::size_t k = 0; k <= kHalfLength; ++k) {
    // h[k] = (1/π) ∫₀^π G(ω) cos(kω) dω, by the midpoint rule; then a Hann window over ±(M + 1).
    double sum = 0;
    for (int i = 0; i < kIntegrationPoints; ++i) {
      const double w = (i + 0.5) * pi / kIntegrationPoints;
      sum += std::cos(double(k) * w) / hold_response(w, cycles_per_sample);
    }
    const double window = 0.5 * (1 + std::cos(pi * double(k) / double(kHalfLength + 1)));
    taps[k] = sum / kIntegrationPoints * window;
  }
  // The window moves the gain at 0 Hz a little off 1, where the hold has none to undo: scaled back.
  double dc = taps[0];
  for (std::size_t k = 1; k <= kHalfLength; ++k) dc += 2 * taps[k];
  for (double& t : taps) t /= dc;
  return taps;
}

std::vector<float> emphasise_highs(std::span<const float> samples, double cycles_per_sample) {
  const std::vector<double> taps = hold_emphasis_taps(cycles_per_sample);
  const auto n = std::ptrdiff_t(samples.size());
  const auto at = [&](std::ptrdiff_t i) { return double(samples[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, n - 1))]); };
  std::vector<float> out(samples.size());
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double y = taps[0] * at(i);
    for (std::size_t k = 1; k < taps.size(); ++k) y += taps[k] * (at(i + std::ptrdiff_t(k)) + at(i - std::ptrdiff_t(k)));
    out[std::size_t(i)] = float(y);
  }
  return out;
}

}  // namespace pcspk
