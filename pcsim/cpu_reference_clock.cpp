// The reference clock: a hook before every instruction counts it and stops the run where the
// machine asked. Slow (Unicorn synchronises the flags before every hooked instruction), and plain
// enough to check the block clock against.
#include "pcsim/cpu.h"

#include "pcsim/unicorn_calls.h"

namespace pcsim {

// Runs before every instruction; the common case is one comparison and an increment.
void Cpu::on_code(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
  auto* c = static_cast<Cpu*>(self);
  if (c->icount_ >= c->hook_deadline_ || address == c->breakpoint_ || address == c->lacking_at_) [[unlikely]] {
    if (!c->continue_at(address)) {
      c->stop_address_ = address;
      uc_emu_stop(uc);
      return;
    }
  }
  c->rewrites_.mark_ran(uint32_t(address), uint32_t(address) + size);
  ++c->icount_;
}

bool Cpu::continue_at(uint64_t address) {
  if (icount_ >= run_deadline_) {
    stopped_ = Stop::Deadline;
    return false;
  }
  if (address == breakpoint_ && icount_ != breakpoint_armed_at_) {
    stopped_ = Stop::Breakpoint;
    return false;
  }
  if (address == lacking_at_) {
    stopped_ = Stop::Lacking;
    return false;
  }
  if (watch_if_) {
    if (!(uc_read(uc_, UC_X86_REG_EFLAGS) & kFlagInterrupt)) {
      hook_deadline_ = icount_ + 1;  // look again before the next instruction
      return true;
    }
    // The flag is set: this instruction still runs (the one after STI always does), then stop.
    watch_if_ = false;
    run_deadline_ = icount_ + 1;
  }
  hook_deadline_ = run_deadline_;
  return true;
}

}  // namespace pcsim
