// The clocked engine's run loop, registers and memory, and the time of a hardware interrupt's
// entry. The instructions are in clocked_ops.cpp.
#include "pcsim/clocked_cpu.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "pcsim/decoder.h"

namespace pcsim {

namespace {

constexpr uint32_t kAddressMask = kMemorySize - 1;  // 20 address lines: FFFF:0010 is 0000:0000
// Instructions between looks at the host clock.
constexpr uint32_t kHostCheckInterval = 1 << 16;

}  // namespace

ClockedCpu::ClockedCpu(Bus& bus, ClockedOptions options)
    : bus_(bus),
      is286_(options.processor == Processor::i80286),
      biu_(options.bus, options.clock),
      mem_(kMemorySize, 0),
      decoder_(std::make_unique<Decoder>()) {
  if (!clock_counted(options.processor))
    throw std::invalid_argument(fmt::format("the clock-counted engine runs an 8086 or an 80286, not an {}",
                                            processor_name(options.processor)));
}

ClockedCpu::~ClockedCpu() = default;

void ClockedCpu::set_breakpoint(std::optional<uint32_t> address) {
  breakpoint_ = address ? *address : ~uint64_t(0);
  breakpoint_armed_at_ = biu_.now();
}

Engine::Exit ClockedCpu::run(uint64_t deadline, uint64_t soft_deadline) {
  if (biu_.now() >= deadline) return {};
  // Every stop is exact here: the soft deadline is one more deadline.
  deadline_ = std::min(deadline, soft_deadline);
  hard_deadline_ = deadline;
  rechecked_ = false;
  exit_.reset();
  for (;;) {
    // A shadow holds back the stop for one instruction, not for a chain of segment loads.
    const bool shadow = inhibit_ && !shadowed_;
    shadowed_ = shadow;
    if (!shadow) {
      if (biu_.now() >= deadline_ || stop_after_next_) {
        stop_after_next_ = false;
        return {};
      }
      if (watch_if_ && if_) {
        // The flag is set: this instruction still runs (the one after STI always does), then stop.
        watch_if_ = false;
        stop_after_next_ = true;
      }
    }
    const uint32_t at = linear(sreg_[kCs], ip_);
    if (at == breakpoint_ && biu_.now() != breakpoint_armed_at_) {
      Exit e;
      e.stop = Stop::Breakpoint;
      return e;
    }
    if (host_check_countdown_-- == 0) {
      host_check_countdown_ = kHostCheckInterval;
      if (std::chrono::steady_clock::now() >= host_deadline_) {
        Exit e;
        e.stop = Stop::HostTime;
        return e;
      }
    }
    const bool trap = tf_;
    try {
      step();
    } catch (const Fault& f) {
      ip_ = start_ip_;
      inhibit_ = false;
      return f.exit;
    }
    if (exit_) return *exit_;
    if (trap && !exit_ && !inhibit_) {
      // Single step: the trap is taken after the instruction, with CS:IP past it.
      Exit e;
      e.stop = Stop::Interrupt;
      e.vector = 1;
      return e;
    }
  }
}

void ClockedCpu::take_interrupt_time() {
  // Intel's 61 clocks for the 8086 (the 286's 23 and the fetch at the vector), less the two
  // acknowledge cycles and the five word transfers of the frame and the vector, which the bus counts.
  biu_.suspend();
  biu_.execute(is286_ ? 11 : 27);
  biu_.acknowledge();
  biu_.acknowledge();
  biu_.memory_words(5);
}

uint16_t ClockedCpu::get(Reg r) const {
  switch (r) {
    case Reg::AX: return reg_[kAx];
    case Reg::BX: return reg_[kBx];
    case Reg::CX: return reg_[kCx];
    case Reg::DX: return reg_[kDx];
    case Reg::SI: return reg_[kSi];
    case Reg::DI: return reg_[kDi];
    case Reg::BP: return reg_[kBp];
    case Reg::SP: return reg_[kSp];
    case Reg::CS: return sreg_[kCs];
    case Reg::DS: return sreg_[kDs];
    case Reg::ES: return sreg_[kEs];
    case Reg::SS: return sreg_[kSs];
    case Reg::FS:
    case Reg::GS: return 0;  // the 8086 and 286 have none
    case Reg::IP: return ip_;
    case Reg::FLAGS: return flags_get();
  }
  return 0;
}

void ClockedCpu::set(Reg r, uint16_t value) {
  switch (r) {
    case Reg::AX: reg_[kAx] = value; return;
    case Reg::BX: reg_[kBx] = value; return;
    case Reg::CX: reg_[kCx] = value; return;
    case Reg::DX: reg_[kDx] = value; return;
    case Reg::SI: reg_[kSi] = value; return;
    case Reg::DI: reg_[kDi] = value; return;
    case Reg::BP: reg_[kBp] = value; return;
    case Reg::SP: reg_[kSp] = value; return;
    case Reg::DS: sreg_[kDs] = value; return;
    case Reg::ES: sreg_[kEs] = value; return;
    case Reg::SS: sreg_[kSs] = value; return;
    case Reg::FS:
    case Reg::GS: return;
    case Reg::CS:
      sreg_[kCs] = value;
      biu_.flush(linear(sreg_[kCs], ip_) & kAddressMask);
      return;
    case Reg::IP:
      ip_ = value;
      biu_.flush(linear(sreg_[kCs], ip_) & kAddressMask);
      return;
    case Reg::FLAGS: flags_set(value); return;
  }
}

Registers ClockedCpu::registers() const {
  Registers r{};
  r.eax = reg_[kAx];
  r.ebx = reg_[kBx];
  r.ecx = reg_[kCx];
  r.edx = reg_[kDx];
  r.esi = reg_[kSi];
  r.edi = reg_[kDi];
  r.ebp = reg_[kBp];
  r.esp = reg_[kSp];
  r.eflags = flags_get();
  r.cs = sreg_[kCs];
  r.ds = sreg_[kDs];
  r.es = sreg_[kEs];
  r.ss = sreg_[kSs];
  r.ip = ip_;
  return r;
}

void ClockedCpu::write(uint32_t address, std::span<const uint8_t> bytes) {
  if (address > kMemorySize || bytes.size() > kMemorySize - address)
    throw std::out_of_range(fmt::format("write of {} bytes at {:05X} runs past the end of memory", bytes.size(), address));
  if (bytes.empty()) return;
  std::copy(bytes.begin(), bytes.end(), mem_.begin() + address);
  const uint32_t end = address + uint32_t(bytes.size());
  for (const auto& w : watches_) {
    const uint32_t b = std::max(address, w.begin), e = std::min(end, w.end);
    if (b < e) w.fn(b, e - b);
  }
}

void ClockedCpu::watch_writes(uint32_t begin, uint32_t end, WriteFn fn) {
  if (begin >= end) return;
  watches_.push_back({begin, end, std::move(fn)});
}

void ClockedCpu::store(uint32_t lin, uint8_t v) {
  if (lin >= kRomBase) {
    Exit e;
    e.stop = Stop::MemoryFault;
    e.address = lin;
    e.access = UC_MEM_WRITE_PROT;
    throw Fault{e};
  }
  mem_[lin] = v;
}

void ClockedCpu::written(uint32_t lin, uint32_t size) {
  for (const auto& w : watches_) {
    const uint32_t b = std::max(lin, w.begin), e = std::min(lin + size, w.end);
    if (b < e) w.fn(b, e - b);
  }
}

}  // namespace pcsim
