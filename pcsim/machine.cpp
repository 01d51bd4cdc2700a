// The machine: construction, loading, the run loop and the inspection API.
//
// The run loop lets the processor run up to the next event (an IRQ0 of the timer, a scripted key,
// the end of the run, a progress report) and handles at each stop what the processor cannot:
// interrupts to take, host services, HLT, faults. Device writes that can release a waiting
// interrupt request (the PIC's mask and end of interrupt, the timer's channel 0) end the
// processor's run after the instruction, so the request is seen at once; a request that waits
// only for the interrupt flag makes the processor watch that flag instruction by instruction.
#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "pcsim/bios.h"
#include "pcsim/clocked_cpu.h"
#include "pcsim/cpu.h"
#include "pcsim/machine_impl.h"
#include "pcsim/saturate.h"

namespace pcsim {

namespace {

constexpr uint64_t kProgressInterval = 1 << 20;  // instructions between looks at the host clock, at least
constexpr uint64_t kProgressChecksPerSecond = 20;  // of emulated time, at most
// Rewrites of code that has run, per emulated second, before the machine stops the program.
constexpr uint64_t kRewritesPerSecond = 100'000;
constexpr auto kProgressPeriod = std::chrono::milliseconds(50);
constexpr uint64_t kNever = ~uint64_t(0);
constexpr uint64_t kPitClocksPerTick = 65536;  // channel 0 as the BIOS programs it: 18.2 ticks a second
constexpr std::size_t kKeyBufferWords = (bios::kKeyBufferEnd - bios::kKeyBuffer) / 2;

// Registers at the program's start, as DOS 5 leaves them.
constexpr uint16_t kStartCx = 0x00FF;
constexpr uint16_t kStartBp = 0x091C;
constexpr uint16_t kStartFlags = 0x0202;  // IF set

Config checked(Config c) {
  if (c.ips == 0 || c.ips > Config::kMaxIps)
    throw std::invalid_argument(fmt::format("the instruction rate must be from 1 to {} per second", Config::kMaxIps));
  if (!(c.max_seconds > 0) || !std::isfinite(c.max_seconds))
    throw std::invalid_argument("the time limit must be a positive number of seconds");
  if (!(c.max_host_seconds > 0) || !std::isfinite(c.max_host_seconds))
    throw std::invalid_argument("the host time limit must be a positive number of seconds");
  if (c.memory_top > kRomBase / 16)
    throw std::invalid_argument(fmt::format("the memory top {:04X}h lies in the ROM (at most {:04X}h)", c.memory_top,
                                            kRomBase / 16));
  if (c.psp_segment < kLowestPsp)
    throw std::invalid_argument(fmt::format("the PSP segment {:04X}h leaves no room for the environment below it "
                                            "(at least {:04X}h)",
                                            c.psp_segment, kLowestPsp));
  return c;
}

std::string memory_fault(const Engine::Exit& e, const std::string& where) {
  switch (e.access) {
    case UC_MEM_WRITE_PROT:
      return fmt::format("write to the ROM at {:05X} at {}", e.address, where);
    case UC_MEM_WRITE_UNMAPPED:
      return fmt::format("write outside memory at {:X} at {}", e.address, where);
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      return fmt::format("execution outside memory at {:X} (CS:IP {})", e.address, where);
    default:
      return fmt::format("read outside memory at {:X} at {}", e.address, where);
  }
}

CpuOptions cpu_options(const Config& c) {
  CpuOptions o;
  o.reference_clock = c.reference_clock;
  o.processor = c.processor;
  o.rewrite_window = c.ips;
  o.rewrite_limit = kRewritesPerSecond;
  return o;
}

ClockedOptions clocked_options(const Config& c) {
  ClockedOptions o;
  o.processor = c.processor;
  o.bus = c.board == Board::Xt ? xt_bus() : at_bus();
  o.clock = Clock{c.ips};
  return o;
}

std::unique_ptr<Engine> make_engine(Engine::Bus& bus, const Config& c) {
  if (c.timing == Timing::Clocks) return std::make_unique<ClockedCpu>(bus, clocked_options(c));
  return std::make_unique<Cpu>(bus, cpu_options(c));
}

}  // namespace

Machine::Impl::Impl(Config c)
    : config(checked(std::move(c))),
      clock{config.ips},
      engine(make_engine(*this, config)),
      cpu(*engine),
      keyboard(config.keys, clock),
      port61(config.port61) {
  // Room for a few seconds of the player's output up front, taken from the host as it is written
  // (an untouched reservation costs nothing): growing by copies would touch every byte twice.
  port_log.reserve(kReservedPortWrites);
  bios::power_on(cpu, config);
  pic.write(Pic::kData, config.pic_mask);
  pit.set_gate2(port61 & kTimer2Gate, 0);
  set_speaker_level();
  schedule_irq0();
}

std::string Machine::Impl::where() const { return fmt::format("{:04X}:{:04X}", cpu.get(Reg::CS), cpu.get(Reg::IP)); }

std::string Machine::Impl::zeroed_memory_note() const {
  const uint32_t at = linear(cpu.get(Reg::CS), cpu.get(Reg::IP));
  if (at + 1 >= kMemorySize || cpu.peek(at) != 0 || cpu.peek(at + 1) != 0) return {};
  return "; the processor is running through zeroed memory there (00 00 is ADD [BX+SI],AL): did the program run "
         "past its end, or jump to memory nothing was written to?";
}

void Machine::Impl::finish(StopReason reason, std::string message) {
  if (!finished) finished = RunResult{reason, std::move(message)};
}

bool Machine::Impl::may_record(std::size_t kept, const char* what) {
  if (kept < kMaxRecords) return true;
  if (!finished) {
    fail(fmt::format("the program made more than {} {} in {:.3f} s of emulated time; the machine keeps a record of "
                     "each and stops here",
                     kMaxRecords, what, clock.seconds(cpu.icount())));
  }
  cpu.recheck();
  return false;
}

void Machine::Impl::raise_due_events() {
  const uint64_t now = cpu.icount();
  while (irq0_clock && clock.instructions_for_pit_clocks(*irq0_clock) <= now) {
    pic.raise(Pic::kTimerIrq);
    irq0_clock = pit.next_irq0(*irq0_clock);
  }
  if (keyboard.update(now)) pic.raise(Pic::kKeyboardIrq);
}

uint64_t Machine::Impl::next_event() const {
  uint64_t t = kNever;
  if (irq0_clock) t = std::min(t, clock.instructions_for_pit_clocks(*irq0_clock));
  if (auto k = keyboard.next_event()) t = std::min(t, *k);
  return t;
}

RunResult Machine::Impl::run_to(uint64_t target, bool target_is_limit) {
  if (!program) return {StopReason::Error, "no program is loaded"};
  if (finished) return *finished;
  const uint64_t limit = instructions_saturated(clock, config.max_seconds);
  const uint64_t stop_at = std::min(target, limit);
  last_progress = std::chrono::steady_clock::now();
  if (!host_start) {
    host_start = last_progress;
    cpu.set_host_deadline(*host_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(config.max_host_seconds)));
  }
  const uint64_t progress_interval = std::max(kProgressInterval, config.ips / kProgressChecksPerSecond);
  next_progress_check = cpu.icount() + progress_interval;
  bool at_breakpoint = false;

  while (!finished) {
    raise_due_events();
    // The processor was watching for the interrupt flag and the last instruction set it: the one
    // after still runs before the interrupt (the processor stops after it by itself).
    const bool shadow = cpu.watching_interrupt_flag() && (cpu.get(Reg::FLAGS) & kFlagInterrupt);
    if (!shadow && !take_hardware_interrupt() && halted) {
      // Halted: time passes until the next event may bring an interrupt.
      if (cpu.icount() >= stop_at) break;
      cpu.idle_until(std::min(next_event(), stop_at));
      continue;
    }
    if (finished || cpu.icount() >= stop_at) break;
    const uint64_t deadline = std::min(stop_at, next_event());
    uint64_t soft_deadline = kNever;  // where the processor may stop for a look at the host clock
    if (progress) {
      if (cpu.icount() >= next_progress_check) {
        next_progress_check = cpu.icount() + progress_interval;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_progress >= kProgressPeriod) {
          last_progress = now;
          progress(clock.seconds(cpu.icount()));
        }
      }
      soft_deadline = next_progress_check;
    }
    if (!shadow) cpu.watch_interrupt_flag(pic.pending().has_value() && !(cpu.get(Reg::FLAGS) & kFlagInterrupt));
    const Engine::Exit exit = cpu.run(deadline, soft_deadline);
    switch (exit.stop) {
      case Engine::Stop::Deadline:
        break;
      case Engine::Stop::Breakpoint:
        at_breakpoint = true;
        break;
      case Engine::Stop::Interrupt:
        on_interrupt_instruction(exit.vector);
        break;
      case Engine::Stop::Halt:
        if (!(cpu.get(Reg::FLAGS) & kFlagInterrupt)) {
          fail(fmt::format("HLT with interrupts disabled at {:04X}:{:04X}: the machine would never wake up",
                           cpu.get(Reg::CS), uint16_t(cpu.get(Reg::IP) - 1)));
        }
        halted = true;
        break;
      case Engine::Stop::InvalidOpcode: {
        const uint32_t at = linear(cpu.get(Reg::CS), cpu.get(Reg::IP));
        fail(fmt::format("invalid opcode {:02X} {:02X} {:02X} at {}", cpu.peek(at), cpu.peek(at + 1), cpu.peek(at + 2),
                         where()));
        break;
      }
      case Engine::Stop::MemoryFault:
        fail(memory_fault(exit, where()) + zeroed_memory_note());
        break;
      case Engine::Stop::Lacking:
        fail(fmt::format("instruction {} at {} needs an {} or later; this machine's processor is an {}", exit.detail,
                         where(), processor_name(exit.needs), processor_name(config.processor)));
        break;
      case Engine::Stop::Rewrites:
        fail(fmt::format("the program rewrites the code it is running faster than {} times per emulated second "
                         "(each rewrite costs the emulator a new translation); stopped at {} after {:.3f} s",
                         kRewritesPerSecond, where(), clock.seconds(cpu.icount())) +
             zeroed_memory_note());
        break;
      case Engine::Stop::HostTime:
        fail(fmt::format("the run took longer than {:g} s of host time, the limit, at {} after {:.3f} s of emulated "
                         "time",
                         config.max_host_seconds, where(), clock.seconds(cpu.icount())) +
             zeroed_memory_note());
        break;
      case Engine::Stop::Failed:
        fail(fmt::format("the emulator stopped at {}: {}", where(), exit.detail));
        break;
    }
    if (at_breakpoint) break;
  }

  follow_channel2(pit_now());
  if (finished) return *finished;
  if (at_breakpoint) return {StopReason::Breakpoint, {}};
  if (cpu.icount() >= limit && (target_is_limit || target > limit)) {
    fail(fmt::format("the program was still running after {:g} s of emulated time, the limit, at {}",
                     config.max_seconds, where()) +
         zeroed_memory_note());
    return *finished;
  }
  return {StopReason::TimeLimit, {}};
}

// The public face.

Machine::Machine(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}
Machine::~Machine() = default;

void Machine::load(std::span<const uint8_t> exe, std::string_view command_tail) {
  Impl& m = *impl_;
  if (m.program) throw LoadError("a program is already loaded in this machine");
  std::vector<uint8_t> memory(m.cpu.memory(), m.cpu.memory() + kRomBase);
  const LoadedProgram p = load_mz(memory, exe, command_tail, m.config.psp_segment, m.config.memory_top);
  m.cpu.write(0, memory);
  m.program = p;
  m.dos.start(p.psp, p.block_end, m.config.memory_top);
  m.cpu.set(Reg::CS, p.cs);
  m.cpu.set(Reg::IP, p.ip);
  m.cpu.set(Reg::SS, p.ss);
  m.cpu.set(Reg::SP, p.sp);
  m.cpu.set(Reg::DS, p.psp);
  m.cpu.set(Reg::ES, p.psp);
  m.cpu.set(Reg::AX, 0);
  m.cpu.set(Reg::BX, 0);
  m.cpu.set(Reg::CX, kStartCx);
  m.cpu.set(Reg::DX, p.psp);
  m.cpu.set(Reg::SI, p.ip);
  m.cpu.set(Reg::DI, p.sp);
  m.cpu.set(Reg::BP, kStartBp);
  m.cpu.set(Reg::FLAGS, kStartFlags);
}

RunResult Machine::run() { return impl_->run_to(kNever, true); }

RunResult Machine::run_until(uint32_t linear_address) {
  impl_->cpu.set_breakpoint(linear_address);
  RunResult r = impl_->run_to(kNever, true);
  impl_->cpu.set_breakpoint(std::nullopt);
  return r;
}

RunResult Machine::run_until_time(double seconds) {
  return impl_->run_to(instructions_saturated(impl_->clock, seconds), false);
}

RunResult Machine::run_for(uint64_t instructions) {
  const uint64_t now = impl_->cpu.icount();
  return impl_->run_to(instructions > kNever - now ? kNever : now + instructions, false);
}

void Machine::raise_irq(int irq) { impl_->pic.raise(irq); }

void Machine::stream_records(RecordSink& sink, unsigned speaker_rate) {
  impl_->speaker.stream_at(speaker_rate);
  impl_->sink = &sink;
  impl_->port_log = {};
  impl_->interrupt_log = {};
}

