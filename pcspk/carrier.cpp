/*
 * Works out the carrier of a sample rate from the player's own rate classes, and searches for the
 * nearest rates that keep it out of hearing.
 */
#include "pcspk/carrier.h"

#include "player/rate_class.h"

namespace pcspk {
namespace {

constexpr uint16_t kLowestRate = 10;
constexpr uint16_t kHighestRate = 0xFFFF;
constexpr double kFullSpeed = 100;

}  // namespace

// The player's rate class and the step pattern it selects (player/rate_class.h).
double cycles_per_sample(uint16_t sample_rate) {
  return player::cycles_per_sample(player::step_pattern_for(player::rate_class_for(sample_rate)));
}

double carrier_hz(uint16_t sample_rate, unsigned speed_percent) {
  return double(sample_rate) * cycles_per_sample(sample_rate) * kFullSpeed / double(speed_percent ? speed_percent : 100);
}

bool carrier_inaudible(uint16_t sample_rate, unsigned speed_percent) {
  return carrier_hz(sample_rate, speed_percent) > kHearingLimitHz;
}

QuietRates nearest_quiet_rates(uint16_t sample_rate, unsigned speed_percent) {
  QuietRates q;
  // Rates are tried one by one because the carrier drops where the class changes: at 100 percent
  // speed, 16000 gives 15000 below (carrier 30,000 Hz) and 20001 above.
  for (unsigned r = sample_rate; r-- > kLowestRate;)
    if (carrier_inaudible(uint16_t(r), speed_percent)) {
      q.below = uint16_t(r);
      break;
    }
  // Counts in unsigned, as a uint16_t could not pass kHighestRate to end the loop.
  for (unsigned r = unsigned(sample_rate) + 1; r <= kHighestRate; ++r)
    if (carrier_inaudible(uint16_t(r), speed_percent)) {
      q.above = uint16_t(r);
      break;
    }
  return q;
}

}  // namespace pcspk
