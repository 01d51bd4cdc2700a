// The block clock: the block hook counts a whole translation block at its start, and probes (code
// hooks on single instructions) stop a run inside a block where it has to end there: after a port
// access that may call for it, at a deadline, at a breakpoint, at an instruction the configured
// processor lacks. The block hook also keeps what both clocks share: the limits on hostile programs
// and the processor check.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "pcsim/cpu.h"
#include "pcsim/unicorn_calls.h"

namespace pcsim {

namespace {

constexpr uint32_t kHostCheckBlocks = 4096;  // blocks between looks at the host clock
constexpr uint64_t kIpMask = 0xFFFF;
// What a probe's placing or removal sends to be translated again, in guest bytes: the block that
// holds its instruction, whose size the engine does not tell (a generous average).
constexpr uint64_t kProbedBlockBytes = 64;

// How a LOOP counts: CX, 16 bits.
constexpr SelfLoop kCountedByCx{SelfLoop::Kind::CountedIdle, 1, 16};

int spin_register(const SelfLoop& l) {
  static constexpr int kWord[] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_BX,
                                  UC_X86_REG_SP, UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI};
  static constexpr int kByte[] = {UC_X86_REG_AL, UC_X86_REG_CL, UC_X86_REG_DL, UC_X86_REG_BL,
                                  UC_X86_REG_AH, UC_X86_REG_CH, UC_X86_REG_DH, UC_X86_REG_BH};
  return l.bits == 8 ? kByte[l.reg & 7] : kWord[l.reg & 7];
}

}  // namespace

void Cpu::on_block(uc_engine*, uint64_t address, uint32_t size, void* self) {
  static_cast<Cpu*>(self)->enter_block(uint32_t(address), size);
}

void Cpu::on_probe(uc_engine*, uint64_t address, uint32_t size, void* self) {
  static_cast<Cpu*>(self)->probe(uint32_t(address), size);
}

// The block before this one did not finish when this block is its instruction `j` alone: Unicorn
// abandons a block when an instruction writes into it, and runs the writer again, translated by
// itself. The writer runs once on the processor, so both clocks count it once: the block clock
// counts the abandoned block up to the instruction before it, the reference clock takes back the
// count of the writer's first start. Returns whether this block is such a retry.
bool Cpu::settle_previous(uint32_t start, uint32_t size) {
  const Block* p = previous_;
  if (!p || !p->decoded) return false;
  const auto j = p->index_of(start);
  if (!j || *j + 1 >= p->count()) return false;
  if (size != uint32_t(p->offsets[*j + 1] - p->offsets[*j])) return false;
  if (reference_) {
    --icount_;
  } else {
    icount_ = block_start_ + *j + 1;  // its bytes up to the writer's have run
    commit_ran();
    icount_ -= 1;
  }
  return true;
}

bool Cpu::host_checks(uint32_t start) {
  if (!rehook(start)) return false;  // cpu_rewrites.cpp
  if (retranslated_ > kRetranslationBudget) {
    restart(Restart::Reopen, start);
    return false;
  }
  if (++blocks_since_host_check_ < kHostCheckBlocks) return true;
  blocks_since_host_check_ = 0;
  const auto now = std::chrono::steady_clock::now();
  if (now >= host_deadline_) {
    stop_here(Stop::HostTime, start);
    return false;
  }
  return true;
}

void Cpu::restart(Restart why, uint32_t at) {
  restart_ = why;
  stop_address_ = at;
  uc_emu_stop(uc_);
}

