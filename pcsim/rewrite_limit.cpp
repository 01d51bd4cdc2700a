#include "pcsim/rewrite_limit.h"

#include <algorithm>

#include "pcsim/engine.h"

namespace pcsim {

namespace {

constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPages = kRomBase >> kPageBits;  // the ROM cannot be written

}  // namespace

RewriteLimit::RewriteLimit(uint64_t window, uint64_t limit)
    : window_length_(window), limit_(limit), ran_(kMemorySize / 64, 0), watched_(kPages, false) {}

void RewriteLimit::mark_ran(uint32_t from, uint32_t to) {
  to = std::min(to, kMemorySize);
  for (uint32_t a = from; a < to; ++a) ran_[a >> 6] |= uint64_t(1) << (a & 63);
}

bool RewriteLimit::ran_any(uint32_t from, uint32_t to) const {
  to = std::min(to, kMemorySize);
  for (uint32_t a = from; a < to; ++a)
    if (ran_[a >> 6] >> (a & 63) & 1) return true;
  return false;
}

void RewriteLimit::watch_pages(uint32_t start, uint32_t end) {
  const uint32_t last = std::min((end - 1) >> kPageBits, kPages - 1);
  for (uint32_t page = start >> kPageBits; page <= last; ++page) watched_[page] = true;
}

bool RewriteLimit::watched(uint32_t from, uint32_t to) const {
  return watched_[std::min(from >> kPageBits, kPages - 1)] || watched_[std::min(to - 1, kRomBase - 1) >> kPageBits];
}

std::optional<uint64_t> RewriteLimit::count(uint64_t at) {
  if (at == last_at_) return std::nullopt;
  last_at_ = at;
  const uint64_t window = at / window_length_;
  if (window != window_) {
    window_ = window;
    rewrites_ = 0;
  }
  if (++rewrites_ <= limit_ || stop_) return std::nullopt;
  stop_ = at + kStopMargin;
  return stop_;
}

}  // namespace pcsim
