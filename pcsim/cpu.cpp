#include "pcsim/cpu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "pcsim/translation_guard.h"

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

void check(uc_err e, const char* what) {
  if (e != UC_ERR_OK) throw std::runtime_error(fmt::format("the emulator failed to {}: {}", what, uc_strerror(e)));
}

// Unicorn writes as many bytes as the register has; read into a zeroed 64-bit buffer.
uint64_t read_reg(uc_engine* uc, int id) {
  uint64_t v = 0;
  uc_reg_read(uc, id, &v);
  return v;
}

}  // namespace

Cpu::Cpu(Bus& bus) : bus_(bus) {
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
  check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "start");
  try {
    check(uc_ctl_exits_enable(uc_), "enable exits");
    exits_.clear();  // set before the first run
    check(uc_mem_map_ptr(uc_, 0, kRomBase, UC_PROT_ALL, mem_), "map memory");
    check(uc_mem_map_ptr(uc_, kRomBase, kMemorySize - kRomBase, UC_PROT_READ | UC_PROT_EXEC, mem_ + kRomBase),
          "map the ROM");
    uc_hook h;
    check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::on_code), this, 1, 0), "hook code");
    check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::on_interrupt), this, 1, 0),
          "hook interrupts");
    check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::on_in), this, 1, 0, UC_X86_INS_IN),
          "hook IN");
    check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::on_out), this, 1, 0, UC_X86_INS_OUT),
          "hook OUT");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Cpu::on_bad_access), this, 1, 0),
          "hook memory faults");
    for (const auto& w : watches_) add_watch_hook(*w);
    check(uc_context_alloc(uc_, &fresh_), "keep its start state");
    check(uc_context_save(uc_, fresh_), "keep its start state");
  } catch (...) {
    if (fresh_) uc_context_free(fresh_);
    fresh_ = nullptr;
    uc_close(uc_);
    uc_ = nullptr;
    throw;
  }
}

void Cpu::forget_exception() {
  // The registers of real-mode code are kept; the rest of the processor's state, the pending
  // exception with it, goes back to what it was when the engine started. (Opening a new engine does
  // the same, but costs a thousand times more: a program that faults in a loop would crawl.)
  static constexpr int kCarried[] = {
      UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
      UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS,
      UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CR0};
  uint64_t values[std::size(kCarried)];
  for (std::size_t i = 0; i < std::size(kCarried); ++i) values[i] = read_reg(uc_, kCarried[i]);
  uc_x86_mmr idtr{}, gdtr{};
  uc_reg_read(uc_, UC_X86_REG_IDTR, &idtr);
  uc_reg_read(uc_, UC_X86_REG_GDTR, &gdtr);
  check(uc_context_restore(uc_, fresh_), "reset the processor");
  uc_reg_write(uc_, UC_X86_REG_IDTR, &idtr);
  uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr);
  for (std::size_t i = 0; i < std::size(kCarried); ++i) check(uc_reg_write(uc_, kCarried[i], &values[i]), "carry a register");
}

