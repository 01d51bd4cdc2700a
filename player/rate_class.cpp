// The RateClass chosen from the sample rate, and the StepPattern each class selects.
#include "player/output.h"
#include "player/state.h"

namespace player {

namespace {
constexpr uint16_t kRateAbove22000 = 15000;  // a rate above this plays every cycle
constexpr uint16_t kRateAbove11000 = 9000;
constexpr uint16_t kRateAbove7333 = 6000;
}  // namespace

uint16_t rate_class_for(uint16_t sample_rate) {
  if (sample_rate > kRateAbove22000) return kRateClass22000;
  if (sample_rate > kRateAbove11000) return kRateClass11000;
  if (sample_rate > kRateAbove7333) return kRateClass7333;
  return kRateClass5500;
}

// By equality: any class value other than the first three advances every fourth cycle.
uint16_t step_pattern_for(uint16_t rate_class) {
  switch (rate_class) {
    case kRateClass22000: return kPatternEvery;
    case kRateClass11000: return kPatternSecond;
    case kRateClass7333: return kPatternThirds;
    default: return kPatternFourth;
  }
}

void choose_rate_class() {
  player_state.rate_class = rate_class_for(player_state.sample_rate);
  player_state.step_pattern = step_pattern_for(player_state.rate_class);
}

}  // namespace player
