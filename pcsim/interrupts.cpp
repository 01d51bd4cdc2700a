// Taking interrupts as the real-mode processor does (FLAGS, CS and IP pushed, IF and TF cleared,
// CS:IP from the vector table), hardware requests from the PIC at instruction boundaries, and the
// services the host carries out at the ROM's stubs.
#include <fmt/format.h>

#include "pcsim/bios.h"
#include "pcsim/machine_impl.h"
#include "pcsim/vectors.h"

namespace pcsim {

namespace {


// The faults the emulated processor would count towards a double fault: divide error and the
// segment and protection faults (which real mode hardly has).
bool contributory_fault(uint8_t vector) { return vector == kIntDivide || (vector >= 0x0A && vector <= 0x0D); }
constexpr uint16_t kIntLength = 2;
constexpr uint16_t kFrameBytes = 6;

}  // namespace

void Machine::Impl::on_interrupt_instruction(uint8_t vector) {
  const uint16_t cs = cpu.get(Reg::CS), ip = cpu.get(Reg::IP);
  const bool after_int = cpu.peek(linear(cs, uint16_t(ip - kIntLength))) == kIntInstruction &&
                         cpu.peek(linear(cs, uint16_t(ip - 1))) == vector;
  // A fault, not an INT instruction: the processor takes it as any other interrupt, through the
  // vector table, with CS:IP at the faulting instruction.
  if (!after_int && contributory_fault(vector)) cpu.forget_exception();
  if (cs == bios::kRomSegment && after_int) {
    if (auto service = bios::host_service_at(uint16_t(ip - kIntLength)); service == vector) {
      host_service(vector);
      return;
    }
  }
  if (!may_record(interrupt_log.size(), "interrupts")) return;
  interrupt_log.push_back({cpu.icount(), vector, -1, cpu.get(Reg::AX)});
  enter_interrupt(vector, cs, ip);
}

bool Machine::Impl::take_hardware_interrupt() {
  if (!(cpu.get(Reg::FLAGS) & kFlagInterrupt)) return false;
  const auto irq = pic.pending();
  if (!irq) return false;
  if (!may_record(interrupt_log.size(), "interrupts")) return false;
  const uint8_t vector = pic.acknowledge(*irq);
  ++irq_counts[*irq];
  interrupt_log.push_back({cpu.icount(), vector, int8_t(*irq), cpu.get(Reg::AX)});
  halted = false;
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

void Machine::Impl::host_service(uint8_t vector) {
  Dos::Outcome outcome;
  switch (vector) {
    case kIntDivide: {
      // The frame on the stack holds the faulting instruction's address.
      const uint16_t ss = cpu.get(Reg::SS), sp = cpu.get(Reg::SP);
      fail(fmt::format("divide overflow at {:04X}:{:04X}", cpu.read16(linear(ss, uint16_t(sp + 2))),
                       cpu.read16(linear(ss, sp))));
      return;
    }
    case kIntTerminate:
      outcome = dos.int20(cpu);
      break;
    case kIntDos:
      outcome = dos.int21(cpu);
      break;
    default:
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