// Runs before every instruction; the common case is one comparison and an increment.
void Cpu::on_code(uc_engine* uc, uint64_t address, uint32_t, void* self) {
  auto* c = static_cast<Cpu*>(self);
  if (c->icount_ >= c->hook_deadline_ || address == c->breakpoint_) [[unlikely]] {
    if (!c->continue_at(address)) {
      c->stop_address_ = address;
      uc_emu_stop(uc);
      return;
    }
  }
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
  if (watch_if_) {
    if (!(read_reg(uc_, UC_X86_REG_EFLAGS) & kFlagInterrupt)) {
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

void Cpu::on_interrupt(uc_engine* uc, uint32_t vector, void* self) {
  auto* c = static_cast<Cpu*>(self);
  c->vector_ = uint8_t(vector);
  c->stopped_ = Stop::Interrupt;
  uc_emu_stop(uc);
}

uint32_t Cpu::on_in(uc_engine*, uint32_t port, int size, void* self) {
  auto* c = static_cast<Cpu*>(self);
  uint32_t value = 0;
  try {
    for (int i = 0; i < size; ++i) value |= uint32_t(c->bus_.in(uint16_t(port + i))) << (8 * i);
  } catch (...) {
    c->fail_in_hook(std::current_exception());
  }
  return value;
}

void Cpu::on_out(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
  auto* c = static_cast<Cpu*>(self);
  try {
    // A word or dword goes out as bytes to consecutive ports, as the bus splits it.
    for (int i = 0; i < size; ++i) c->bus_.out(uint16_t(port + i), uint8_t(value >> (8 * i)));
  } catch (...) {
    c->fail_in_hook(std::current_exception());
  }
}

bool Cpu::on_bad_access(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
  auto* c = static_cast<Cpu*>(self);
  c->fault_address_ = address;
  c->fault_access_ = type;
  return false;  // the emulator stops with the matching error
}

void Cpu::on_watched_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
  auto* w = static_cast<Watch*>(self);
  // The hook's range is checked by the emulator at the access's first byte; clip to the range.
  const uint64_t end = std::min<uint64_t>(address + uint64_t(size), w->end);
  if (address < w->end && end > address) w->fn(uint32_t(address), uint32_t(end - address));
}

void Cpu::fail_in_hook(std::exception_ptr e) {
  if (!hook_error_) hook_error_ = e;
  stopped_ = Stop::Failed;
  uc_emu_stop(uc_);
}

void Cpu::recheck() {
  run_deadline_ = std::min(run_deadline_, icount_);
  hook_deadline_ = std::min(hook_deadline_, icount_);
}

void Cpu::set_breakpoint(std::optional<uint32_t> address) {
  breakpoint_ = address ? *address : ~uint64_t(0);
  breakpoint_armed_at_ = icount_;
}

void Cpu::watch_interrupt_flag(bool on) { watch_if_ = on; }

Cpu::Exit Cpu::run(uint64_t deadline) {
  Exit exit;
  if (icount_ >= deadline) return exit;
  stopped_.reset();
  run_deadline_ = deadline;
  hook_deadline_ = watch_if_ ? icount_ : deadline;
  fault_address_ = 0;
  guard_translation();
  const uint16_t cs = get(Reg::CS);
  const uint16_t ip = get(Reg::IP);
  const uc_err e = uc_emu_start(uc_, linear(cs, ip), 0, 0, 0);
  if (hook_error_) {
    auto error = hook_error_;
    hook_error_ = nullptr;
    std::rethrow_exception(error);
  }
  switch (e) {
    case UC_ERR_OK:
      break;
    case UC_ERR_INSN_INVALID:
      exit.stop = Stop::InvalidOpcode;
      return exit;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_PROT:
    case UC_ERR_FETCH_PROT:
      // Unicorn 2.0.1 leaves the linear address of the instruction in IP here (and after a stop in
      // the code hook); IP proper is that less the CS base, modulo 64 KiB.
      set(Reg::IP, uint16_t(get(Reg::IP) - get(Reg::CS) * 16u));
      exit.stop = Stop::MemoryFault;
      exit.address = fault_address_;
      exit.access = fault_access_;
      return exit;
    default:
      exit.stop = Stop::Failed;
      exit.detail = uc_strerror(e);
      return exit;
  }
  if (stopped_) {
    if (*stopped_ == Stop::Deadline || *stopped_ == Stop::Breakpoint)
      set(Reg::IP, uint16_t(stop_address_ - get(Reg::CS) * 16u));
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
  if (here != 0 && std::binary_search(exits_.begin(), exits_.end(), here))
    return run(deadline);  // the program rewrote the bytes at this exit during the run: go on
  if (peek(linear(get(Reg::CS), uint16_t(at - 1))) == kHlt) {
    exit.stop = Stop::Halt;
    return exit;
  }
  exit.stop = Stop::Failed;
  exit.detail = "the emulator stopped for no known reason";
  return exit;
}

void Cpu::guard_translation() {
  // Unicorn keeps no translation that ends at an exit, so a changed list needs no flush.
  std::vector<uint64_t> exits = untranslatable_starts({mem_, kRomBase});
  exits.insert(exits.begin(), 0);  // where a run without exits would have ended too
  if (exits == exits_) return;
  exits_ = std::move(exits);
  check(uc_ctl_set_exits(uc_, exits_.data(), exits_.size()), "set exits");
}

uint16_t Cpu::get(Reg r) const { return uint16_t(read_reg(uc_, uc_register(r))); }

void Cpu::set(Reg r, uint16_t value) {
  uint64_t v = value;
  if (r == Reg::FLAGS) {
    // Keep the upper half of EFLAGS; real-mode code sees only the lower.
    v = (read_reg(uc_, UC_X86_REG_EFLAGS) & 0xFFFF0000u) | value;
  }
  check(uc_reg_write(uc_, uc_register(r), &v), "set a register");
}

Registers Cpu::registers() const {
  Registers r{};
  r.eax = uint32_t(read_reg(uc_, UC_X86_REG_EAX));
  r.ebx = uint32_t(read_reg(uc_, UC_X86_REG_EBX));
  r.ecx = uint32_t(read_reg(uc_, UC_X86_REG_ECX));
  r.edx = uint32_t(read_reg(uc_, UC_X86_REG_EDX));
  r.esi = uint32_t(read_reg(uc_, UC_X86_REG_ESI));
  r.edi = uint32_t(read_reg(uc_, UC_X86_REG_EDI));
  r.ebp = uint32_t(read_reg(uc_, UC_X86_REG_EBP));
  r.esp = uint32_t(read_reg(uc_, UC_X86_REG_ESP));
  r.eflags = uint32_t(read_reg(uc_, UC_X86_REG_EFLAGS));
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
  // Code translated from these bytes is stale now.
  uc_ctl_remove_cache(uc_, uint64_t(address), uint64_t(address) + bytes.size());
  const uint32_t end = address + uint32_t(bytes.size());
  for (const auto& w : watches_) {
    const uint32_t b = std::max(address, w->begin), e = std::min(end, w->end);
    if (b < e) w->fn(b, e - b);
  }
}

void Cpu::write16(uint32_t address, uint16_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  write(address, b);
}

void Cpu::watch_writes(uint32_t begin, uint32_t end, WriteFn fn) {
  if (begin >= end) return;
  // The hook keeps a pointer to its entry, which therefore never moves.
  add_watch_hook(*watches_.emplace_back(std::make_unique<Watch>(Watch{begin, end, std::move(fn), 0})));
}

void Cpu::add_watch_hook(Watch& w) {
  check(uc_hook_add(uc_, &w.hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::on_watched_write), &w,
                    uint64_t(w.begin), uint64_t(w.end) - 1),
        "watch memory");
}

}  // namespace pcsim
