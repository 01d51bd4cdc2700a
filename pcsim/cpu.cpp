// The engine, its hooks for ports, interrupts and memory, registers and memory, and the run loop
// that both clocks share.
#include "pcsim/cpu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "pcsim/translation_guard.h"
#include "pcsim/unicorn_calls.h"

// Unicorn 2.0 does not free the code bitmap it builds for a page whose code is written while it
// runs (unicorn-engine/unicorn#2149); the player patches its own loop, so every sanitizer run of
// ours would end with that report. LeakSanitizer asks for this when the process exits.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PCSIM_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PCSIM_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }
#endif

namespace pcsim {

namespace {

constexpr uint8_t kHlt = 0xF4;
constexpr std::size_t kPage = 4096;
// What a wrap's exits send to be translated again, in guest bytes: the block before the segment's
// end, whose size the engine does not tell (a generous average).
constexpr uint64_t kWrapBlockBytes = 64;

int uc_register(Reg r) {
  switch (r) {
    case Reg::AX: return UC_X86_REG_AX;
    case Reg::BX: return UC_X86_REG_BX;
    case Reg::CX: return UC_X86_REG_CX;
    case Reg::DX: return UC_X86_REG_DX;
    case Reg::SI: return UC_X86_REG_SI;
    case Reg::DI: return UC_X86_REG_DI;
    case Reg::BP: return UC_X86_REG_BP;
    case Reg::SP: return UC_X86_REG_SP;
    case Reg::CS: return UC_X86_REG_CS;
    case Reg::DS: return UC_X86_REG_DS;
    case Reg::ES: return UC_X86_REG_ES;
    case Reg::SS: return UC_X86_REG_SS;
    case Reg::FS: return UC_X86_REG_FS;
    case Reg::GS: return UC_X86_REG_GS;
    case Reg::IP: return UC_X86_REG_IP;
    case Reg::FLAGS: return UC_X86_REG_EFLAGS;
  }
  return UC_X86_REG_INVALID;
}

}  // namespace

Cpu::Cpu(Bus& bus, CpuOptions options)
    : bus_(bus),
      options_(options),
      reference_(options.reference_clock),
      blocks_(options.processor),
      rewrites_(options.rewrite_window, options.rewrite_limit) {
  mem_ = static_cast<uint8_t*>(std::aligned_alloc(kPage, kMemorySize));
  if (!mem_) throw std::bad_alloc();
  std::memset(mem_, 0, kMemorySize);
  try {
    open_engine();
  } catch (...) {
    std::free(mem_);
    throw;
  }
}

Cpu::~Cpu() {
  if (fresh_) uc_context_free(fresh_);
  uc_close(uc_);
  std::free(mem_);
}

void Cpu::open_engine() {
  uc_check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "start");
  try {
    uc_check(uc_ctl_exits_enable(uc_), "enable exits");
    exits_.clear();  // set before the first run
    uc_check(uc_mem_map_ptr(uc_, 0, kRomBase, UC_PROT_ALL, mem_), "map memory");
    uc_check(uc_mem_map_ptr(uc_, kRomBase, kMemorySize - kRomBase, UC_PROT_READ | UC_PROT_EXEC, mem_ + kRomBase),
          "map the ROM");
    uc_hook h;
    if (reference_)
      uc_check(uc_hook_add(uc_, &code_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::on_code), this, 1, 0),
            "hook code");
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::on_block), this, 1, 0), "hook blocks");
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::on_interrupt), this, 1, 0),
          "hook interrupts");
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::on_in), this, 1, 0, UC_X86_INS_IN),
          "hook IN");
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::on_out), this, 1, 0, UC_X86_INS_OUT),
          "hook OUT");
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Cpu::on_bad_access), this, 1, 0),
          "hook memory faults");
    for (const auto& w : watches_) add_watch_hook(*w);
    // One write hook over all of RAM from the start. (Any write hook takes every memory access of
    // every translation through Unicorn's slow path, whatever its range; Unicorn 2.0.1 takes every
    // write through it anyway, as it keeps no page of RAM marked free of code.)
    uc_check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::on_code_write), this, 0,
                         uint64_t(kRomBase - 1)),
             "watch writes");
    page_exits_.assign(kRomBase / kPage, {});
    written_pages_.assign(kRomBase / kPage, 1);
    any_written_ = true;
    uc_check(uc_context_alloc(uc_, &fresh_), "keep its start state");
    uc_check(uc_context_save(uc_, fresh_), "keep its start state");
  } catch (...) {
    if (fresh_) uc_context_free(fresh_);
    fresh_ = nullptr;
    uc_close(uc_);
    uc_ = nullptr;
    throw;
  }
}

