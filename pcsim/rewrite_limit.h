// The limit on self-modifying code for the Unicorn engine. A write into bytes that have run as
// code makes Unicorn drop and later redo their translation (whatever value is written), so that
// is what is counted: an instruction that writes into code executed before it (itself included)
// is one rewrite. Past `limit` rewrites in a window of `window` instructions the run is to stop,
// `kStopMargin` instructions after the rewrite that passed it: a point the block clock has not yet
// passed when it learns of it (it counts a whole block at its start), so both clocks stop such a
// program at the same instruction.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pcsim {

class RewriteLimit {
 public:
  static constexpr uint64_t kStopMargin = 1024;  // more than the longest translation block

  RewriteLimit(uint64_t window, uint64_t limit);

  // The bytes [from, to) have run as code.
  void mark_ran(uint32_t from, uint32_t to);
  bool ran_any(uint32_t from, uint32_t to) const;
  // Pages are watched from the first block that runs on them: before it, no instruction there can
  // write into code that ran.
  void watch_pages(uint32_t start, uint32_t end);
  bool watched(uint32_t from, uint32_t to) const;  // any page of [from, to)

  // A rewrite by the instruction at count `at` (a retried instruction writes twice and counts
  // once). Returns the count to stop at when this one passes the limit.
  std::optional<uint64_t> count(uint64_t at);
  const std::optional<uint64_t>& stop() const { return stop_; }
  bool reached(uint64_t now) const { return stop_ && now >= *stop_; }

 private:
  const uint64_t window_length_, limit_;
  uint64_t window_ = 0;
  uint64_t rewrites_ = 0;
  uint64_t last_at_ = ~uint64_t(0);
  std::optional<uint64_t> stop_;  // the count at which the run stops for its rewrites
  std::vector<uint64_t> ran_;     // a bit per byte of memory executed as code
  std::vector<bool> watched_;     // a flag per page of RAM
};

}  // namespace pcsim
