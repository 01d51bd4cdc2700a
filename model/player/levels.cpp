// Mean level, LevelTable and its smoothing. Unsigned 16-bit arithmetic with 32-bit products; every
// division drops its remainder except where it says it rounds.
#include "model/player/levels.h"

namespace player::model {
namespace {

// Quotient rounded to nearest, halves up.
uint16_t rounded(uint32_t n, uint32_t d) {
  const uint32_t q = n / d;
  return uint16_t(2 * (n - q * d) >= d ? q + 1 : q);
}

void shape_linear(PlayerState& s, uint16_t v) {
  const uint16_t offset = uint16_t(kMiddleLevel - uint32_t(kLinearMidScale) * v / kVolumeMax);
  for (uint16_t i = 0; i < kLevels; ++i) s.level_table[i] = uint8_t(uint32_t(i) * v / kVolumeIdentity + offset);
}

void shape_curve(PlayerState& s, uint16_t v, uint16_t mean) {
  const int16_t d = int16_t(uint32_t(kKneeSpread) * (v - kVolumeIdentity) / kVolumeIdentity + kLowKnee);
  const int16_t shift = int16_t(mean - kCurveCentre);
  int16_t x1 = int16_t(d + shift);
  int16_t x2 = int16_t(256 - d + shift);  // from d, not from the centred x1
  if (x1 < int16_t(kLowKneeMin)) x1 = kLowKneeMin;
  if (x1 > int16_t(kLowKneeMax)) x1 = kLowKneeMax;
  if (x2 < int16_t(kHighKneeMin)) x2 = kHighKneeMin;
  if (x2 > int16_t(kHighKneeMax)) x2 = kHighKneeMax;
  // Now 1 <= x1 < x2 <= 254: every segment holds an entry and no divisor is 0.
  const uint16_t lo = uint16_t(x1), hi = uint16_t(x2);
  uint8_t* table = s.level_table;
  for (uint16_t i = 0; i < lo; ++i) table[i] = uint8_t(uint32_t(i) * kLowKnee / lo);
  for (uint16_t i = lo; i < hi; ++i) table[i] = uint8_t(uint32_t(i - lo) * kCurveRise / (hi - lo) + kLowKnee);
  for (uint16_t i = hi; i < kLevels; ++i) table[i] = uint8_t(uint32_t(i - hi) * kLowKnee / (kTopLevel - hi) + kHighKnee);
}

}  // namespace

uint16_t mean_of(std::span<const uint8_t> samples) {
  if (samples.empty()) return kMeanOfNothing;
  uint32_t total = 0;
  for (uint8_t v : samples) total += v;
  return rounded(total, uint32_t(samples.size()));
}

// A sound without samples (bank count 0) has no mean; its table is built as for the middle level
// 128, and nothing divides by 0.
uint16_t mean_level(const PlayerState& s, const Memory& m) {
  if (s.bank_count == 0) return kMeanOfNothing;
  return mean_of(m.bytes(s.bank_bases[0], 0, s.bank_lengths[0]));
}

uint16_t smoothing_half_width(uint16_t volume) {
  return uint16_t(uint32_t(volume - kVolumeIdentity) * kHalfWidthRange / kVolumeIdentity + kMinHalfWidth);
}

void shape_level_table(PlayerState& s, uint16_t mean) {
  const uint16_t v = s.volume_setting;
  if (v <= kVolumeIdentity)
    shape_linear(s, v);
  else
    shape_curve(s, v, mean);
}

void build_level_table(PlayerState& s, uint16_t mean) {
  if (s.volume_setting > kVolumeMax) s.volume_setting = kVolumeMax;
  shape_level_table(s, mean);
  if (s.volume_setting > kVolumeIdentity) {
    const uint16_t k = smoothing_half_width(s.volume_setting);
    for (uint16_t pass = 0; pass < kSmoothingPasses; ++pass) smooth_level_table(s, k);
  }
}

// Centred (h = k / 2 ahead), cut short at the left edge and continued past entry 255 with copies of
// it. The window sum runs: one value enters and one leaves per position, so the cost per entry does
// not grow with k.
void smooth_level_table(PlayerState& s, uint16_t k) {
  if (k >= kSmoothRing) k = kSmoothRing - 1;  // the ring and the work array bound the window
  for (uint16_t i = 0; i < kLevels; ++i) s.smoothing_work[i] = s.level_table[i];
  for (uint16_t i = kLevels; i < kSmoothWork; ++i) s.smoothing_work[i] = s.level_table[kLevels - 1];

  for (uint16_t i = 0; i < kSmoothRing; ++i) s.ring[i] = 0;
  s.window_sum = 0;
  s.write_position = 0;
  s.window_full = 0;

  const uint16_t h = k / 2;
  for (uint16_t p = 0; p < kLevels + h; ++p) {
    const uint8_t w = s.smoothing_work[p];
    s.window_sum = uint16_t(s.window_sum + w - s.ring[s.write_position]);
    s.ring[s.write_position] = w;
    if (s.write_position == k) {
      s.write_position = 0;
      s.window_full = 1;
    } else {
      ++s.write_position;
    }
    const uint16_t divisor = s.window_full ? uint16_t(k + 1) : uint16_t(p + 1);
    if (p >= h) s.level_table[p - h] = uint8_t(rounded(s.window_sum, divisor));
  }
}

}  // namespace player::model
