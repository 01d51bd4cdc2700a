// The speaker responses of the render: flat is the exact render (the level, freed of DC, scaled),
// cone attenuates a PWM's components as its filters' model says.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pcsim/speaker.h"

namespace {

using pcsim::Speaker;
using pcsim::SpeakerResponse;

constexpr unsigned kRate = 44100;
constexpr double kCarrierHz = 100'000;  // far above what the render keeps
constexpr double kSeconds = 0.5;
constexpr double kSettled = 0.1;  // s: the high-passes' start is over

// A PWM whose duty carries two tones of equal depth.
Speaker two_tone_pwm(double low_hz, double high_hz) {
  Speaker s;
  const double period = 1 / kCarrierHz;
  for (double t = 0; t < kSeconds; t += period) {
    const double duty = 0.5 + 0.2 * std::sin(2 * std::numbers::pi * low_hz * t) +
                        0.2 * std::sin(2 * std::numbers::pi * high_hz * t);
    s.set_level(t, true);
    s.set_level(t + duty * period, false);
  }
  return s;
}

// Amplitude of the component at `hz` (a whole number of cycles in the window).
double amplitude(const std::vector<float>& x, double hz) {
  const auto from = std::size_t(kSettled * kRate), to = std::size_t(kSeconds * kRate) - 100;
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double a = 2 * std::numbers::pi * hz * double(i) / kRate;
    re += x[i] * std::cos(a);
    im += x[i] * std::sin(a);
  }
  return 2 * std::hypot(re, im) / double(to - from);
}

// Butterworth magnitudes at the frequency the bilinear transform maps `hz` to, with the corner
// kept where it is (the filters are designed that way for the audio rate).
double warped(double hz) { return std::tan(std::numbers::pi * hz / kRate); }
double low_pass(double hz, double corner, int order) {
  return 1 / std::sqrt(1 + std::pow(warped(hz) / warped(corner), 2 * order));
}
double high_pass(double hz, double corner, int order) {
  return 1 / std::sqrt(1 + std::pow(warped(corner) / warped(hz), 2 * order));
}
double cone_model(double hz) {
  using M = pcsim::ConeModel;
  return high_pass(hz, M::kHighPassHz, M::kHighPassOrder) * low_pass(hz, M::kLowPassHz, M::kLowPassOrder);
}
double db(double v) { return 20 * std::log10(v); }

TEST(SpeakerResponse, ConeAttenuatesTenKilohertzAgainstOneByTheModelsAmount) {
  const Speaker s = two_tone_pwm(1000, 10000);
  const auto flat = s.render(kSeconds + 0.01, kRate, SpeakerResponse::Flat);
  const auto cone = s.render(kSeconds + 0.01, kRate, SpeakerResponse::Cone);
  const double flat_ratio = db(amplitude(flat, 10000) / amplitude(flat, 1000));
  const double cone_ratio = db(amplitude(cone, 10000) / amplitude(cone, 1000));
  const double model = db(cone_model(10000) / cone_model(1000));
  EXPECT_LT(model, -25);  // about 26 dB for a third order an octave and a bit above 4.3 kHz
  EXPECT_NEAR(cone_ratio - flat_ratio, model, 0.5);
  EXPECT_NEAR(std::abs(flat_ratio), 0, 1) << "the flat render keeps both tones";
  // The filters' own account of themselves agrees with the model.
  EXPECT_NEAR(db(pcsim::speaker_response_gain(SpeakerResponse::Cone, kRate, 10000)), db(cone_model(10000)), 0.05);
  EXPECT_NEAR(db(pcsim::speaker_response_gain(SpeakerResponse::Cone, kRate, 4300)), -3.01, 0.05);
  EXPECT_NEAR(db(pcsim::speaker_response_gain(SpeakerResponse::Cone, kRate, 120)), -3.01 + db(low_pass(120, 4300, 3)),
              0.05);
}

TEST(SpeakerResponse, ConeTakesTheLowsBelowItsResonance) {
  const Speaker s = two_tone_pwm(40, 1000);
  const auto cone = s.render(kSeconds + 0.01, kRate, SpeakerResponse::Cone);
  const auto flat = s.render(kSeconds + 0.01, kRate, SpeakerResponse::Flat);
  const double change = db(amplitude(cone, 40) / amplitude(cone, 1000)) - db(amplitude(flat, 40) / amplitude(flat, 1000));
  EXPECT_NEAR(change, db(cone_model(40) / cone_model(1000)), 1.0);  // some 19 dB
}

// Flat is the render as it always was: the level freed of DC by y[n] = x[n] - x[n-1] + r y[n-1],
// scaled by the gain, and the default.
TEST(SpeakerResponse, FlatIsTheExactRender) {
  const Speaker s = two_tone_pwm(1000, 10000);
  const auto flat = s.render(kSeconds, kRate, SpeakerResponse::Flat);
  EXPECT_EQ(flat, s.render(kSeconds, kRate));
  const auto levels = s.levels(kSeconds, kRate);
  ASSERT_EQ(levels.size(), flat.size());
  const double r = std::exp(-2.0 * std::numbers::pi * Speaker::kDcCutoffHz / kRate);
  double prev = 0, y = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    y = double(levels[i]) - prev + r * y;
    prev = levels[i];
    ASSERT_EQ(flat[i], float(std::clamp(y * Speaker::kGain, -1.0, 1.0))) << i;
  }
}

TEST(SpeakerResponse, Names) {
  EXPECT_EQ(pcsim::parse_speaker_response("flat"), SpeakerResponse::Flat);
  EXPECT_EQ(pcsim::parse_speaker_response("cone"), SpeakerResponse::Cone);
  EXPECT_FALSE(pcsim::parse_speaker_response("Cone"));
  EXPECT_STREQ(pcsim::speaker_response_name(SpeakerResponse::Cone), "cone");
}

}  // namespace
