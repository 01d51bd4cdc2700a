// Emulated time. The machine's clock is its instruction count: a machine of `ips` instructions per
// second has executed t instructions at t / ips seconds. The timer chip counts its own input clock
// of 1,193,182 Hz; both scales meet here.
#pragma once

#include <cstdint>

namespace pcsim {

constexpr uint32_t kPitClockHz = 1'193'182;

// The PC/XT divides its 14.31818 MHz crystal by 3 for the 8088 and by 12 for the 8253: one timer
// count is 4 processor clocks, and the processor runs at 4,772,728 Hz on this timer clock.
constexpr uint64_t kXtClocksPerTimerCount = 4;
constexpr uint64_t kXtClockHz = kXtClocksPerTimerCount * kPitClockHz;

struct Clock {
  static constexpr uint64_t kNarrowProduct = UINT64_MAX / kPitClockHz;

  uint64_t ips = 25'000'000;

  double seconds(uint64_t instructions) const { return double(instructions) / double(ips); }
  uint64_t instructions_at(double seconds) const { return uint64_t(seconds * double(ips) + 0.5); }
  // Whole timer input clocks elapsed after `instructions` instructions.
  uint64_t pit_clocks(uint64_t instructions) const {
    // In 64 bits while the product fits (the first 10^13 instructions: hours at any speed), which
    // is several times quicker than the 128-bit division; the same result either way.
    if (instructions <= kNarrowProduct) return instructions * kPitClockHz / ips;
    return uint64_t((unsigned __int128)instructions * kPitClockHz / ips);
  }
  // The first instruction count at which at least `clocks` timer input clocks have elapsed.
  uint64_t instructions_for_pit_clocks(uint64_t clocks) const {
    unsigned __int128 n = (unsigned __int128)clocks * ips;
    return uint64_t((n + kPitClockHz - 1) / kPitClockHz);
  }
};

}  // namespace pcsim
