#include "tests/dosbox/pwm.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace dosbox {

namespace {

constexpr std::size_t kCoarseSegment = 1024;  // samples per segment of the coarse scan
constexpr double kFineStep = 0.25;            // Hz

// Hann-windowed power at `hz` of x[first, first + n).
double power_at(const std::vector<double>& x, std::size_t first, std::size_t n, double hz, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate, k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
    double s = x[first + i] * hann + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

std::size_t index_at(const Capture& c, double seconds) {
  return std::min(c.samples.size(), std::size_t(std::max(0.0, seconds) * c.rate));
}

}  // namespace

std::optional<PwmSpan> find_pwm(const Capture& c, const PwmOptions& o) {
  std::optional<PwmSpan> span;
  PwmSpan stretch;
  auto close_stretch = [&] {
    if (stretch.edges == 0 || stretch.length() < o.min_stretch) return;
    if (!span) {
      span = stretch;
      return;
    }
    span->end = stretch.end;
    span->edges += stretch.edges;
  };
  for (std::size_t i = 1; i < c.samples.size(); ++i) {
    if (std::abs(double(c.samples[i]) - double(c.samples[i - 1])) < o.edge_step) continue;
    double t = double(i) / c.rate;
    if (stretch.edges && t - stretch.end > o.max_gap) {
      close_stretch();
      stretch = {};
    }
    if (!stretch.edges) stretch.start = t;
    stretch.end = t;
    ++stretch.edges;
  }
  close_stretch();
  return span;
}

double dominant_frequency(const Capture& c, double from, double to, double lo_hz, double hi_hz) {
  const double rate = c.rate;
  hi_hz = std::min(hi_hz, rate / 2);
  std::size_t first = index_at(c, from), last = index_at(c, to);
  if (last < first + kCoarseSegment || lo_hz >= hi_hz)
    throw std::invalid_argument("dominant_frequency: the stretch is too short or the band empty");
  std::vector<double> x(c.samples.begin() + std::ptrdiff_t(first), c.samples.begin() + std::ptrdiff_t(last));
  double mean = 0;
  for (double v : x) mean += v;
  mean /= double(x.size());
  for (double& v : x) v -= mean;

  // Coarse: power summed over short segments, in steps of half their resolution.
  const double coarse_step = rate / double(kCoarseSegment) / 2;
  double best_hz = lo_hz, best = -1;
  for (double hz = lo_hz; hz <= hi_hz; hz += coarse_step) {
    double p = 0;
    for (std::size_t s = 0; s + kCoarseSegment <= x.size(); s += kCoarseSegment) p += power_at(x, s, kCoarseSegment, hz, rate);
    if (p > best) best = p, best_hz = hz;
  }
  // Fine: the whole stretch at once, around the coarse peak.
  double centre = best_hz;
  best = -1;
  for (double hz = centre - 2 * coarse_step; hz <= centre + 2 * coarse_step; hz += kFineStep) {
    double p = power_at(x, 0, x.size(), hz, rate);
    if (p > best) best = p, best_hz = hz;
  }
  return best_hz;
}

double longest_hold(const Capture& c, double from, double to, double level, double tolerance) {
  std::size_t longest = 0, run = 0;
  for (std::size_t i = index_at(c, from), last = index_at(c, to); i < last; ++i) {
    run = std::abs(double(c.samples[i]) - level) <= tolerance ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return double(longest) / c.rate;
}

std::vector<double> rms_envelope(const std::vector<double>& samples, double rate, double from, double window,
                                 std::size_t count, double stretch) {
  std::vector<double> env;
  for (std::size_t k = 0; k < count; ++k) {
    auto a = std::size_t(std::max(0.0, (from + double(k) * window * stretch) * rate));
    auto b = std::size_t(std::max(0.0, (from + double(k + 1) * window * stretch) * rate));
    b = std::min(b, samples.size());
    if (a >= b) {
      env.push_back(0);
      continue;
    }
    double mean = 0, sq = 0;
    for (std::size_t i = a; i < b; ++i) mean += samples[i];
    mean /= double(b - a);
    for (std::size_t i = a; i < b; ++i) sq += (samples[i] - mean) * (samples[i] - mean);
    env.push_back(std::sqrt(sq / double(b - a)));
  }
  return env;
}

std::vector<double> smoothed(const Capture& c, double seconds) {
  std::vector<double> x(c.samples.begin(), c.samples.end());
  auto n = std::max<std::size_t>(1, std::size_t(std::lround(seconds * c.rate)));
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> y(x.size());
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sum += x[i];
      if (i >= n) sum -= x[i - n];
      y[i] = sum / double(std::min(i + 1, n));
    }
    x.swap(y);
  }
  return x;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) throw std::invalid_argument("correlation: series of different lengths");
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size());
  mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace dosbox