Cpu::Exit Cpu::lacking_exit(const Block& b) const {
  const uint32_t i = *b.lacking;
  const uint32_t from = b.offsets[i];
  const uint32_t to = i + 1 < b.count() ? b.offsets[i + 1] : std::min<uint32_t>(b.size, from + 6);
  const std::span<const uint8_t> bytes(b.bytes.data() + from, to - from);
  std::string hex;
  for (uint8_t x : bytes) hex += fmt::format("{}{:02X}", hex.empty() ? "" : " ", x);
  const std::string text = blocks_.decoder().text(bytes, b.start + from);
  Exit e;
  e.stop = Stop::Lacking;
  e.needs = b.lacking_needs;
  e.detail = text.empty() ? hex : fmt::format("{} ({})", hex, text);
  return e;
}

// A block that would run across the end of the code segment, not yet executed: an exit there ends
// its translation, or one before the instruction that runs across (the processor fetches that
// one's later bytes from the segment's start; the engine cannot). Such an instruction that begins
// a block stops the run: on both clocks, before anything of the block has run.
void Cpu::end_at_segment_end(uint32_t start, uint32_t size, uint32_t segment_end) {
  const Block& b = *blocks_.find(start, size, mem_).block;
  uint32_t cut = segment_end;
  for (uint32_t i = 0; b.decoded && i < b.count(); ++i) {
    const uint32_t from = b.address_of(i), to = i + 1 < b.count() ? b.address_of(i + 1) : b.end();
    if (from < segment_end && to > segment_end) cut = from;
  }
  const uint16_t cs = get(Reg::CS);
  if (cs != wrap_cs_) wrap_exits_.clear();
  wrap_cs_ = cs;
  const bool have = std::find(wrap_exits_.begin(), wrap_exits_.end(), cut) != wrap_exits_.end();
  if (cut == start || have) {
    // (`have`: the engine translated past an exit of ours; stopping beats restarting for ever.)
    pending_exit_ = Exit{};
    pending_exit_.stop = Stop::Failed;
    pending_exit_.detail = "an instruction here runs across the end of the code segment (IP FFFFh to 0000h), "
                           "which this emulator cannot execute";
    return stop_here(Stop::Failed, start);
  }
  wrap_exits_.push_back(cut);
  if (set_exits() != UC_ERR_OK)
    return fail_in_hook(std::make_exception_ptr(std::runtime_error("cannot set the emulator's exits")));
  restart(Restart::WrapExits, start);
}

bool Cpu::at_wrap_exit() {
  if (wrap_exits_.empty()) return false;
  const uint32_t eip = uint32_t(uc_read(uc_, UC_X86_REG_EIP));
  const uint16_t cs = get(Reg::CS);
  const uint32_t here = uint32_t(cs) * 16u + eip;
  const auto it = std::find(wrap_exits_.begin(), wrap_exits_.end(), here);
  if (it == wrap_exits_.end()) return false;
  if (cs == wrap_cs_ && eip > kIpMask) {
    restart_ = Restart::Wrap;
    stop_address_ = uint32_t(cs) * 16u + (eip & kIpMask);
    return true;
  }
  // Another segment's end, or before an instruction that runs across this one's: without the exit,
  // the block hook looks at what translates from here.
  if (cs == wrap_cs_)
    wrap_exits_.erase(it);
  else
    wrap_exits_.clear();
  uc_check(set_exits(), "set exits");
  restart_ = Restart::WrapExits;
  stop_address_ = here;
  return true;
}

