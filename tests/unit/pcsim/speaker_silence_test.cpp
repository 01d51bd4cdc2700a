// The render hears what a listener hears: a PWM carrier above hearing at a constant duty (the
// player's output of silence) renders as silence, with no tone in 20 Hz-18 kHz above -90 dBFS. A
// render that integrates the level too coarsely before it band-limits folds the carrier's
// harmonics back into the audible band as steady tones.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "pcsim/speaker.h"

namespace pcsim {
namespace {

constexpr unsigned kRate = 44'100;
constexpr double kPitHz = 1'193'182;  // edges land on the timer's clock, as the machine's do
constexpr double kSeconds = 1.5;
constexpr std::size_t kWindow = std::size_t(1) << 15;  // the FFT's length, from the middle of the render
constexpr double kLowHz = 20, kHighHz = 18'000;
constexpr double kCeilingDb = -90;

struct Carrier {
  const char* name;
  double hz;     // the output cycle's rate: the image's rate times the cycles per sample
  double duty;   // of the level held at rest
};

// The loudest tone in [kLowHz, kHighHz] of `x` around its middle, in dBFS of a full-scale sine
// (Hann window).
double loudest_tone_db(const std::vector<float>& x) {
  const std::size_t from = (x.size() - kWindow) / 2;
  std::vector<float> in(kWindow);
  std::vector<std::complex<float>> out(kWindow / 2 + 1);
  for (std::size_t i = 0; i < kWindow; ++i)
    in[i] = x[from + i] * float(0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kWindow)));
  const std::unique_ptr<fftwf_plan_s, void (*)(fftwf_plan)> plan(
      fftwf_plan_dft_r2c_1d(int(kWindow), in.data(), reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE),
      &fftwf_destroy_plan);
  fftwf_execute(plan.get());
  double loudest = -300;
  const double full_scale = double(kWindow) / 4;  // a unit sine's bin under a Hann window
  for (std::size_t k = 1; k < out.size(); ++k) {
    const double hz = double(k) * kRate / double(kWindow);
    if (hz < kLowHz || hz > kHighHz) continue;
    loudest = std::max(loudest, 20 * std::log10(std::abs(out[k]) / full_scale + 1e-30));
  }
  return loudest;
}

class SilentCarrier : public testing::TestWithParam<Carrier> {};

TEST_P(SilentCarrier, RendersNoAudibleTone) {
  const Carrier& c = GetParam();
  Speaker s;
  // A whole number of timer clocks a cycle, as a loop of fixed length plays it: a steady carrier.
  const double period = std::round(kPitHz / c.hz), high = std::round(c.duty * period);
  for (double clock = 0; clock < kSeconds * kPitHz; clock += period) {
    s.set_level(clock / kPitHz, true);
    s.set_level((clock + high) / kPitHz, false);
  }
  EXPECT_LT(loudest_tone_db(s.render(kSeconds, kRate)), kCeilingDb);
}

INSTANTIATE_TEST_SUITE_P(Carriers, SilentCarrier,
                         testing::Values(Carrier{"rate_11025_at_3_2_cycles", 11'025 * 3.2, 0.5},
                                         Carrier{"rate_11025_at_2_cycles", 11'025 * 2.0, 0.3},
                                         Carrier{"rate_22050_one_cycle", 22'050, 0.45},
                                         Carrier{"xt_rate_11025", 11'025 * 2.0, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim
