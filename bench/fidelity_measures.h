// The measures of the fidelity bench: how near a render comes to its source (SNR, segmental SNR), a
// tone's distortion (THD+N, second harmonic), the ideal N-bit references, and the level and steps of
// a render in a stretch of it (pops, clicks). Measurements only: they decide nothing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace fidelity {

struct Quality {
  double snr = 0, seg = 0;  // dB
};

// SNR of `got` against `want` over [from, to), with the gain (and sign) that fits best and the means
// taken out; segmental SNR over frames of `frame` samples.
Quality quality(std::span<const float> want, std::span<const float> got, std::size_t from, std::size_t to,
                std::size_t frame);

struct Distortion {
  double thd_n = 0;   // dB: all but the fundamental (and DC) against the fundamental
  double second = 0;  // dBc: the second harmonic
  double hz = 0;      // the fundamental as found
};

// The distortion of a tone near `hz` in [from, to) of `audio` at `rate`: the fundamental is fitted by
// least squares at the frequency (searched around `hz`) that leaves the least residual.
Distortion distortion(std::span<const float> audio, double rate, double hz, std::size_t from, std::size_t to);

// `audio` scaled so that its peak fills [-1, 1], rounded to `bits` bits, and back: an ideal
// converter of that many bits.
std::vector<float> ideal_quantised(std::span<const float> audio, unsigned bits);

// The largest |value| over [from, to), in dB of full scale (-inf for none).
double peak_dbfs(std::span<const float> audio, std::size_t from, std::size_t to);
// The largest difference between neighbours over [from, to), in dB of full scale.
double largest_step_dbfs(std::span<const float> audio, std::size_t from, std::size_t to);

// `in` resampled by libsoxr from `from` to `to` Hz (its low-pass band-limits it to half the lower).
std::vector<float> resample(std::span<const float> in, double from, double to);

}  // namespace fidelity
