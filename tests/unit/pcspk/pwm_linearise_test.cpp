// pcspk make's PWM linearisation: the predistortion against the trailing-edge pulse, the pre-emphasis
// against the hold of each sample over its output cycles, and the level that fits them to the range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "pcspk/hold_emphasis.h"
#include "pcspk/normalize.h"
#include "pcspk/pwm_linearise.h"

namespace pcspk {
namespace {

constexpr std::size_t kLength = 24;
constexpr std::size_t kReach = 4;  // samples each side the difference reads

std::vector<float> signal(const std::function<double(double)>& f, std::size_t n = kLength) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = float(f(double(i)));
  return v;
}

// A signal, its derivative in samples, and the output cycles and strength it is linearised with:
// inside the reach of either end the output is s + k/(4c)·d(s²)/dn.
struct FormulaRow {
  const char* name;
  std::function<double(double)> s, ds;
  double cycles, strength;
};

class PwmLinearise : public ::testing::TestWithParam<FormulaRow> {};

TEST_P(PwmLinearise, AddsTheFormulasTerm) {
  const FormulaRow& r = GetParam();
  const std::vector<float> in = signal(r.s);
  const std::vector<float> out = pwm_linearise(in, r.cycles, r.strength);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = kReach; i + kReach < in.size(); ++i) {
    const double x = double(i), want = r.s(x) + r.strength / (4 * r.cycles) * 2 * r.s(x) * r.ds(x);
    EXPECT_NEAR(out[i], want, 1e-6) << r.name << " at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PwmLinearise,
    ::testing::Values(
        FormulaRow{"constant", [](double) { return 0.7; }, [](double) { return 0.0; }, 2, 1},
        FormulaRow{"rising_line", [](double n) { return -0.9 + 0.07 * n; }, [](double) { return 0.07; }, 1, 1},
        FormulaRow{"falling_line_slower_rate_class", [](double n) { return 0.8 - 0.05 * n; },
                   [](double) { return -0.05; }, 3.2, 1},
        FormulaRow{"parabola_half_strength", [](double n) { return 0.004 * (n - 11) * (n - 11) - 0.5; },
                   [](double n) { return 0.008 * (n - 11); }, 4, 0.5},
        FormulaRow{"none_at_strength_zero", [](double n) { return std::sin(n); }, [](double) { return 0.0; }, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One sample off zero: the output holds the difference's weights, before the sample with the sign
// that the square rises, after it with the sign that it falls, at k / (4·cycles) times the square.
TEST(PwmLinearise, AnImpulseGivesTheWeightsOfTheDifference) {
  std::vector<float> in(kLength, 0.0f);
  const std::size_t at = kLength / 2;
  in[at] = 0.5f;
  const std::vector<float> out = pwm_linearise(in, 2, 1);
  const double scale = 0.25 * 0.5 * 0.5 / 2;  // k / (4·c) · s²
  const double weights[] = {4.0 / 5, -1.0 / 5, 4.0 / 105, -1.0 / 280};
  EXPECT_FLOAT_EQ(out[at], 0.5f);
  for (std::size_t k = 1; k <= kReach; ++k) {
    EXPECT_NEAR(out[at - k], scale * weights[k - 1], 1e-9) << k;
    EXPECT_NEAR(out[at + k], -scale * weights[k - 1], 1e-9) << k;
  }
  EXPECT_EQ(out[at - kReach - 1], 0.0f);
  EXPECT_EQ(out[at + kReach + 1], 0.0f);
}

// The ends: samples beyond them count as the end's own, so a signal that is flat there is kept there.
TEST(PwmLinearise, FlatEndsStayAsTheyAre) {
  const std::vector<float> in = signal([](double n) { return n < 8 ? -0.3 : (n > 15 ? 0.6 : -0.3 + 0.1125 * (n - 7)); });
  const std::vector<float> out = pwm_linearise(in, 2, 1);
  EXPECT_FLOAT_EQ(out.front(), in.front());
  EXPECT_FLOAT_EQ(out.back(), in.back());
  EXPECT_TRUE(pwm_linearise({}, 2, 1).empty());
}

// The hold's response and the filter against it: nothing to undo at one cycle a sample; at more the
// filter and the hold together stay flat to within 0.5 dB up to 0.8 of half the rate.
TEST(HoldEmphasis, UndoesTheHoldsRollOff) {
  EXPECT_DOUBLE_EQ(hold_response(0, 2), 1);
  EXPECT_NEAR(hold_response(std::numbers::pi, 2), std::cos(std::numbers::pi / 4), 1e-12);  // two cycles
  const std::vector<double> one = hold_emphasis_taps(1);
  EXPECT_NEAR(one[0], 1, 1e-9);
  for (std::size_t k = 1; k < one.size(); ++k) EXPECT_NEAR(one[k], 0, 1e-9) << k;
  for (double cycles : {2.0, 3.2, 4.0}) {
    const std::vector<double> taps = hold_emphasis_taps(cycles);
    for (double share = 0; share <= 0.8; share += 0.05) {
      const double w = share * std::numbers::pi;
      double g = taps[0];
      for (std::size_t k = 1; k < taps.size(); ++k) g += 2 * taps[k] * std::cos(double(k) * w);
      EXPECT_NEAR(20 * std::log10(g * hold_response(w, cycles)), 0, 0.5) << cycles << " cycles at " << share;
    }
  }
}

TEST(HoldEmphasis, KeepsASteadyLevel) {
  const std::vector<float> out = emphasise_highs(std::vector<float>(kLength, 0.4f), 3.2);
  for (float v : out) EXPECT_NEAR(v, 0.4f, 1e-5);
}

// Fitted, the processed peak reaches the end of the range on its side and nothing lies beyond; not
// fitted, the gain stays as given; not linearised, it is the plain gain.
TEST(LevelForPwm, FitsTheProcessedPeakToTheRange) {
  const std::vector<float> tone = signal([](double n) { return 0.3 * std::sin(2.3 * n); }, 400);
  for (double cycles : {1.0, 2.0, 4.0}) {
    std::vector<float> v = tone;
    const double gain = level_for_pwm(v, normalizing_gain(tone), true, cycles, pcspk::kPwmLinearisation);
    EXPECT_NEAR(normalizing_gain(v), 1, 1e-6) << cycles;
    EXPECT_LT(gain, normalizing_gain(tone)) << cycles;  // the correction lifts the peaks
    for (float x : v) ASSERT_TRUE(x >= kLowestValue && x <= kHighestValue) << cycles;
  }
  std::vector<float> fixed = tone;
  EXPECT_EQ(level_for_pwm(fixed, 2.0, false, 2, pcspk::kPwmLinearisation), 2.0);
  // A NaN (the quantiser's rest level) is taken as 0 and reaches none of its neighbours.
  std::vector<float> holed = tone, zeroed = tone;
  holed[200] = NAN;
  zeroed[200] = 0;
  level_for_pwm(holed, 1.0, false, 2, pcspk::kPwmLinearisation);
  level_for_pwm(zeroed, 1.0, false, 2, pcspk::kPwmLinearisation);
  for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_FLOAT_EQ(holed[i], zeroed[i]) << i;
  std::vector<float> plain = tone;
  EXPECT_EQ(level_for_pwm(plain, 2.0, true, 2, 0), 2.0);
  for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_FLOAT_EQ(plain[i], 2 * tone[i]);
}

}  // namespace
}  // namespace pcspk
