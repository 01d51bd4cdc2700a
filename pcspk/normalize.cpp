#include "pcspk/normalize.h"

#include <algorithm>
#include <cmath>

#include "pcspk/level_table.h"

namespace pcspk {

double normalizing_gain(std::span<const float> audio) {
  float highest = 0, lowest = 0;
  for (float v : audio) {
    if (std::isnan(v)) continue;
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  double gain = HUGE_VAL;
  if (highest > 0) gain = std::min(gain, double(kHighestValue) / highest);
  if (lowest < 0) gain = std::min(gain, double(kLowestValue) / lowest);
  return std::isfinite(gain) ? gain : 1.0;
}

double normalizing_share(uint16_t volume, bool packed) {
  if (packed) return 1.0;
  // The slope over a span around the middle wide enough to average out the table's rounding; the
  // mean's place does not change the curve's shape, only where it sits.
  constexpr unsigned kMiddle = 128, kHalfSpan = 16;
  const LevelTable t = level_table(volume, kMiddle);
  const double slope =
      double(played_level(t, kMiddle + kHalfSpan) - played_level(t, kMiddle - kHalfSpan)) / (2 * kHalfSpan);
  return slope > 1 ? 1 / slope : 1.0;
}

double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
double gain_to_db(double gain) { return 20.0 * std::log10(gain); }

void apply_gain(std::span<float> audio, double gain) {
  if (gain == 1.0) return;
  for (float& v : audio) v = float(double(v) * gain);
}

}  // namespace pcspk