void Cpu::carry_registers(const std::function<void()>& between) {
  // The registers of real-mode code are kept; the rest of the processor's state goes back to what
  // it was when the engine started.
  static constexpr int kCarried[] = {
      UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
      UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS,
      UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CR0};
  uint64_t values[std::size(kCarried)];
  for (std::size_t i = 0; i < std::size(kCarried); ++i) values[i] = uc_read(uc_, kCarried[i]);
  uc_x86_mmr idtr{}, gdtr{};
  uc_reg_read(uc_, UC_X86_REG_IDTR, &idtr);
  uc_reg_read(uc_, UC_X86_REG_GDTR, &gdtr);
  between();
  uc_reg_write(uc_, UC_X86_REG_IDTR, &idtr);
  uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr);
  for (std::size_t i = 0; i < std::size(kCarried); ++i) uc_check(uc_reg_write(uc_, kCarried[i], &values[i]), "carry a register");
}

void Cpu::forget_exception() {
  // The pending exception goes with the rest. (Opening a new engine does the same, but costs a
  // thousand times more: a program that faults in a loop would crawl.)
  carry_registers([this] { uc_check(uc_context_restore(uc_, fresh_), "reset the processor"); });
}

void Cpu::reopen_engine() {
  carry_registers([this] {
    // The probes' hooks belong to the old engine: all of them are placed again in the new one.
    for (auto& [address, p] : points_)
      if (p.hook) p.hook = 0, pending_.push_back(address);
    for (auto& [key, h] : ranges_)
      if (h) h = 0, pending_ranges_.push_back(key);
    probes_changed_ = !pending_.empty() || !pending_ranges_.empty();
    code_hook_ = 0;
    uc_context_free(fresh_);
    fresh_ = nullptr;
    uc_close(uc_);
    uc_ = nullptr;
    open_engine();
  });
  retranslated_ = 0;
  guard_translation();  // open_engine left every page to look at again: all the exits are set anew
}

// The count at an instruction of the current block: a fault or a memory write at instruction i
// has counted i + 1 instructions of the block (the reference clock counts an instruction before it
// executes), an INT at the block's end all of them. Unicorn leaves CS:IP in some hooks and the
// linear address in others; `at` is tried as given and, failing that, as an offset from CS.
uint64_t Cpu::now_at(uint32_t at) const {
  const Block* b = current_;
  if (reference_ || !b || !b->decoded) return icount_;
  const uint32_t from_cs = linear(get(Reg::CS), uint16_t(at));
  for (uint32_t a : {at, from_cs}) {
    if (a == b->end()) return block_start_ + b->count();
    if (auto i = b->index_of(a)) return block_start_ + *i + 1;
  }
  return icount_;
}

uint64_t Cpu::io_now() {
  const Block* b = current_;
  if (reference_ || !b || !b->decoded) return icount_;
  const uint32_t k = io_seen_++;
  return k < b->io.size() ? block_start_ + b->io[k] + 1 : icount_;
}

void Cpu::on_interrupt(uc_engine* uc, uint32_t vector, void* self) {
  auto* c = static_cast<Cpu*>(self);
  c->icount_ = c->now_at(linear(c->get(Reg::CS), c->get(Reg::IP)));
  c->vector_ = uint8_t(vector);
  c->stopped_ = Stop::Interrupt;
  uc_emu_stop(uc);
}

uint32_t Cpu::on_in(uc_engine*, uint32_t port, int size, void* self) {
  auto* c = static_cast<Cpu*>(self);
  uint32_t value = 0;
  const uint64_t counted = c->icount_;
  c->icount_ = c->io_now();
  try {
    for (int i = 0; i < size; ++i) value |= uint32_t(c->bus_.in(uint16_t(port + i))) << (8 * i);
  } catch (...) {
    c->fail_in_hook(std::current_exception());
  }
  c->icount_ = counted;
  return value;
}

void Cpu::on_out(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
  auto* c = static_cast<Cpu*>(self);
  const uint64_t counted = c->icount_;
  c->icount_ = c->io_now();
  try {
    // A word or dword goes out as bytes to consecutive ports, as the bus splits it.
    for (int i = 0; i < size; ++i) c->bus_.out(uint16_t(port + i), uint8_t(value >> (8 * i)));
  } catch (...) {
    c->fail_in_hook(std::current_exception());
  }
  c->icount_ = counted;
}

