// The values the machine's parts and its users share: its configuration, scripted keys, register
// snapshots, far addresses and the loader's refusal. A leaf: the parts (cpu, keyboard, bios,
// loader) include this, not the public machine.h, so that includes point from the machine to its
// parts and never back.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "pcsim/instruction_set.h"

namespace pcsim {

struct KeyEvent {
  double time = 0;         // seconds since the machine started
  uint8_t scancode = 0x39;  // make code (space by default)
  bool release = false;     // the break code (scancode | 0x80) instead of the make code
};

// What times the processor. Instructions: Unicorn runs it and time is its instruction count, `ips`
// a second (the fast machines). Clocks: our own 8088/80286 engine runs it and time is its clock,
// `ips` clocks a second, with the bus cycles, wait states and refresh of the machine's board.
enum class Timing : uint8_t { Instructions, Clocks };

// The instruction sets the clock-counted engine runs: the 8086's (as the 8088 runs it) and the 286's.
constexpr bool clock_counted(Processor p) { return p == Processor::i8086 || p == Processor::i80286; }

// The system board, for what the processor's bus and ports 61h/62h do. Xt: the PC/XT (8-bit bus,
// the 8255's port 61h latch read back, timer 2's output at port 62h bit 5). At: the AT and every
// later PC (port 61h bit 4 toggling with each refresh request, bit 5 timer 2's output).
enum class Board : uint8_t { Xt, At };

struct Config {
  static constexpr uint64_t kMaxIps = 1'000'000'000;
  uint64_t ips = 25'000'000;                // instructions (or clocks) per second, 1 to kMaxIps
  Timing timing = Timing::Instructions;
  Board board = Board::At;
  std::optional<uint8_t> model_byte = 0xFC;  // INT 15h C0h model byte; nullopt = "not supported"
  uint8_t submodel = 0x00;
  uint8_t port61 = 0x30;                     // port 0x61 at power-on
  // The 8259's interrupt-mask register as the BIOS leaves it for DOS: timer, keyboard, cascade and
  // diskette enabled, the rest masked (B8h, an AT's).
  uint8_t pic_mask = 0xB8;
  double max_seconds = 120;                  // a run that goes on longer stops with an error
  double max_host_seconds = 600;             // the same for the host time all runs of the machine take
  Processor processor = Processor::i80386;   // instructions of later processors stop the run
  bool reference_clock = false;              // count in a hook before every instruction (see cpu.h)
  uint16_t psp_segment = 0x0800;             // where DOS places the program's PSP
  uint16_t memory_top = 0xA000;              // first paragraph past the memory DOS may grant
  std::vector<KeyEvent> keys;                // scripted keyboard events
};

struct Registers {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eflags;
  uint16_t cs, ds, es, ss, fs, gs, ip;
};

struct FarAddress {
  uint16_t off;
  uint16_t seg;
  uint32_t linear() const { return uint32_t(seg) * 16 + off; }
  bool operator==(const FarAddress&) const = default;
};

// A program the loader refuses, with the reason in words a user can act on.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace pcsim
