// Taking interrupts as the real-mode processor does (FLAGS, CS and IP pushed, IF and TF cleared,
// CS:IP from the vector table), hardware requests from the PIC at instruction boundaries, and the
// services the host carries out at the ROM's stubs.
#include <fmt/format.h>

#include "pcsim/bios.h"
#include "pcsim/machine_impl.h"
#include "pcsim/vectors.h"
#include "pcsim/video.h"

namespace pcsim {

namespace {

// The faults the emulated processor would count towards a double fault: divide error and the
// segment and protection faults (which real mode hardly has).
bool contributory_fault(uint8_t vector) { return vector == kIntDivide || (vector >= 0x0A && vector <= 0x0D); }
constexpr uint16_t kIntLength = 2;
constexpr uint16_t kFrameBytes = 6;
constexpr int kMaxPrefixes = 14;  // an instruction is at most 15 bytes

// The opcodes that raise a divide error: DIV and IDIV (F6 and F7 with /6 or /7) and AAM (D4, by an
// immediate of 0).
constexpr uint8_t kGroup3Byte = 0xF6, kGroup3Word = 0xF7, kAam = 0xD4;
constexpr uint8_t kRegDiv = 6, kRegIdiv = 7;

bool prefix(uint8_t b) {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segment overrides
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:              // sizes, LOCK, REP
      return true;
    default:
      return false;
  }
}

// Whether the instruction at CS:IP is one that raises a divide error.
bool divide_at(const Engine& cpu, uint16_t cs, uint16_t ip) {
  for (int i = 0; i <= kMaxPrefixes; ++i) {
    const uint8_t op = cpu.peek(linear(cs, uint16_t(ip + i)));
    if (prefix(op)) continue;
    if (op == kAam) return true;
    const uint8_t reg = (cpu.peek(linear(cs, uint16_t(ip + i + 1))) >> 3) & 7;
    return (op == kGroup3Byte || op == kGroup3Word) && (reg == kRegDiv || reg == kRegIdiv);
  }
  return false;
}

// Whether an interrupt taken with CS:IP here came from an INT instruction just before it, rather
// than from a fault at CS:IP. Unicorn reports both alike; for vector 0 an INT 0 (CD 00) and a
// divide error are told apart by the instruction at CS:IP as well (an INT 0 followed at once by a
// DIV is taken for that DIV's fault: the bytes are the same).
bool after_int_instruction(const Engine& cpu, uint16_t cs, uint16_t ip, uint8_t vector) {
  const bool int_before = cpu.peek(linear(cs, uint16_t(ip - kIntLength))) == kIntInstruction &&
                          cpu.peek(linear(cs, uint16_t(ip - 1))) == vector;
  return int_before && !(vector == kIntDivide && divide_at(cpu, cs, ip));
}

}  // namespace

bool Machine::Impl::vector_unset(uint8_t vector) const {
  return cpu.read16(4u * vector) == 0 && cpu.read16(4u * vector + 2) == 0;
}

void Machine::Impl::on_interrupt_instruction(uint8_t vector) {
  const uint16_t cs = cpu.get(Reg::CS), ip = cpu.get(Reg::IP);
  const bool after_int = after_int_instruction(cpu, cs, ip, vector);
  // A fault, not an INT instruction: the processor takes it as any other interrupt, through the
  // vector table, with CS:IP at the faulting instruction.
  if (!after_int && contributory_fault(vector)) cpu.forget_exception();
  if (cs == bios::kRomSegment && after_int) {
    if (auto call = bios::host_service_at(uint16_t(ip - kIntLength)); call && call->vector == vector) {
      host_service(*call);
      return;
    }
  }
  if (!record_interrupt({cpu.icount(), vector, -1, cpu.get(Reg::AX)})) return;
  if (vector_unset(vector)) {
    if (after_int)
      fail(fmt::format("INT {:02X}h at {:04X}:{:04X} goes through vector {:02X}h, which is 0000:0000 (not set): the "
                       "processor would run the vector table as code",
                       vector, cs, uint16_t(ip - kIntLength), vector));
    else
      fail(fmt::format("{} at {:04X}:{:04X} goes through vector {:02X}h, which is 0000:0000 (not set): the processor "
                       "would run the vector table as code",
                       vector == kIntDivide ? std::string("the divide overflow")
                                            : fmt::format("exception {:02X}h", vector),
                       cs, ip, vector));
    return;
  }
  enter_interrupt(vector, cs, ip);
}

bool Machine::Impl::record_interrupt(const InterruptTaken& e) {
  if (sink) {
    sink->interrupt(e);
    return true;
  }
  if (!may_record(interrupt_log.size(), "interrupts")) return false;
  interrupt_log.push_back(e);
  return true;
}

