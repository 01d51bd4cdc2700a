/*
 * Finds the shift between two signals by computing their cross-correlation at all lags at once
 * through the FFT, then scanning the allowed lags for the largest magnitude.
 */
#include "pcspk/alignment.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pcspk {
namespace {

struct PlanDeleter {
  void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};
using Plan = std::unique_ptr<fftwf_plan_s, PlanDeleter>;

std::size_t fft_size(std::size_t n) {
  std::size_t s = 1;
  while (s < n) s *= 2;
  return s;
}

}  // namespace

long best_lag(std::span<const float> render, std::span<const float> source, long min_lag, long max_lag) {
  if (render.empty() || source.empty() || min_lag > max_lag) return 0;
  // Zero padding to at least the summed length keeps the circular correlation from wrapping one
  // lag onto another. Lengths 6 and 3 need 9 and get 16.
  const std::size_t n = fft_size(render.size() + source.size());
  std::vector<float> a(n, 0.0f), b(n, 0.0f), c(n);
  std::copy(render.begin(), render.end(), a.begin());
  std::copy(source.begin(), source.end(), b.begin());
  std::vector<std::complex<float>> fa(n / 2 + 1), fb(n / 2 + 1);
  auto* ca = reinterpret_cast<fftwf_complex*>(fa.data());
  auto* cb = reinterpret_cast<fftwf_complex*>(fb.data());
  Plan pa(fftwf_plan_dft_r2c_1d(int(n), a.data(), ca, FFTW_ESTIMATE));
  Plan pb(fftwf_plan_dft_r2c_1d(int(n), b.data(), cb, FFTW_ESTIMATE));
  if (!pa || !pb) throw std::runtime_error("cannot plan the FFT");
  fftwf_execute(pa.get());
  fftwf_execute(pb.get());
  for (std::size_t k = 0; k < fa.size(); ++k) fa[k] *= std::conj(fb[k]);  // correlation: A · conj(B)
  Plan pc(fftwf_plan_dft_c2r_1d(int(n), ca, c.data(), FFTW_ESTIMATE));
  if (!pc) throw std::runtime_error("cannot plan the FFT");
  fftwf_execute(pc.get());
  // c[lag mod n] = sum over i of render[i + lag] · source[i]
  long best = min_lag;
  float best_value = -HUGE_VALF;
  // Lags outside these bounds have no overlapping samples. Negative ones sit at the end of the
  // array: with n = 16, lag -2 reads c[14]. FFTW leaves the values scaled by n, which does not
  // move the peak.
  for (long lag = std::max(min_lag, -long(source.size()) + 1); lag <= std::min(max_lag, long(render.size()) - 1); ++lag) {
    // Either polarity: the byte-count loops play the sound upside down.
    const float v = std::abs(c[std::size_t((lag % long(n) + long(n)) % long(n))]);
    // Of equal peaks the smallest lag wins; if no lag in the range overlaps, min_lag is returned.
    if (v > best_value) best_value = v, best = lag;
  }
  return best;
}

}  // namespace pcspk
