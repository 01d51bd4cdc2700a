// Where one signal sits in another: the lag at which their cross-correlation peaks, found with
// FFTW. pcspk run --compare and the fidelity benchmark put a source beneath its render with it.
#pragma once

#include <span>

namespace pcspk {

// The lag, in samples, that best lines `source` up with `render` (both at one rate): source sample
// i matches render sample i + lag. Lags from `min_lag` to `max_lag` are searched.
long best_lag(std::span<const float> render, std::span<const float> source, long min_lag, long max_lag);

}  // namespace pcspk
