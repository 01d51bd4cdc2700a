#include "bench/fidelity_measures.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace fidelity {
namespace {

constexpr double kSegFloor = -10, kSegCeiling = 35;  // dB, the usual clamp of a frame's SNR
constexpr double kSilentFrameDb = -40;               // frames this far below the loudest are left out
constexpr double kTiny = 1e-30;                      // keeps the logarithms finite
constexpr double kSearchShare = 0.01;                // the fundamental is searched within ±1 % of its nominal
constexpr int kSearchSteps = 60;                     // golden-section steps: far below a millihertz
constexpr double kSecond = 2;                        // the second harmonic's multiple

double db(double power_ratio) { return 10 * std::log10(std::max(power_ratio, kTiny)); }

struct Fit {
  double power = 0;     // of the fitted sinusoid
  double residual = 0;  // of what is left, the mean taken out
};

// The least-squares sinusoid at `hz` (cosine, sine and a constant) over [from, to).
Fit fit_sinusoid(std::span<const float> a, double rate, double hz, std::size_t from, std::size_t to) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, x1 = 0, c1 = 0, s1 = 0, xx = 0;
  const double n = double(to - from), w = 2 * std::numbers::pi * hz / rate;
  for (std::size_t i = from; i < to; ++i) {
    const double c = std::cos(w * double(i)), s = std::sin(w * double(i)), x = a[i];
    cc += c * c, ss += s * s, cs += c * s, xc += x * c, xs += x * s, x1 += x, c1 += c, s1 += s, xx += x * x;
  }
  // Normal equations for x ≈ p·c + q·s + r, solved by Cramer's rule.
  const double m[3][3] = {{cc, cs, c1}, {cs, ss, s1}, {c1, s1, n}};
  const double v[3] = {xc, xs, x1};
  const auto det = [](const double k[3][3]) {
    return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
           k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
  };
  const double d = det(m);
  double coef[3];
  for (int col = 0; col < 3; ++col) {
    double k[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) k[r][c] = c == col ? v[r] : m[r][c];
    coef[col] = det(k) / d;
  }
  const double explained = coef[0] * xc + coef[1] * xs + coef[2] * x1;  // of the projection, DC included
  return {.power = (coef[0] * coef[0] + coef[1] * coef[1]) / 2, .residual = std::max(0.0, (xx - explained) / n)};
}

}  // namespace

Quality quality(std::span<const float> want, std::span<const float> got, std::size_t from, std::size_t to,
                std::size_t frame) {
  to = std::min({to, want.size(), got.size()});
  if (to <= from) return {};
  double mw = 0, mg = 0;
  for (std::size_t i = from; i < to; ++i) mw += want[i], mg += got[i];
  mw /= double(to - from), mg /= double(to - from);
  double wg = 0, gg = 0;
  for (std::size_t i = from; i < to; ++i) wg += (want[i] - mw) * (got[i] - mg), gg += (got[i] - mg) * (got[i] - mg);
  const double gain = gg > 0 ? wg / gg : 0;
  double signal = 0, noise = 0;
  std::vector<std::pair<double, double>> frames;
  for (std::size_t f = from; f + frame <= to; f += frame) {
    double s = 0, e2 = 0;
    for (std::size_t i = f; i < f + frame; ++i) {
      const double w = want[i] - mw, e = w - gain * (got[i] - mg);
      s += w * w, e2 += e * e;
    }
    frames.push_back({s, e2});
    signal += s, noise += e2;
  }
  double loudest = 0;
  for (auto [s, n] : frames) loudest = std::max(loudest, s);
  double seg = 0;
  int counted = 0;
  for (auto [s, n] : frames) {
    if (s <= 0 || db(s / loudest) < kSilentFrameDb) continue;
    seg += std::clamp(db(s / std::max(n, kTiny)), kSegFloor, kSegCeiling);
    ++counted;
  }
  return {db(signal / std::max(noise, kTiny)), counted ? seg / counted : 0};
}

Distortion distortion(std::span<const float> audio, double rate, double hz, std::size_t from, std::size_t to) {
  to = std::min(to, audio.size());
  if (to <= from) return {};
  // Golden-section search for the frequency that leaves the least residual.
  const double golden = (std::sqrt(5.0) - 1) / 2;
  double lo = hz * (1 - kSearchShare), hi = hz * (1 + kSearchShare);
  const auto residual = [&](double f) { return fit_sinusoid(audio, rate, f, from, to).residual; };
  double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo), ra = residual(a), rb = residual(b);
  for (int step = 0; step < kSearchSteps; ++step) {
    if (ra < rb) hi = b, b = a, rb = ra, a = hi - golden * (hi - lo), ra = residual(a);
    else lo = a, a = b, ra = rb, b = lo + golden * (hi - lo), rb = residual(b);
  }
  const double found = (lo + hi) / 2;
  const Fit f = fit_sinusoid(audio, rate, found, from, to);
  const Fit h2 = fit_sinusoid(audio, rate, kSecond * found, from, to);
  return {.thd_n = db(f.residual / std::max(f.power, kTiny)), .second = db(h2.power / std::max(f.power, kTiny)),
          .hz = found};
}

std::vector<float> ideal_quantised(std::span<const float> audio, unsigned bits) {
  float peak = 0;
  for (float v : audio) peak = std::max(peak, std::abs(v));
  const double half_levels = double(1u << (bits - 1));
  std::vector<float> out(audio.size());
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const double x = peak > 0 ? audio[i] / peak : 0;
    out[i] = float(std::clamp(std::round(x * half_levels), -half_levels, half_levels - 1) / half_levels);
  }
  return out;
}

double peak_dbfs(std::span<const float> audio, std::size_t from, std::size_t to) {
  to = std::min(to, audio.size());
  double peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, double(std::abs(audio[i])));
  return peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
}

double largest_step_dbfs(std::span<const float> audio, std::size_t from, std::size_t to) {
  to = std::min(to, audio.size());
  double step = 0;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    step = std::max(step, double(std::abs(audio[i] - audio[i - 1])));
  return step > 0 ? 20 * std::log10(step) : -HUGE_VAL;
}

std::vector<float> resample(std::span<const float> in, double from, double to) {
  std::vector<float> out(std::size_t(double(in.size()) * to / from) + 16);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  if (soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io,
                                    &q, nullptr))
    throw std::runtime_error(e);
  out.resize(done);
  return out;
}

}  // namespace fidelity
