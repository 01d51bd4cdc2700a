// Rates near a sound's at which a machine plays it with more pulse widths, for pcspk make's warning
// when the XT gets few. Found with the machine table's own runs (machine_outlook), rate class by
// rate class (player/rate_class.h): within a class a lower rate never gets fewer widths, since its
// output cycle is longer, and a class's lowest rate gets the most of it.
#pragma once

#include <cstdint>
#include <optional>

#include "pcspk/machines.h"
#include "pcspk/stand_in_image.h"

namespace pcspk {

// Searching below the rate stops once the best rate found lies within this share of the next one
// tried that falls short: a handful of runs, each some 15 ms on the XT.
inline constexpr double kAdvicePrecision = 0.01;

struct RateWidths {
  uint16_t rate = 0;
  unsigned widths = 0;
};

struct RateAdvice {
  std::optional<RateWidths> below;  // the highest rate under the sound's found with enough widths
  std::optional<RateWidths> above;  // the lowest above it
};

// The sound at other rates (the same samples of bank 0, volume and speed) on `machine`, for rates
// that give it at least `widths` pulse widths; none on a side without one from kMinRate (as played)
// to kMaxRate.
RateAdvice rates_with_widths(const MachineProfile& machine, const PlayedSound& sound, unsigned widths);

}  // namespace pcspk
