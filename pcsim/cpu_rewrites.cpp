// What the Unicorn engine's write hook does for the limit on self-modifying code (rewrite_limit.h):
// which writes are rewrites, under either clock, and the engine's exits and hooks they need. The
// count depends only on the program's instructions, never on how Unicorn cuts them into blocks.
#include <algorithm>

#include <stdexcept>

#include "pcsim/cpu.h"
#include "pcsim/translation_guard.h"
#include "pcsim/unicorn_calls.h"

namespace pcsim {

void Cpu::commit_ran() {
  Block* b = to_commit_;
  to_commit_ = nullptr;
  if (!b || b->marked_ran || icount_ <= block_start_) return;
  const uint64_t n = std::min<uint64_t>(icount_ - block_start_, b->count());
  rewrites_.mark_ran(b->start, n < b->count() ? b->address_of(uint32_t(n)) : b->end());
  b->marked_ran = n == b->count();  // marks are never taken back: once is enough
}

void Cpu::on_code_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t value, void* self) {
  auto* c = static_cast<Cpu*>(self);
  if (address >= kRomBase) return;
  const uint32_t from = uint32_t(address), to = from + uint32_t(size);
  c->mark_written(from, to);
  c->guard_write(from, size, value);
  // Unicorn 2.0.1 writes a misaligned word or dword into a page holding code a byte at a time,
  // with the write hooks off; when one of those bytes lies in the block running, it abandons the
  // block there and the hooks stay off until the engine is started again. Every later write
  // would go unseen: the rewrites, the pages to look at again, the machine's watches.
  const Block* running = c->current_;
  if (size > 1 && (from & uint32_t(size - 1)) != 0 && running && from < running->end() && to > running->start)
    c->write_hook_lost_ = true;
  // Only a page where code has run can hold code that ran.
  if (!c->rewrites_.watched(from, to)) return;
  // The count with the writing instruction; the reference clock has counted it before it runs.
  const uint64_t at = c->now_at(uint32_t(uc_read(uc, UC_X86_REG_EIP)));
  bool into_code = c->rewrites_.ran_any(from, to);
  const Block* b = c->current_;
  if (!into_code && !c->reference_ && b && b->decoded && c->to_commit_ == b && at > c->block_start_) {
    // The block clock marks a block's bytes once it is over: those of its instructions up to the
    // writer have run.
    const uint64_t n = std::min<uint64_t>(at - c->block_start_, b->count());
    const uint32_t ran_to = n < b->count() ? b->address_of(uint32_t(n)) : b->end();
    into_code = from < ran_to && to > b->start;
  }
  if (into_code) c->count_rewrite(at);
}

// A far CALL or JMP through a register written during a run: the run's exits must cover it before
// anything translates it (the next block may begin right after the writer). The engine takes a new
// list of exits at its next translation.
void Cpu::guard_write(uint32_t from, int size, int64_t value) {
  uint8_t bytes[sizeof value];
  const std::size_t n = std::min<std::size_t>(std::size_t(size), sizeof value);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
  std::vector<uint64_t> starts;
  untranslatable_starts_written({mem_, kRomBase}, from, {bytes, n}, starts);
  std::size_t added = 0;
  for (uint64_t s : starts) {
    const auto it = std::lower_bound(exits_.begin(), exits_.end(), s);
    if (it == exits_.end() || *it != s) exits_.insert(it, s), ++added;
  }
  if (added && set_exits() != UC_ERR_OK)
    fail_in_hook(std::make_exception_ptr(std::runtime_error("cannot set the emulator's exits")));
}

// The next block start after write hooks were lost: start the engine again there.
bool Cpu::rehook(uint32_t start) {
  if (!write_hook_lost_) return true;
  write_hook_lost_ = false;
  restart(Restart::Rehook, start);
  return false;
}

void Cpu::count_rewrite(uint64_t at) {
  if (const auto stop = rewrites_.count(at)) {
    run_deadline_ = std::min(run_deadline_, *stop);
    hook_deadline_ = std::min(hook_deadline_, *stop);
  }
}

}  // namespace pcsim