void Cpu::enter_block(uint32_t start, uint32_t size) {
  if (stopped_ || restart_ != Restart::None) return;
  const bool retry = settle_previous(start, size);
  commit_ran();
  last_probe_ = ~uint64_t(0);
  io_seen_ = 0;
  if (size == 0 || start >= kMemorySize || size > kMemorySize - start) {
    current_ = previous_ = before_previous_ = nullptr;
    return;
  }
  // CS is read again only where it may have changed: at a run's first block and after a block
  // that may load it.
  if (!previous_ || !previous_->keeps_cs) cs_base_ = uint32_t(get(Reg::CS)) * 16u;
  const uint32_t base = cs_base_;
  const uint32_t segment_end = base + kIpMask + 1;
  if (start < segment_end && size > segment_end - start) return end_at_segment_end(start, size, segment_end);
  rewrites_.watch_pages(start, start + size);
  if (previous_ && previous_->end() == start && !retry) {
    // Straight on from the block before: Unicorn counts IP on past FFFFh there, where the
    // processor wraps it round to the start of the segment. IP is found from the block's address,
    // never read: EIP holds the linear address of the last instruction a code hook saw when this
    // block was entered by a direct jump from a block with one (every block, on the reference
    // clock), and a restart there would run that instruction again.
    const uint32_t ip = start - base;
    if (start >= base && ip > kIpMask) return restart(Restart::Wrap, base + (ip & kIpMask));
  }
  if (write_hook_lost_) blocks_.written(0, kMemorySize);  // writes may go unseen until rehook()
  const BlockCache::Found found = blocks_.find(start, size, mem_);
  if (found.checked) retranslated_ += size;
  Block& b = *found.block;
  const uint64_t s = icount_;
  if (reference_) {
    // Counting is the code hook's; here only the checks both clocks share.
    lacking_at_ = b.lacking ? b.address_of(*b.lacking) : ~uint64_t(0);
    if (b.lacking) pending_exit_ = lacking_exit(b);
    if (!retry && !host_checks(start)) return;
    before_previous_ = previous_;
    current_ = previous_ = &b;
    return;
  }
  if (s >= run_deadline_) return stop_here(Stop::Deadline, start);
  if (start == breakpoint_ && s != breakpoint_armed_at_) return stop_here(Stop::Breakpoint, start);
  if (b.lacking == 0) {
    pending_exit_ = lacking_exit(b);
    return stop_here(Stop::Lacking, start);
  }
  // Stops of the clock's own, unseen by the program; never at a retry, which a new start at the
  // same place would run as part of a longer block (and count differently).
  if (!retry) {
    if (s >= soft_deadline_) return stop_here(Stop::Deadline, start);
    if (!host_checks(start)) return;
    if (blocks_.full()) return restart(Restart::ClearBlocks, start);
    if (!b.probes_placed) {
      b.probes_placed = true;
      if (want_block_probes(b)) return restart(Restart::Probes, start);
    }
  }
  // The interrupt flag changes only at the end of a block (STI, POPF and IRET end one).
  if (watch_if_ && (uc_read(uc_, UC_X86_REG_EFLAGS) & kFlagInterrupt)) {
    watch_if_ = false;
    run_deadline_ = s + 1;  // this block's first instruction runs, then the interrupt
  }
  current_ = &b;
  block_start_ = s;
  if (b.decoded) to_commit_ = &b;
  if (!b.decoded) {
    before_previous_ = previous_;
    previous_ = &b;
    if (retry) icount_ = s + 1;  // a retry is one instruction; its probes may not be in place yet
    return;                      // otherwise its probes count it
  }
  const uint64_t from = b.loop.kind == SelfLoop::Kind::None
                            ? (found.rewritten ? s : run_through_cycle(b, s))
                            : run_through(b, s, previous_ == &b && !found.rewritten);
  icount_ = block_start_ = from;
  if (from >= run_deadline_) return stop_here(Stop::Deadline, start);
  if (from + b.count() > run_deadline_) {
    const uint32_t at = b.address_of(uint32_t(run_deadline_ - from));
    if (!probe_placed(at)) {
      want_probe(at, kProbeDeadline);
      deadline_probes_for_ = run_deadline_;
      return restart(Restart::Probes, start);
    }
  }
  icount_ = from + b.count();
  before_previous_ = previous_;
  previous_ = &b;
}