void Machine::on_progress(std::function<void(double)> fn) { impl_->progress = std::move(fn); }

const Config& Machine::config() const { return impl_->config; }
const Clock& Machine::clock() const { return impl_->clock; }
uint64_t Machine::instructions() const { return impl_->cpu.icount(); }
double Machine::seconds() const { return impl_->clock.seconds(impl_->cpu.icount()); }

uint16_t Machine::psp_segment() const { return impl_->program ? impl_->program->psp : impl_->config.psp_segment; }
uint16_t Machine::load_segment() const { return impl_->program ? impl_->program->load_segment : 0; }
uint16_t Machine::block_end() const { return impl_->dos.block_end(); }
std::optional<uint8_t> Machine::exit_code() const { return impl_->exit_code; }

Registers Machine::registers() const { return impl_->cpu.registers(); }

uint8_t Machine::read8(uint32_t linear) const {
  if (linear >= kMemorySize) throw std::out_of_range(fmt::format("address {:X} lies past the end of memory", linear));
  return impl_->cpu.memory()[linear];
}
uint16_t Machine::read16(uint32_t linear) const { return uint16_t(read8(linear) | read8(linear + 1) << 8); }
uint32_t Machine::read32(uint32_t linear) const { return uint32_t(read16(linear)) | uint32_t(read16(linear + 2)) << 16; }
std::vector<uint8_t> Machine::read(uint32_t linear, std::size_t n) const {
  if (linear > kMemorySize || n > kMemorySize - linear)
    throw std::out_of_range(fmt::format("{} bytes at {:X} run past the end of memory", n, linear));
  return {impl_->cpu.memory() + linear, impl_->cpu.memory() + linear + n};
}
void Machine::write(uint32_t linear, std::span<const uint8_t> bytes) { impl_->cpu.write(linear, bytes); }

void Machine::watch_writes(uint32_t begin, uint32_t end) {
  Impl& m = *impl_;
  m.cpu.watch_writes(begin, std::min<uint32_t>(end, kMemorySize),
                     [&m](uint32_t address, uint32_t size) {
                       if (m.may_record(m.writes.size(), "writes to watched memory"))
                         m.writes.push_back({m.cpu.icount(), address, size});
                     });
}
const std::vector<Machine::WriteSeen>& Machine::writes_seen() const { return impl_->writes; }

FarAddress Machine::vector(uint8_t n) const { return {read16(4u * n), read16(4u * n + 2)}; }
uint32_t Machine::bios_ticks() const { return read32(linear(bios::kDataSegment, bios::kTicks)); }
uint64_t Machine::timer_ticks() const { return impl_->pit_now() / kPitClocksPerTick; }
bool Machine::waiting_for_key() const {
  const Impl& m = *impl_;
  return m.halted && m.cpu.get(Reg::CS) == bios::kRomSegment && bios::in_key_wait(m.cpu.get(Reg::IP));
}
const std::vector<LackingCall>& Machine::lacking_calls() const { return impl_->lacking; }

std::vector<uint16_t> Machine::key_buffer() const {
  const uint32_t bda = linear(bios::kDataSegment, 0);
  const uint16_t start = read16(bda + bios::kKeyBufferStart), end = read16(bda + bios::kKeyBufferLimit);
  uint16_t at = read16(bda + bios::kKeyHead);
  const uint16_t tail = read16(bda + bios::kKeyTail);
  std::vector<uint16_t> keys;
  // Bounded, so that pointers a program spoilt cannot make this loop for ever.
  for (std::size_t n = 0; at != tail && n < kKeyBufferWords; ++n) {
    keys.push_back(read16(bda + at));
    at = uint16_t(at + 2);
    if (at >= end) at = start;
  }
  return keys;
}

uint8_t Machine::pic_mask() const { return impl_->pic.mask(); }
uint8_t Machine::port61() const { return impl_->port61; }
uint64_t Machine::irq_count(int irq) const {
  return irq >= 0 && irq < int(impl_->irq_counts.size()) ? impl_->irq_counts[std::size_t(irq)] : 0;
}
const std::vector<PortWrite>& Machine::port_writes() const { return impl_->port_log; }
uint64_t Machine::port_write_count() const { return impl_->port_writes_made; }
const std::vector<InterruptTaken>& Machine::interrupts() const { return impl_->interrupt_log; }
const Speaker& Machine::speaker() const { return impl_->speaker; }
std::string Machine::console() const { return impl_->dos.console(); }

}  // namespace pcsim
