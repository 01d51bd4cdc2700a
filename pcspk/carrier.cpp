#include "pcspk/carrier.h"

#include <iterator>

namespace pcspk {
namespace {

// The rate classes: the first row whose lower bound the rate exceeds.
struct RateClass {
  uint16_t above;
  double cycles;
};
constexpr RateClass kClasses[] = {{15000, 1}, {9000, 2}, {6000, 16.0 / 5}, {0, 4}};
constexpr uint16_t kLowestRate = 10;
constexpr uint16_t kHighestRate = 0xFFFF;
constexpr double kFullSpeed = 100;

}  // namespace

double cycles_per_sample(uint16_t sample_rate) {
  for (const RateClass& c : kClasses)
    if (sample_rate > c.above) return c.cycles;
  return kClasses[std::size(kClasses) - 1].cycles;
}

double carrier_hz(uint16_t sample_rate, unsigned speed_percent) {
  return double(sample_rate) * cycles_per_sample(sample_rate) * kFullSpeed / double(speed_percent ? speed_percent : 100);
}

bool carrier_inaudible(uint16_t sample_rate, unsigned speed_percent) {
  return carrier_hz(sample_rate, speed_percent) > kHearingLimitHz;
}

QuietRates nearest_quiet_rates(uint16_t sample_rate, unsigned speed_percent) {
  QuietRates q;
  for (unsigned r = sample_rate; r-- > kLowestRate;)
    if (carrier_inaudible(uint16_t(r), speed_percent)) {
      q.below = uint16_t(r);
      break;
    }
  for (unsigned r = unsigned(sample_rate) + 1; r <= kHighestRate; ++r)
    if (carrier_inaudible(uint16_t(r), speed_percent)) {
      q.above = uint16_t(r);
      break;
    }
  return q;
}

}  // namespace pcspk
