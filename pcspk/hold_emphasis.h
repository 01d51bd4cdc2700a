// Inverse-sinc pre-emphasis, a stage of pcspk make before the PWM linearisation. The player plays
// each sample for several output cycles alike (its rate class's cycles per sample), which holds it like
// a short box and rolls the highs off towards half the rate (1.5 dB at 4 kHz of an 11,025 Hz sound,
// 2 cycles a sample; none at 1 cycle a sample). A short symmetric filter with the inverse response
// undoes that before the samples are stored.
#pragma once

#include <span>
#include <vector>

namespace pcspk {

// The hold's response at `omega` (radians a sample, 0 to π) for `cycles_per_sample` cycles alike:
// |sin(ω/2) / (c·sin(ω/(2c)))|, 1 at ω = 0 and for c = 1.
double hold_response(double omega, double cycles_per_sample);

// The filter's taps h[0..M] (h[-k] = h[k]): a windowed cosine series of 1 / hold_response, its gain
// at 0 Hz exactly 1.
std::vector<double> hold_emphasis_taps(double cycles_per_sample);

// `samples` through the filter, the samples beyond either end taken as the end's own.
std::vector<float> emphasise_highs(std::span<const float> samples, double cycles_per_sample);

}  // namespace pcspk