// Spins and idle loops: skips whole passes that end before the deadline. Returns the count at the
// block's start after the skipped passes. An idle loop's pass leaves the state as it found it once
// it has run once. A spin's pass does not (the counted register, and DEC's flags), so the register
// is set to what the skipped passes leave, and the pass before any stop, the spin's last pass or
// the one before the deadline, is executed for the flags: the clock never stops where only skipped
// passes have set them. A counted idle loop is both: once it has run once, its passes are skipped
// as a spin's, CX counting them.
uint64_t Cpu::run_through(const Block& b, uint64_t s, bool after_a_pass) {
  if (b.loop.kind == SelfLoop::Kind::None || run_deadline_ <= s) return s;
  if (breakpoint_ >= b.start && breakpoint_ < b.end()) return s;
  const uint64_t room = run_deadline_ - s;
  const uint64_t per_pass = b.count();
  if (b.loop.kind == SelfLoop::Kind::Idle) return after_a_pass ? s + room / per_pass * per_pass : s;
  if (b.loop.kind == SelfLoop::Kind::CountedIdle && !after_a_pass) return s;
  return s + skip_counted_passes(b.loop, room / per_pass) * per_pass;
}

// Of `whole` passes that end by the deadline, those a loop counted in `loop`'s register can skip
// (all but the last it makes, or all but the last before the deadline); the register is set to
// what they leave. Returns how many.
uint64_t Cpu::skip_counted_passes(const SelfLoop& loop, uint64_t whole) {
  if (whole < 2) return 0;
  const int id = spin_register(loop);
  const uint64_t mask = (uint64_t(1) << loop.bits) - 1;
  const uint64_t value = uc_read(uc_, id) & mask;
  const uint64_t passes = value ? value : mask + 1;  // from 0 the count wraps round
  const uint64_t skip = std::min(passes, whole) - 1;
  if (skip == 0) return 0;
  const uint64_t left = (value - skip) & mask;
  uc_reg_write(uc_, id, &left);
  return skip;
}

// An idle loop through two blocks (a wait for a flag in memory that takes a compare and a jump to
// leave the loop, one to close it): at the first block, just after a pass through both, whole
// passes that end by the deadline are skipped, as for an idle loop in one block; for a counted one
// (closed by a LOOP) as many as CX lets.
uint64_t Cpu::run_through_cycle(const Block& head, uint64_t s) {
  const Block* tail = previous_;
  if (!tail || tail == &head || before_previous_ != &head || run_deadline_ <= s) return s;
  if (head.end() != tail->start) return s;
  if (breakpoint_ >= head.start && breakpoint_ < tail->end()) return s;
  if (tail->idle_cycle_with != head.version) {
    const Block* cycle[] = {&head, tail};
    tail->idle_cycle = blocks_.decoder().idle_cycle(cycle);
    tail->idle_cycle_with = head.version;
  }
  if (tail->idle_cycle == SelfLoop::Kind::None) return s;
  const uint64_t per_pass = head.count() + tail->count();
  const uint64_t whole = (run_deadline_ - s) / per_pass;
  if (tail->idle_cycle == SelfLoop::Kind::CountedIdle)
    return s + skip_counted_passes(kCountedByCx, whole) * per_pass;
  return s + whole * per_pass;
}

void Cpu::probe(uint32_t address, uint32_t size) {
  if (stopped_ || restart_ != Restart::None || address == last_probe_) return;  // several probes may cover it
  last_probe_ = address;
  const Block* b = current_;
  if (!b) return;
  const auto i = b->index_of(address);
  if (!b->decoded) {
    // Counted here instruction by instruction, as the reference clock does.
    if (icount_ >= run_deadline_) return stop_here(Stop::Deadline, address);
    if (address == breakpoint_ && icount_ != breakpoint_armed_at_) return stop_here(Stop::Breakpoint, address);
    if (b->lacking && i == *b->lacking) {
      pending_exit_ = lacking_exit(*b);
      return stop_here(Stop::Lacking, address);
    }
    rewrites_.mark_ran(address, address + size);
    ++icount_;
    return;
  }
  if (!i) return;  // a probe left from code that was here before
  const uint64_t now = block_start_ + *i;
  std::optional<Stop> why;
  if (now >= run_deadline_)
    why = Stop::Deadline;
  else if (address == breakpoint_ && now != breakpoint_armed_at_)
    why = Stop::Breakpoint;
  else if (b->lacking == *i) {
    pending_exit_ = lacking_exit(*b);
    why = Stop::Lacking;
  }
  if (!why) return;
  icount_ = now;
  stop_here(*why, address);
}

