// A cap on the gain normalising may apply. Normalising scales the peak to the player's range; audio
// that is near silence (a recording of nothing but dither, ±1 LSB) would be raised by some 80 dB,
// its noise floor turned into full-scale sound. Above the cap pcspk holds the gain and warns;
// --gain gives any gain on purpose.
#pragma once

#include <optional>

namespace pcspk {

constexpr double kMaxNormalizingGainDb = 40;

struct NormalizingGain {
  double gain = 1;                   // the gain to apply
  std::optional<double> wanted_db;   // set when normalising wanted more than the cap
};

NormalizingGain capped_normalizing_gain(double wanted);

}  // namespace pcspk
