// The bus interface unit of the 8088 and the 80286 as time sees it: a prefetch queue that fills
// whenever the bus is free, bus cycles of the board's length for code, data, ports and interrupt
// acknowledges, and DRAM refresh taking the bus each time the board's timer channel 1 asks. The
// execution unit's clock (now) runs on through execute(); every call that needs the bus or a code
// byte waits for it. The bytes themselves are read from memory by the interpreter: this is time only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "pcsim/clock.h"
#include "pcsim/pit.h"

namespace pcsim {

struct BusTiming {
  uint8_t queue;    // prefetch queue, bytes
  uint8_t width;    // bytes one bus cycle moves (aligned)
  uint8_t memory;   // clocks of a memory cycle, wait states included
  uint8_t io;       // clocks of an I/O cycle, wait states included
  uint8_t refresh;  // clocks a refresh cycle holds the bus, hand-over included
};

// The PC/XT: 8-bit bus, 4 clocks a cycle, 5 for I/O (the system board adds a wait state to I/O),
// refresh by DMA channel 0 holding the bus for a 4-clock cycle and a clock of hand-over.
constexpr BusTiming xt_bus() { return {4, 1, 4, 5, 5}; }
// The AT: 16-bit memory with one wait state (2 + 1 clocks), 8-bit I/O with four (2 + 4), a
// 6-byte queue; refresh holds the bus for about a memory cycle and the arbitration.
constexpr BusTiming at_bus() { return {6, 2, 3, 6, 5}; }

class BusUnit {
 public:
  BusUnit(BusTiming timing, Clock clock) : timing_(timing), clock_(clock) { next_refresh_ = refresh_at(1); }

  uint64_t now() const { return t_; }
  uint64_t refreshes() const { return refreshes_; }
  const BusTiming& timing() const { return timing_; }

  // The execution unit works on without the bus.
  void execute(unsigned clocks) { t_ += clocks; }
  void idle_until(uint64_t t) { t_ = std::max(t_, t); }

  // The next code byte, from the queue: waits for its fetch.
  void code_byte() {
    fill(t_);
    if (count_ == 0) fetch_cycle(std::max(ready_, bus_free_));
    const bool had_room = room();
    t_ = std::max(t_, arrive_[head_]);
    head_ = (head_ + 1) % kRing;
    --count_;
    if (!had_room && room()) ready_ = t_;  // the unit stood still with a full queue until now
  }

  // A data transfer of `size` bytes at linear `address`: one cycle per aligned bus word touched.
  void memory(uint32_t address, unsigned size) {
    unsigned cycles = size;
    if (timing_.width == 2) cycles = (size == 2 && (address & 1) == 0) ? 1 : size;
    for (unsigned i = 0; i < cycles; ++i) data_cycle(timing_.memory);
  }
  // Cycles of the given kind with no address to align (stack frames of interrupts; acknowledges).
  void memory_words(unsigned words) {
    for (unsigned i = 0; i < words * (timing_.width == 2 ? 1u : 2u); ++i) data_cycle(timing_.memory);
  }
  void io(unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) data_cycle(timing_.io);
  }
  void acknowledge() { data_cycle(timing_.memory); }

  // A transfer of control: fetching stops (a cycle under way completes) ...
  void suspend() {
    fill(t_);
    suspended_ = true;
  }
  // ... and the queue empties; fetching starts again at `address`, now.
  void flush(uint32_t address) {
    count_ = 0;
    head_ = 0;
    fetch_ = address;
    suspended_ = false;
    ready_ = t_;
  }

 private:
  static constexpr unsigned kRing = 8;

  bool room() const { return count_ + timing_.width <= timing_.queue; }

  // The k-th refresh request of timer channel 1 (every 72 processor clocks on the XT).
  uint64_t refresh_at(uint64_t k) const { return clock_.instructions_for_pit_clocks(k * Pit::kRefreshCount); }

  // The bus for a cycle wanted at `want` (not before the last cycle's end): a refresh requested by
  // then takes it first, when the bus was free after its request.
  uint64_t grant(uint64_t want) {
    uint64_t s = want;
    while (next_refresh_ <= s) {
      const uint64_t r = std::max(next_refresh_, bus_free_);
      bus_free_ = r + timing_.refresh;
      s = std::max(s, bus_free_);
      ++refreshes_;
      next_refresh_ = refresh_at(refreshes_ + 1);
    }
    return s;
  }

  void data_cycle(unsigned clocks) {
    fill(t_);
    const uint64_t s = grant(std::max(t_, bus_free_));
    bus_free_ = s + clocks;
    t_ = bus_free_;
  }

  void fetch_cycle(uint64_t want) {
    const uint64_t s = grant(want);
    const uint64_t end = s + timing_.memory;
    const unsigned n = (timing_.width == 2 && (fetch_ & 1)) ? 1 : timing_.width;
    for (unsigned i = 0; i < n; ++i) arrive_[(head_ + count_++) % kRing] = end;
    fetch_ += n;
    bus_free_ = end;
  }

  // The fetches the unit starts before `until` (the execution unit has the bus from then).
  void fill(uint64_t until) {
    while (!suspended_ && room()) {
      const uint64_t want = std::max(ready_, bus_free_);
      if (want >= until) return;
      fetch_cycle(want);
    }
  }

  const BusTiming timing_;
  const Clock clock_;
  uint64_t t_ = 0;         // the execution unit's clock
  uint64_t bus_free_ = 0;  // the end of the last bus cycle
  uint64_t ready_ = 0;     // from when the queue has had room for the next fetch
  uint64_t next_refresh_ = 0;
  uint64_t refreshes_ = 0;
  uint32_t fetch_ = 0;     // next linear address to fetch (its alignment matters on a 16-bit bus)
  bool suspended_ = false;
  std::array<uint64_t, kRing> arrive_{};  // when each queued byte arrives (or arrived)
  unsigned head_ = 0, count_ = 0;
};

}  // namespace pcsim
