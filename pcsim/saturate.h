// Seconds to instruction counts for times that come from users: a time past what 64 bits of
// instructions hold means "never" rather than an overflow.
#pragma once

#include <cstdint>

#include "pcsim/clock.h"

namespace pcsim {

inline uint64_t instructions_saturated(const Clock& clock, double seconds) {
  constexpr double kBeyond = 18446744073709549568.0;  // the largest double below 2^64
  const double v = seconds * double(clock.ips) + 0.5;
  if (!(v > 0)) return 0;
  if (v >= kBeyond) return ~uint64_t(0);
  return uint64_t(v);
}

}  // namespace pcsim