bool Cpu::on_bad_access(uc_engine* uc, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
  auto* c = static_cast<Cpu*>(self);
  // Unicorn goes on to the end of the block after a fault; the first one is the one that counts.
  if (c->fault_seen_) return false;
  c->fault_seen_ = true;
  c->fault_address_ = address;
  c->fault_access_ = type;
  c->fault_index_.reset();
  const Block* b = c->current_;
  if (!c->reference_ && b && b->decoded && type != UC_MEM_FETCH_UNMAPPED && type != UC_MEM_FETCH_PROT) {
    // The block clock has no hook on the faulting instruction, and Unicorn's IP is the block's: find
    // it from the address (the registers are as they were before it).
    static constexpr int kGpr[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                                   UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
    static constexpr int kSeg[] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS,
                                   UC_X86_REG_DS, UC_X86_REG_FS, UC_X86_REG_GS};
    AddressRegisters r;
    for (int i = 0; i < 8; ++i) r.gpr[i] = uint32_t(uc_read(uc, kGpr[i]));
    for (int i = 0; i < 6; ++i) r.seg[i] = uint16_t(uc_read(uc, kSeg[i]));
    c->fault_index_ = c->blocks_.decoder().faulting_instruction(*b, r, uint32_t(address));
  }
  return false;  // the emulator stops with the matching error
}

void Cpu::on_watched_write(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
  auto* w = static_cast<Watch*>(self);
  Cpu& c = *w->cpu;
  // The hook's range is checked by the emulator at the access's first byte; clip to the range.
  const uint64_t end = std::min<uint64_t>(address + uint64_t(size), w->end);
  if (!(address < w->end && end > address)) return;
  const uint64_t counted = c.icount_;
  c.icount_ = c.now_at(uint32_t(uc_read(uc, UC_X86_REG_EIP)));
  w->fn(uint32_t(address), uint32_t(end - address));
  c.icount_ = counted;
}

void Cpu::fail_in_hook(std::exception_ptr e) {
  if (!hook_error_) hook_error_ = e;
  stopped_ = Stop::Failed;
  uc_emu_stop(uc_);
}

void Cpu::stop_here(Stop why, uint32_t at) {
  stopped_ = why;
  stop_address_ = at;
  uc_emu_stop(uc_);
}

void Cpu::recheck() {
  run_deadline_ = std::min(run_deadline_, icount_);
  hook_deadline_ = std::min(hook_deadline_, icount_);
}

void Cpu::set_breakpoint(std::optional<uint32_t> address) {
  if (!reference_) {
    drop_probes(kProbeBreakpoint);
    if (address) want_probe(*address, kProbeBreakpoint);
  }
  breakpoint_ = address ? *address : ~uint64_t(0);
  breakpoint_armed_at_ = icount_;
}

void Cpu::watch_interrupt_flag(bool on) { watch_if_ = on; }

Cpu::Exit Cpu::run(uint64_t deadline, uint64_t soft_deadline) {
  if (rewrite_stop_reached()) {
    Exit over;
    over.stop = Stop::Rewrites;
    return over;
  }
  if (rewrites_.stop()) deadline = std::min(deadline, *rewrites_.stop());
  if (icount_ >= deadline) return {};
  if (!reference_ && points_.size() + ranges_.size() > kMaxProbes) switch_to_reference();
  stopped_.reset();
  restart_ = Restart::None;
  fault_address_ = 0;
  fault_seen_ = false;
  if (reference_) {
    // Every stop is exact here: the soft deadline is one more deadline.
    run_deadline_ = std::min(deadline, soft_deadline);
    soft_deadline_ = run_deadline_;
    hook_deadline_ = watch_if_ ? icount_ : run_deadline_;
  } else {
    run_deadline_ = deadline;
    soft_deadline_ = soft_deadline;
    if (deadline != deadline_probes_for_) drop_probes(kProbeDeadline);
  }
  guard_translation();
  for (;;) {
    if (probes_changed_) place_probes();
    previous_ = before_previous_ = nullptr;
    current_ = nullptr;
    // From EIP, all 32 bits: Unicorn lets it run on past FFFFh in straight-line code, and a stop must
    // not change where the program goes.
    const uc_err e = uc_emu_start(uc_, get(Reg::CS) * 16u + uint32_t(uc_read(uc_, UC_X86_REG_EIP)), 0, 0, 0);
    if (restart_ == Restart::None && !hook_error_ && e == UC_ERR_OK && !stopped_) at_wrap_exit();
    if (restart_ == Restart::None || hook_error_ || e != UC_ERR_OK) {
      Exit exit = finish_run(e);
      commit_ran();
      if (exit.stop == Stop::Deadline && rewrite_stop_reached()) exit.stop = Stop::Rewrites;
      return exit;
    }
    commit_ran();
    // The block hook stopped before a block for work of its own: do it and go on from there.
    if (restart_ == Restart::Reopen) reopen_engine();
    if (restart_ == Restart::ClearBlocks) blocks_.clear();
    // A translation made before the exits changed may run on past them.
    if (restart_ == Restart::WrapExits) {
      uc_ctl_remove_cache(uc_, stop_address_, stop_address_ + 1);
      retranslated_ += kWrapBlockBytes;
    }
    restart_ = Restart::None;
    set_eip_at(stop_address_);
  }
}