bool Cpu::want_block_probes(const Block& b) {
  bool wanted = false;
  if (!b.decoded) {
    wanted |= want_range_probe(b.start, b.end() - 1);
  } else {
    for (uint16_t i : b.io)
      if (i + 1u < b.count()) wanted |= want_probe(b.address_of(i + 1u), kProbeAfterIo);
    for (uint16_t i : b.loop_cc) wanted |= want_probe(b.address_of(i), kProbeLoopFlags);
    if (b.lacking && *b.lacking > 0) wanted |= want_probe(b.address_of(*b.lacking), kProbeLacking);
  }
  return wanted;
}

bool Cpu::probe_placed(uint32_t address) const {
  const auto it = points_.find(address);
  return it != points_.end() && it->second.hook != 0;
}

bool Cpu::want_probe(uint32_t address, uint8_t kind) {
  Probe& p = points_[address];
  p.kinds |= kind;
  if (p.hook) return false;
  pending_.push_back(address);
  probes_changed_ = true;
  return true;
}

bool Cpu::want_range_probe(uint32_t first, uint32_t last) {
  auto [it, inserted] = ranges_.try_emplace({first, last}, 0);
  if (!inserted) return false;
  pending_ranges_.push_back(it->first);
  probes_changed_ = true;
  return true;
}

void Cpu::drop_probes(uint8_t kind) {
  for (auto& [address, p] : points_) {
    if (!(p.kinds & kind)) continue;
    p.kinds &= uint8_t(~kind);
    if (!p.kinds) {
      pending_.push_back(address);
      probes_changed_ = true;
    }
  }
}

// A probe takes effect in translations made after it: the ones that hold its instruction are
// dropped with it.
void Cpu::place_probes() {
  for (uint32_t address : pending_) {
    auto it = points_.find(address);
    if (it == points_.end()) continue;
    Probe& p = it->second;
    if (p.kinds && !p.hook) {
      uc_check(uc_hook_add(uc_, &p.hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::on_probe), this, address, address),
               "place a probe");
    } else if (!p.kinds) {
      if (p.hook) uc_hook_del(uc_, p.hook);
      points_.erase(it);
    } else {
      continue;
    }
    uc_ctl_remove_cache(uc_, address, uint64_t(address) + 1);
    retranslated_ += kProbedBlockBytes;
  }
  pending_.clear();
  for (const auto& key : pending_ranges_) {
    uc_hook& h = ranges_.at(key);
    if (h) continue;
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::on_probe), this, key.first, key.second),
             "place a probe");
    uc_ctl_remove_cache(uc_, key.first, uint64_t(key.second) + 1);
    retranslated_ += key.second + 1 - key.first;
  }
  pending_ranges_.clear();
  probes_changed_ = false;
}

// So many probes that looking through them would cost more than counting every instruction: a
// hook before every instruction does the counting from here on.
void Cpu::switch_to_reference() {
  for (auto& [address, p] : points_)
    if (p.hook) uc_hook_del(uc_, p.hook);
  for (auto& [key, h] : ranges_)
    if (h) uc_hook_del(uc_, h);
  points_.clear();
  ranges_.clear();
  pending_.clear();
  pending_ranges_.clear();
  probes_changed_ = false;
  uc_check(uc_hook_add(uc_, &code_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::on_code), this, 1, 0),
           "hook code");
  uc_check(uc_ctl_flush_tlb(uc_), "flush its translations");
  reference_ = true;
}

}  // namespace pcsim
