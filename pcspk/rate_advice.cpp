/*
 * Finds the nearest rates on either side of a sound's that give a machine enough pulse widths, by
 * trying rates through machine_outlook(). Below the rate it bisects within a class; above it only
 * the lowest rate of each class is tried.
 */
#include "pcspk/rate_advice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "pcspk/machine_outlook.h"
#include "pcspk/rate_limits.h"
#include "player/rate_class.h"

namespace pcspk {
namespace {

// Both ends belong to the range.
struct Range {
  uint16_t low, high;
};

constexpr double kFullSpeed = 100;

// The rate classes as ranges of rates, lowest first: each class begins above a bound.
std::vector<Range> class_ranges(uint16_t lowest) {
  const uint16_t bounds[] = {player::kRateAbove7333, player::kRateAbove11000, player::kRateAbove22000, kMaxRate};
  std::vector<Range> out;
  uint16_t low = lowest;
  for (uint16_t bound : bounds) {
    if (low <= bound) out.push_back({low, bound});
    // Classes wholly under the lowest rate are left out, and the one that holds it starts there.
    if (bound < kMaxRate) low = std::max<uint16_t>(low, uint16_t(bound + 1));
  }
  return out;
}

}  // namespace

RateAdvice rates_with_widths(const MachineProfile& machine, const PlayedSound& sound, unsigned widths) {
  // Each trial is a run of the machine, so results are kept by rate; an outlook that was not
  // measured counts as 0 widths.
  std::map<uint16_t, unsigned> seen;
  auto widths_at = [&](uint16_t rate) {
    if (auto it = seen.find(rate); it != seen.end()) return it->second;
    PlayedSound s = sound;
    s.rate = rate;
    const MachineOutlook o = machine_outlook(machine, s);
    return seen[rate] = o.measured() ? o.widths : 0;
  };
  auto enough = [&](uint16_t rate) { return widths_at(rate) >= widths; };

  // The lowest header rate that plays at kMinRate or more at the sound's speed setting.
  const auto lowest =
      uint16_t(std::min<double>(kMaxRate, std::ceil(kMinRate * sound.speed_percent() / kFullSpeed)));
  const std::vector<Range> classes = class_ranges(lowest);

  RateAdvice advice;
  for (auto c = classes.rbegin(); c != classes.rend() && !advice.below; ++c) {
    if (c->low >= sound.rate) continue;
    uint16_t good = c->low, bad = std::min<uint16_t>(c->high, uint16_t(sound.rate - 1));
    if (enough(bad)) {
      good = bad;
    } else {
      if (!enough(good)) continue;
      // good always has enough widths and bad never does. From 8000 and 8080 the gap of 80 is
      // within 1 %, so it stops. The floor of 1 ends the loop at adjacent rates, where mid would
      // equal good for ever.
      while (bad - good > std::max(1.0, good * kAdvicePrecision)) {
        const auto mid = uint16_t(good + (bad - good) / 2);
        (enough(mid) ? good : bad) = mid;
      }
    }
    advice.below = RateWidths{good, widths_at(good)};
  }
  for (const Range& c : classes) {
    if (c.low <= sound.rate) continue;
    if (enough(c.low)) {
      advice.above = RateWidths{c.low, widths_at(c.low)};
      break;
    }
  }
  return advice;
}

}  // namespace pcspk