Cpu::Exit Cpu::finish_run(uc_err e) {
  Exit exit;
  if (hook_error_) {
    auto error = hook_error_;
    hook_error_ = nullptr;
    std::rethrow_exception(error);
  }
  switch (e) {
    case UC_ERR_OK:
      break;
    case UC_ERR_INSN_INVALID:
      icount_ = now_at(linear(get(Reg::CS), get(Reg::IP)));
      exit.stop = Stop::InvalidOpcode;
      return exit;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_PROT:
    case UC_ERR_FETCH_PROT: {
      exit.stop = Stop::MemoryFault;
      exit.address = fault_address_;
      exit.access = fault_access_;
      const Block* b = current_;
      if (fault_access_ == UC_MEM_FETCH_UNMAPPED || fault_access_ == UC_MEM_FETCH_PROT) {
        // A jump there: the instruction that would run is at the address fetched. The count is the
        // jumping block's whole (the reference clock has not counted the unfetched one either).
        set(Reg::IP, uint16_t(fault_address_ - get(Reg::CS) * 16u));
      } else if (reference_ || !b || !b->decoded) {
        // Unicorn 2.0.1 leaves the linear address of the instruction in IP here (and after a stop in
        // the code hook); IP proper is that less the CS base, modulo 64 KiB.
        const auto at = uint32_t(uc_read(uc_, UC_X86_REG_EIP));
        set(Reg::IP, uint16_t(at - get(Reg::CS) * 16u));
      } else if (fault_index_) {
        icount_ = block_start_ + *fault_index_ + 1;
        set(Reg::IP, uint16_t(b->address_of(*fault_index_) - get(Reg::CS) * 16u));
      } else {
        set(Reg::IP, uint16_t(b->start - get(Reg::CS) * 16u));
      }
      return exit;
    }
    default:
      exit.stop = Stop::Failed;
      exit.detail = uc_strerror(e);
      return exit;
  }
  if (stopped_) {
    // (A hook's error has been thrown above: a Failed stop here is a block hook's, with its reason.)
    if (*stopped_ != Stop::Interrupt) set_eip_at(stop_address_);
    if (*stopped_ == Stop::Lacking || *stopped_ == Stop::Failed) exit = pending_exit_;
    exit.stop = *stopped_;
    exit.vector = vector_;
    return exit;
  }
  // The emulator returns by itself only at HLT and at an exit.
  const uint16_t at = get(Reg::IP);
  const uint32_t here = linear(get(Reg::CS), at);
  if (untranslatable_at({mem_, kMemorySize}, here)) {
    exit.stop = Stop::InvalidOpcode;
    return exit;
  }
  if (std::binary_search(exits_.begin(), exits_.end(), here))
    return run(run_deadline_, soft_deadline_);  // the program rewrote the bytes at this exit during the run: go on
  if (peek(linear(get(Reg::CS), uint16_t(at - 1))) == kHlt) {
    exit.stop = Stop::Halt;
    return exit;
  }
  exit.stop = Stop::Failed;
  exit.detail = "the emulator stopped for no known reason";
  return exit;
}

void Cpu::mark_written(uint32_t from, uint32_t to) {
  blocks_.written(from, to);
  to = std::min(to, kRomBase);
  if (from >= to) return;
  for (uint32_t page = from / kPage; page <= (to - 1) / kPage; ++page) written_pages_[page] = 1;
  any_written_ = true;
}

