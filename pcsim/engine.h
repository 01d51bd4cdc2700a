// The processor as the machine sees it, whichever engine runs it: Unicorn's x86, timed by its
// instruction count (cpu.h, the fast machines), or our own 8088/80286 interpreter, timed by the
// processor's clock and bus cycles (clocked_cpu.h, the PC/XT and the AT). The engine runs until a
// deadline on its count, a breakpoint, an interrupt instruction or exception, HLT, or a fault, and
// leaves the dispatching of interrupts and the devices to the machine (the Bus).
#pragma once

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pcsim/instruction_set.h"
#include "pcsim/machine_types.h"

namespace pcsim {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kRomBase = 0xF0000;
constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagTrap = 0x0100;
constexpr uint16_t kFlagInterrupt = 0x0200;

inline uint32_t linear(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16 + off; }

enum class Reg { AX, BX, CX, DX, SI, DI, BP, SP, CS, DS, ES, SS, FS, GS, IP, FLAGS };

class Engine {
 public:
  // The machine's side of the processor's pins: port reads and writes, one byte at a time. The
  // engine's count (icount) during the call is the time of the access.
  class Bus {
   public:
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;

   protected:
    ~Bus() = default;
  };

  enum class Stop {
    Deadline,       // the count reached the deadline (or recheck() was called)
    Breakpoint,     // about to execute the breakpoint address
    Interrupt,      // an INT instruction (CS:IP past it) or an exception (CS:IP where the processor
                    // returns to: the instruction on a 286 or later, past it on the 8086 and 8088)
    Halt,           // HLT executed; CS:IP past it
    InvalidOpcode,  // CS:IP at the instruction
    MemoryFault,    // an access outside memory or a write to the ROM; CS:IP at the instruction
    Lacking,        // an instruction the configured processor does not have; CS:IP at it
    Rewrites,       // the program rewrote code it runs more often than the engine allows; CS:IP next
    HostTime,       // the host deadline passed; CS:IP next
    Failed,         // anything else the emulator reported
  };
  struct Exit {
    Stop stop = Stop::Deadline;
    uint8_t vector = 0;      // Interrupt
    uint64_t address = 0;    // MemoryFault: the linear address accessed
    uc_mem_type access = UC_MEM_READ;
    Processor needs = Processor::i8086;  // Lacking
    std::string detail;      // Failed: what; Lacking: the instruction's bytes and text
  };

  virtual ~Engine() = default;

  // Runs from CS:IP until the count reaches `deadline` or something stops it. Past
  // `soft_deadline` the run may end at any instruction boundary. Exceptions thrown by the Bus come
  // out of here once the engine has stopped.
  virtual Exit run(uint64_t deadline, uint64_t soft_deadline = ~uint64_t(0)) = 0;
  // The machine's time: instructions executed, or processor clocks, as the engine counts.
  virtual uint64_t icount() const = 0;
  // Time passes without instructions (the processor is halted).
  virtual void idle_until(uint64_t count) = 0;
  // From inside a Bus call: end the run before the next instruction, so that the machine can look
  // at what the instruction changed.
  virtual void recheck() = 0;
  // Stop before executing this linear address. The instruction the processor stands on when the
  // breakpoint is set counts only once it is reached again.
  virtual void set_breakpoint(std::optional<uint32_t> address) = 0;
  // While an interrupt request waits for the interrupt flag: end the run one instruction after the
  // program sets it (the instruction after STI still runs first, as on the real processor).
  virtual void watch_interrupt_flag(bool on) = 0;
  virtual bool watching_interrupt_flag() const = 0;
  // A run past this host time stops (Stop::HostTime).
  virtual void set_host_deadline(std::chrono::steady_clock::time_point t) = 0;
  // After a processor exception has been handed to the program (see cpu.h).
  virtual void forget_exception() {}
  // The time the processor takes to acknowledge a hardware interrupt and enter it (the machine
  // writes the frame and loads CS:IP); nothing where time is the instruction count.
  virtual void take_interrupt_time() {}

  virtual uint16_t get(Reg r) const = 0;
  virtual void set(Reg r, uint16_t value) = 0;
  virtual Registers registers() const = 0;

  virtual const uint8_t* memory() const = 0;
  // Writes by the host (loader, DOS, interrupt frames): seen by watch_writes like the program's own.
  virtual void write(uint32_t address, std::span<const uint8_t> bytes) = 0;
  void write16(uint32_t address, uint16_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    write(address, b);
  }
  // Host reads past the end of memory (FFFF:0010 and up) see 0, as nothing answers there.
  uint8_t peek(uint32_t address) const { return address < kMemorySize ? memory()[address] : 0; }
  uint16_t read16(uint32_t address) const { return uint16_t(peek(address) | peek(address + 1) << 8); }

  using WriteFn = std::function<void(uint32_t address, uint32_t size)>;
  virtual void watch_writes(uint32_t begin, uint32_t end, WriteFn fn) = 0;
};

}  // namespace pcsim
