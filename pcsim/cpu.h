// The processor: Unicorn's x86 in real mode over 1 MiB of memory (the top 64 KiB, the ROM, read
// and execute only). The emulated clock is the count of executed instructions, kept by a hook that
// runs before every instruction; a run goes on until a deadline on that count, a breakpoint, an
// interrupt instruction or exception, HLT, or a fault, and leaves the dispatching of interrupts and
// the devices to the machine (the Bus).
#pragma once

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/machine.h"

namespace pcsim {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kRomBase = 0xF0000;
constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagTrap = 0x0100;
constexpr uint16_t kFlagInterrupt = 0x0200;

inline uint32_t linear(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16 + off; }

enum class Reg { AX, BX, CX, DX, SI, DI, BP, SP, CS, DS, ES, SS, FS, GS, IP, FLAGS };

class Cpu {
 public:
  // The machine's side of the processor's pins: port reads and writes, one byte at a time.
  class Bus {
   public:
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;

   protected:
    ~Bus() = default;
  };

  enum class Stop {
    Deadline,       // the instruction count reached the deadline (or recheck() was called)
    Breakpoint,     // about to execute the breakpoint address
    Interrupt,      // an INT instruction (CS:IP past it) or an exception (CS:IP at the instruction)
    Halt,           // HLT executed; CS:IP past it
    InvalidOpcode,  // CS:IP at the instruction
    MemoryFault,    // an access outside memory or a write to the ROM; CS:IP at the instruction
    Failed,         // anything else the emulator reported
  };
  struct Exit {
    Stop stop = Stop::Deadline;
    uint8_t vector = 0;      // Interrupt
    uint64_t address = 0;    // MemoryFault: the linear address accessed
    uc_mem_type access = UC_MEM_READ;
    std::string detail;      // Failed
  };

  explicit Cpu(Bus& bus);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Runs from CS:IP until the instruction count reaches `deadline` or something stops it.
  // Exceptions thrown by the Bus come out of here once the emulator has stopped.
  Exit run(uint64_t deadline);
  uint64_t icount() const { return icount_; }
  // Time passes without instructions (the processor is halted).
  void idle_until(uint64_t instructions) { icount_ = std::max(icount_, instructions); }
  // From inside a Bus call: end the run before the next instruction, so that the machine can look
  // at what the instruction changed.
  void recheck();
  // Stop before executing this linear address. The instruction the processor stands on when the
  // breakpoint is set counts only once it is reached again.
  void set_breakpoint(std::optional<uint32_t> address);
  // While an interrupt request waits for the interrupt flag: end the run one instruction after the
  // program sets it (the instruction after STI still runs first, as on the real processor).
  void watch_interrupt_flag(bool on);
  bool watching_interrupt_flag() const { return watch_if_; }

  // After a processor exception (a fault such as a divide error) has been handed to the program:
  // Unicorn keeps the exception as pending in its model of the processor and would take the next
  // one for a double fault, the one after for a triple fault. The processor state of a fresh
  // engine, with the same registers, has none.
  void forget_exception();

  uint16_t get(Reg r) const;
  void set(Reg r, uint16_t value);
  Registers registers() const;

  const uint8_t* memory() const { return mem_; }
  // Writes by the host (loader, DOS, interrupt frames): seen by watch_writes like the program's own.
  void write(uint32_t address, std::span<const uint8_t> bytes);
  void write16(uint32_t address, uint16_t value);
  // Host reads past the end of memory (FFFF:0010 and up) see 0, as nothing answers there.
  uint8_t peek(uint32_t address) const { return address < kMemorySize ? mem_[address] : 0; }
  uint16_t read16(uint32_t address) const { return uint16_t(peek(address) | peek(address + 1) << 8); }

  using WriteFn = std::function<void(uint32_t address, uint32_t size)>;
  void watch_writes(uint32_t begin, uint32_t end, WriteFn fn);

 private:
  static void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static void on_interrupt(uc_engine* uc, uint32_t vector, void* self);
  static uint32_t on_in(uc_engine* uc, uint32_t port, int size, void* self);
  static void on_out(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
  static bool on_bad_access(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  static void on_watched_write(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  void open_engine();
  struct Watch;
  void add_watch_hook(Watch& w);
  bool continue_at(uint64_t address);  // the hook's slow path: false stops before the instruction
  void stop(Stop why);
  void fail_in_hook(std::exception_ptr e);
  // Makes the places where Unicorn could not translate an instruction exits (translation_guard.h).
  void guard_translation();

  struct Watch {
    uint32_t begin, end;
    WriteFn fn;
    uc_hook hook;
  };

  Bus& bus_;
  uc_engine* uc_ = nullptr;
  uint8_t* mem_ = nullptr;
  // Read by the hook before every instruction: keep together.
  uint64_t icount_ = 0;
  uint64_t hook_deadline_ = 0;  // the hook leaves its fast path here
  uint64_t breakpoint_ = ~uint64_t(0);
  uint64_t run_deadline_ = 0;
  uint64_t breakpoint_armed_at_ = ~uint64_t(0);
  bool watch_if_ = false;
  std::optional<Stop> stopped_;
  uint8_t vector_ = 0;
  uint64_t stop_address_ = 0;  // linear address of the instruction the code hook stopped before
  uint64_t fault_address_ = 0;
  uc_mem_type fault_access_ = UC_MEM_READ;
  std::vector<uint64_t> exits_;  // as set in the engine, sorted
  uc_context* fresh_ = nullptr;  // the processor as the engine started, for forget_exception
  std::exception_ptr hook_error_;
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace pcsim
