// The RateClass chosen from the sample rate, and the StepPattern each class selects: the output
// loops advance one sample every one, two, about three or four output cycles.
#pragma once

#include <stdint.h>

namespace player {

// Classes, by the first bound the rate is above.
constexpr uint16_t kRateAbove22000 = 15000;
constexpr uint16_t kRateAbove11000 = 9000;
constexpr uint16_t kRateAbove7333 = 6000;
constexpr uint16_t kRateClass22000 = 22000;
constexpr uint16_t kRateClass11000 = 11000;
constexpr uint16_t kRateClass7333 = 7333;
constexpr uint16_t kRateClass5500 = 5500;

// Step patterns: the loops rotate a working copy right by one bit per cycle and advance on the bit
// that leaves bit 0.
constexpr uint16_t kPatternEvery = 0xFFFF;    // one output cycle per sample
constexpr uint16_t kPatternSecond = 0xAAAA;   // two
constexpr uint16_t kPatternThirds = 0x9248;   // 16 cycles for 5 samples
constexpr uint16_t kPatternFourth = 0x8888;   // four

constexpr uint16_t rate_class_for(uint16_t sample_rate) {
  if (sample_rate > kRateAbove22000) return kRateClass22000;
  if (sample_rate > kRateAbove11000) return kRateClass11000;
  if (sample_rate > kRateAbove7333) return kRateClass7333;
  return kRateClass5500;
}

// By equality: any class value other than the first three advances every fourth cycle.
constexpr uint16_t step_pattern_for(uint16_t rate_class) {
  switch (rate_class) {
    case kRateClass22000: return kPatternEvery;
    case kRateClass11000: return kPatternSecond;
    case kRateClass7333: return kPatternThirds;
    default: return kPatternFourth;
  }
}

// Output cycles per sample of a pattern: 16 cycles, divided by the advances in them.
constexpr double cycles_per_sample(uint16_t pattern) {
  return 16.0 / __builtin_popcount(pattern);
}

}  // namespace player
