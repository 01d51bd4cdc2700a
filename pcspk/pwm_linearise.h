// PWM linearisation, the stage of pcspk make between levelling and quantising. The player plays each
// sample as pulses that start at the beginning of every output cycle and last in proportion to the
// level (a trailing-edge pulse): a wider pulse also sits later in its cycle, so the speaker plays the
// signal (delayed by half a cycle) less (T/4)·d(s²)/dt, a second harmonic that grows 6 dB an octave
// (s the sample centred on zero, T one output cycle). Storing s + k·(T/4)·d(s²)/dt instead undoes it,
// k the share of the cycle the pulse widths span on the machine. The stage first lifts the highs that
// the player's hold of each sample over its cycles rolls off (hold_emphasis.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pcspk {

// The share k that pcspk make uses. On the fast machines the first spin count spans nearly the whole
// pulse period, and 1 leaves the least distortion there (a 1 kHz tone: its second harmonic from
// −23.5 to −60 dBc). The slow ones span less (the AT about three quarters, the XT an eighth) and are
// bounded by their few pulse widths rather than by this harmonic.
constexpr double kPwmLinearisation = 1.0;

// The share for a volume setting: below 100 the level table flattens the levels towards the middle
// by volume / 100, so the pulse widths span that share of their range and the harmonic shrinks with
// it; from 100 up the widths span their whole range (the contrast curve steepens the middle).
double linearisation_strength(uint16_t volume);

// s + k·(T/4)·d(s²)/dt for samples of `cycles_per_sample` output cycles each, T one output cycle:
// y[n] = s[n] + k / (4·cycles_per_sample) · D(s²)[n], D the eighth-order central difference (exact
// for polynomials up to degree 8, within 0.3 % of the true derivative up to a third of the rate),
// the samples beyond either end taken as the end's own.
std::vector<float> pwm_linearise(std::span<const float> samples, double cycles_per_sample, double strength);

// The samples scaled by `gain` and, with a `strength` above 0, emphasised against the hold and
// linearised with that share. With `fit` the gain is then adjusted so that the processed peak just
// reaches the end of the player's range on its side (both stages move the peaks): nothing clips.
// Returns the gain used.
double level_for_pwm(std::vector<float>& samples, double gain, bool fit, double cycles_per_sample, double strength);

}  // namespace pcspk
