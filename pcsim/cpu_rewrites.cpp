// The limit on self-modifying code. A write into bytes that have run as code makes Unicorn drop
// and later redo their translation (whatever value is written), so that is what is counted: an
// instruction that writes into code executed before it (itself included) is one rewrite. The count
// depends only on the program's instructions, never on how Unicorn cuts them into blocks, so both
// clocks stop such a program at the same instruction: `kStopMargin` instructions after the
// rewrite that passes the limit, a point the block clock has not yet passed when it learns of it
// (it counts a whole block at its start).
#include <algorithm>

#include "pcsim/cpu.h"
#include "pcsim/unicorn_calls.h"

namespace pcsim {

namespace {

constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPages = kRomBase >> kPageBits;  // the ROM cannot be written
constexpr uint64_t kStopMargin = 1024;              // more than the longest translation block

}  // namespace

void Cpu::mark_ran(uint32_t from, uint32_t to) {
  to = std::min(to, kMemorySize);
  for (uint32_t a = from; a < to; ++a) ran_[a >> 6] |= uint64_t(1) << (a & 63);
}

bool Cpu::ran_any(uint32_t from, uint32_t to) const {
  to = std::min(to, kMemorySize);
  for (uint32_t a = from; a < to; ++a)
    if (ran_[a >> 6] >> (a & 63) & 1) return true;
  return false;
}

// Pages are watched from the first block that runs on them: before any instruction there can
// write into code that ran.
void Cpu::watch_code_pages(uint32_t start, uint32_t end) {
  const uint32_t last = std::min((end - 1) >> kPageBits, kPages - 1);
  for (uint32_t page = start >> kPageBits; page <= last; ++page) code_page_watched_[page] = true;
}

void Cpu::commit_ran() {
  Block* b = to_commit_;
  to_commit_ = nullptr;
  if (!b || b->marked_ran || icount_ <= block_start_) return;
  const uint64_t n = std::min<uint64_t>(icount_ - block_start_, b->count());
  mark_ran(b->start, n < b->count() ? b->address_of(uint32_t(n)) : b->end());
  b->marked_ran = n == b->count();  // marks are never taken back: once is enough
}

void Cpu::on_code_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
  auto* c = static_cast<Cpu*>(self);
  if (address >= kRomBase) return;
  const uint32_t from = uint32_t(address), to = from + uint32_t(size);
  c->mark_written(from, to);
  // Only a page where code has run can hold code that ran.
  if (!c->code_page_watched_[from >> kPageBits] && !c->code_page_watched_[std::min(to - 1, kRomBase - 1) >> kPageBits])
    return;
  // The count with the writing instruction; the reference clock has counted it before it runs.
  const uint64_t at = c->now_at(uint32_t(uc_read(uc, UC_X86_REG_EIP)));
  bool into_code = c->ran_any(from, to);
  const Block* b = c->current_;
  if (!into_code && !c->reference_ && b && b->decoded && c->to_commit_ == b && at > c->block_start_) {
    // The block clock marks a block's bytes once it is over: those of its instructions up to the
    // writer have run.
    const uint64_t n = std::min<uint64_t>(at - c->block_start_, b->count());
    const uint32_t ran_to = n < b->count() ? b->address_of(uint32_t(n)) : b->end();
    into_code = from < ran_to && to > b->start;
  }
  if (into_code && at != c->last_rewrite_at_) {
    c->last_rewrite_at_ = at;
    c->count_rewrite(at);
  }
}

void Cpu::count_rewrite(uint64_t at) {
  const uint64_t window = at / options_.rewrite_window;
  if (window != rewrite_window_) {
    rewrite_window_ = window;
    rewrites_ = 0;
  }
  if (++rewrites_ <= options_.rewrite_limit || rewrite_stop_) return;
  rewrite_stop_ = at + kStopMargin;
  run_deadline_ = std::min(run_deadline_, *rewrite_stop_);
  hook_deadline_ = std::min(hook_deadline_, *rewrite_stop_);
}

}  // namespace pcsim