bool Machine::Impl::take_hardware_interrupt() {
  if (!(cpu.get(Reg::FLAGS) & kFlagInterrupt)) return false;
  const auto irq = pic.pending();
  if (!irq) return false;
  if (!sink && !may_record(interrupt_log.size(), "interrupts")) return false;
  const uint8_t vector = pic.acknowledge(*irq);
  ++irq_counts[*irq];
  record_interrupt({cpu.icount(), vector, int8_t(*irq), cpu.get(Reg::AX)});
  halted = false;
  if (vector_unset(vector)) {
    fail(fmt::format("IRQ {} (interrupt {:02X}h) came at {} with interrupts enabled, but vector {:02X}h is 0000:0000 "
                     "(not set): the processor would run the vector table as code",
                     *irq, vector, where(), vector));
    return false;
  }
  cpu.take_interrupt_time();  // the acknowledge cycles, the frame and the vector's fetch
  return enter_interrupt(vector, cpu.get(Reg::CS), cpu.get(Reg::IP));
}

bool Machine::Impl::enter_interrupt(uint8_t vector, uint16_t return_cs, uint16_t return_ip) {
  const uint16_t ss = cpu.get(Reg::SS);
  const uint16_t sp = uint16_t(cpu.get(Reg::SP) - kFrameBytes);
  const uint16_t flags = cpu.get(Reg::FLAGS);
  const uint16_t frame[] = {return_ip, return_cs, flags};
  for (uint16_t i = 0; i < 3; ++i) {
    if (linear(ss, uint16_t(sp + 2 * i)) + 1 >= kRomBase) {
      fail(fmt::format("the stack at {:04X}:{:04X} lies outside RAM when interrupt {:02X}h is taken at {:04X}:{:04X}",
                       ss, sp, vector, return_cs, return_ip));
      return false;
    }
  }
  for (uint16_t i = 0; i < 3; ++i) cpu.write16(linear(ss, uint16_t(sp + 2 * i)), frame[i]);
  cpu.set(Reg::SP, sp);
  cpu.set(Reg::FLAGS, uint16_t(flags & ~(kFlagInterrupt | kFlagTrap)));
  cpu.set(Reg::CS, cpu.read16(4u * vector + 2));
  cpu.set(Reg::IP, cpu.read16(4u * vector));
  return true;
}

void Machine::Impl::lacking_call(uint8_t vector) {
  // The stub runs with the caller's frame on top of the stack: IP, CS, FLAGS.
  const uint16_t ss = cpu.get(Reg::SS), sp = cpu.get(Reg::SP);
  const FarAddress caller{cpu.read16(linear(ss, sp)), cpu.read16(linear(ss, uint16_t(sp + 2)))};
  const uint32_t flags_at = linear(ss, uint16_t(sp + 4));
  cpu.write16(flags_at, uint16_t(cpu.read16(flags_at) | kFlagCarry));
  const uint8_t function = uint8_t(cpu.get(Reg::AX) >> 8);
  for (LackingCall& c : lacking)
    if (c.vector == vector && c.function == function) {
      ++c.calls;
      return;
    }
  lacking.push_back({vector, function, 1, caller});
}

void Machine::Impl::host_service(bios::HostCall call) {
  Dos::Outcome outcome;
  switch (call.service) {
    case bios::HostService::Divide: {
      // The frame on the stack holds the faulting instruction's address, or the address after the
      // program's own INT 0.
      const uint16_t ss = cpu.get(Reg::SS), sp = cpu.get(Reg::SP);
      const uint16_t cs = cpu.read16(linear(ss, uint16_t(sp + 2))), ip = cpu.read16(linear(ss, sp));
      if (after_int_instruction(cpu, cs, ip, kIntDivide))
        fail(fmt::format("the program called INT 0 (the divide-error vector) at {:04X}:{:04X}, not a division; with "
                         "no handler of its own there, the run ends as DOS ends a program on a divide overflow",
                         cs, uint16_t(ip - kIntLength)));
      else
        fail(fmt::format("divide overflow at {:04X}:{:04X}", cs, ip));
      return;
    }
    case bios::HostService::Terminate:
      outcome = dos.int20(cpu);
      break;
    case bios::HostService::Dos:
      outcome = dos.int21(cpu);
      break;
    case bios::HostService::Video:
      if (!video_service(cpu, dos.console_text())) lacking_call(call.vector);
      return;
    case bios::HostService::Lacking:
      lacking_call(call.vector);
      return;
  }
  switch (outcome.kind) {
    case Dos::Outcome::Kind::Continue:
      return;
    case Dos::Outcome::Kind::Exit:
      exit_code = outcome.exit_code;
      finish(StopReason::Exited);
      return;
    case Dos::Outcome::Kind::Error:
      fail(outcome.message);
      return;
  }
}

}  // namespace pcsim