void Cpu::guard_translation() {
  // Unicorn keeps no translation that ends at an exit, so a changed list needs no flush.
  // (With exits enabled the engine ignores the end address given to a run: without one of these,
  // a run ends only at a stop of ours, HLT or a fault; a program may well run at address 0.)
  // Only pages written since the last look are looked at again, with their neighbours: an
  // instruction's prefixes may lie on the page before its opcode, its ModRM byte on the next.
  if (!any_written_) return;
  any_written_ = false;
  const std::size_t pages = written_pages_.size();
  std::vector<uint8_t> again(pages, 0);
  for (std::size_t p = 0; p < pages; ++p) {
    if (!written_pages_[p]) continue;
    written_pages_[p] = 0;
    again[p] = 1;
    if (p > 0) again[p - 1] = 1;
    if (p + 1 < pages) again[p + 1] = 1;
  }
  std::vector<uint64_t> exits;
  for (std::size_t p = 0; p < pages; ++p) {
    if (again[p]) {
      page_exits_[p].clear();
      untranslatable_starts({mem_, kRomBase}, p * kPage, (p + 1) * kPage, page_exits_[p]);
    }
    exits.insert(exits.end(), page_exits_[p].begin(), page_exits_[p].end());
  }
  std::sort(exits.begin(), exits.end());
  exits.erase(std::unique(exits.begin(), exits.end()), exits.end());
  if (exits == exits_) return;
  exits_ = std::move(exits);
  uc_check(set_exits(), "set exits");
}

uc_err Cpu::set_exits() {
  if (wrap_exits_.empty()) return uc_ctl_set_exits(uc_, exits_.data(), exits_.size());
  std::vector<uint64_t> all = exits_;
  all.insert(all.end(), wrap_exits_.begin(), wrap_exits_.end());
  return uc_ctl_set_exits(uc_, all.data(), all.size());
}

void Cpu::set_eip_at(uint64_t linear_address) {
  const uint64_t eip = uint32_t(linear_address - get(Reg::CS) * 16u);
  uc_check(uc_reg_write(uc_, UC_X86_REG_EIP, &eip), "set a register");
}

uint16_t Cpu::get(Reg r) const { return uint16_t(uc_read(uc_, uc_register(r))); }

void Cpu::set(Reg r, uint16_t value) {
  uint64_t v = value;
  if (r == Reg::FLAGS) {
    // Keep the upper half of EFLAGS; real-mode code sees only the lower.
    v = (uc_read(uc_, UC_X86_REG_EFLAGS) & 0xFFFF0000u) | value;
  }
  uc_check(uc_reg_write(uc_, uc_register(r), &v), "set a register");
}

Registers Cpu::registers() const {
  Registers r{};
  r.eax = uint32_t(uc_read(uc_, UC_X86_REG_EAX));
  r.ebx = uint32_t(uc_read(uc_, UC_X86_REG_EBX));
  r.ecx = uint32_t(uc_read(uc_, UC_X86_REG_ECX));
  r.edx = uint32_t(uc_read(uc_, UC_X86_REG_EDX));
  r.esi = uint32_t(uc_read(uc_, UC_X86_REG_ESI));
  r.edi = uint32_t(uc_read(uc_, UC_X86_REG_EDI));
  r.ebp = uint32_t(uc_read(uc_, UC_X86_REG_EBP));
  r.esp = uint32_t(uc_read(uc_, UC_X86_REG_ESP));
  r.eflags = uint32_t(uc_read(uc_, UC_X86_REG_EFLAGS));
  r.cs = get(Reg::CS);
  r.ds = get(Reg::DS);
  r.es = get(Reg::ES);
  r.ss = get(Reg::SS);
  r.fs = get(Reg::FS);
  r.gs = get(Reg::GS);
  r.ip = get(Reg::IP);
  return r;
}

void Cpu::write(uint32_t address, std::span<const uint8_t> bytes) {
  if (address > kMemorySize || bytes.size() > kMemorySize - address)
    throw std::out_of_range(fmt::format("write of {} bytes at {:05X} runs past the end of memory", bytes.size(), address));
  if (bytes.empty()) return;
  std::memcpy(mem_ + address, bytes.data(), bytes.size());
  mark_written(address, address + uint32_t(bytes.size()));
  // Code translated from these bytes is stale now.
  uc_ctl_remove_cache(uc_, uint64_t(address), uint64_t(address) + bytes.size());
  const uint32_t end = address + uint32_t(bytes.size());
  for (const auto& w : watches_) {
    const uint32_t b = std::max(address, w->begin), e = std::min(end, w->end);
    if (b < e) w->fn(b, e - b);
  }
}

void Cpu::watch_writes(uint32_t begin, uint32_t end, WriteFn fn) {
  if (begin >= end) return;
  // The hook keeps a pointer to its entry, which therefore never moves.
  add_watch_hook(*watches_.emplace_back(std::make_unique<Watch>(Watch{begin, end, std::move(fn), 0, this})));
}

void Cpu::add_watch_hook(Watch& w) {
  uc_check(uc_hook_add(uc_, &w.hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::on_watched_write), &w,
                    uint64_t(w.begin), uint64_t(w.end) - 1),
        "watch memory");
}

}  // namespace pcsim
