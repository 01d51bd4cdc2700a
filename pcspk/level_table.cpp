#include "pcspk/level_table.h"

#include <algorithm>
#include <vector>

namespace pcspk {
namespace {

constexpr unsigned kMaxVolume = 200;
constexpr unsigned kIdentity = 100;
constexpr int kMiddle = 127;
constexpr int kLowKnee = 24;
constexpr int kHighKnee = 231;
constexpr int kKneeSpread = 103;
constexpr int kPasses = 4;
constexpr int kPastTheEnd = 100;  // copies of the last entry the averages reach beyond it

unsigned rounded(unsigned sum, unsigned count) { return sum / count + (2 * (sum % count) >= count ? 1 : 0); }

// One moving average of half-width k: entry j becomes the rounded mean of the entries
// max(0, j + k/2 - k) .. j + k/2, continued past 255 with copies of entry 255.
void smooth(LevelTable& t, int k) {
  std::vector<unsigned> work(t.begin(), t.end());
  work.resize(256 + kPastTheEnd, t[255]);
  const int h = k / 2;
  LevelTable out{};
  for (int j = 0; j < 256; ++j) {
    const int first = std::max(0, j + h - k), last = j + h;
    unsigned sum = 0;
    for (int p = first; p <= last; ++p) sum += work[std::size_t(p)];
    out[std::size_t(j)] = uint8_t(rounded(sum, unsigned(last - first + 1)));
  }
  t = out;
}

}  // namespace

uint8_t mean_level(std::span<const uint8_t> bank0) {
  if (bank0.empty()) return 0;
  uint64_t sum = 0;
  for (uint8_t s : bank0) sum += s;
  const uint64_t n = bank0.size();
  return uint8_t(sum / n + (2 * (sum % n) >= n ? 1 : 0));
}

LevelTable level_table(uint16_t volume, uint8_t mean) {
  const int v = std::min<int>(volume, kMaxVolume);
  LevelTable t{};
  if (v <= int(kIdentity)) {
    const int offset = kMiddle - 255 * v / 200;
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = uint8_t(i * v / 100 + offset);
    return t;
  }
  const int d = kKneeSpread * (v - 100) / 100 + kLowKnee;
  const int shift = int(mean) - 128;
  const int x1 = std::clamp(d + shift, 1, 253);
  const int x2 = std::clamp(256 - d + shift, 2, 254);
  for (int i = 0; i < 256; ++i) {
    int level;
    if (i < x1)
      level = i * kLowKnee / x1;
    else if (i < x2)
      level = (i - x1) * (kHighKnee - kLowKnee) / (x2 - x1) + kLowKnee;
    else
      level = (i - x2) * (255 - kHighKnee) / (255 - x2) + kHighKnee;
    t[std::size_t(i)] = uint8_t(level);
  }
  const int k = (v - 100) * 30 / 100 + 10;
  for (int pass = 0; pass < kPasses; ++pass) smooth(t, k);
  return t;
}

}  // namespace pcspk
