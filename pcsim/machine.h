// The emulated IBM PC: a Unicorn CPU in real mode with 1 MiB of memory, a ROM BIOS of our own, an
// 8259 PIC, an 8253 PIT, port 0x61 and the speaker, a scripted keyboard, and enough DOS to load and
// run an MZ program. Time is the instruction count at a configurable rate; the same program, input
// and configuration always give the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/clock.h"
#include "pcsim/instruction_set.h"
#include "pcsim/speaker.h"

namespace pcsim {

struct KeyEvent {
  double time = 0;         // seconds since the machine started
  uint8_t scancode = 0x39;  // make code (space by default)
  bool release = false;     // the break code (scancode | 0x80) instead of the make code
};

struct Config {
  static constexpr uint64_t kMaxIps = 1'000'000'000;
  uint64_t ips = 25'000'000;                // emulated instructions per second, 1 to kMaxIps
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

// One OUT instruction: `time` is the instruction count when it completed.
struct PortWrite {
  uint64_t time;
  uint16_t port;
  uint8_t value;
};

// An interrupt the processor took: a hardware request (irq 0-7) or an INT instruction or exception
// of the program (irq -1; ax is AX at that moment, which names a DOS or BIOS function).
struct InterruptTaken {
  uint64_t time;  // instruction count
  uint8_t vector;
  int8_t irq;
  uint16_t ax;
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

enum class StopReason {
  Exited,      // INT 21h 4Ch (or INT 20h / 21h 00h)
  Breakpoint,  // reached the address given to run_until
  TimeLimit,   // reached the time given to run_until_time / run_for (not an error)
  Error,       // the program did something the machine cannot go on from; see message
};

struct RunResult {
  StopReason reason;
  std::string message;  // for Error: what happened, naming CS:IP
};

// A program the loader refuses, with the reason in words a user can act on.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Machine {
 public:
  explicit Machine(Config config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Loads an MZ executable as DOS does: PSP, load size from the page fields, relocations, memory
  // block between minimum and maximum allocation, SS:SP and CS:IP. Throws LoadError.
  void load(std::span<const uint8_t> exe, std::string_view command_tail = "");

  RunResult run();                              // until exit, error or config.max_seconds
  RunResult run_until(uint32_t linear_address);  // stops before executing that address
  RunResult run_until_time(double seconds);
  RunResult run_for(uint64_t instructions);
  // An edge on request line `irq` (0-7) of the PIC now, as a device would raise it: taken at the
  // next instruction boundary where the mask, the levels in service and the interrupt flag allow.
  // For tests that need an interrupt at one exact instruction.
  void raise_irq(int irq);
  // Called about every 50 ms of host time while running, with the emulated seconds so far.
  void on_progress(std::function<void(double)> fn);

  const Config& config() const;

  // Time.
  const Clock& clock() const;
  uint64_t instructions() const;
  double seconds() const;

  // The program and its memory.
  uint16_t psp_segment() const;
  uint16_t load_segment() const;                 // first paragraph of the load module
  uint16_t block_end() const;                    // first paragraph past the program's memory block
  std::optional<uint8_t> exit_code() const;

  Registers registers() const;
  uint8_t read8(uint32_t linear) const;
  uint16_t read16(uint32_t linear) const;
  uint32_t read32(uint32_t linear) const;
  std::vector<uint8_t> read(uint32_t linear, std::size_t n) const;
  void write(uint32_t linear, std::span<const uint8_t> bytes);

  // Records every write by the program into [begin, end) (linear addresses); see writes_seen().
  void watch_writes(uint32_t begin, uint32_t end);
  struct WriteSeen {
    uint64_t time;
    uint32_t address;
    uint32_t size;
  };
  const std::vector<WriteSeen>& writes_seen() const;

  // Devices, as the program left them.
  FarAddress vector(uint8_t n) const;
  uint32_t bios_ticks() const;                   // 0040:006C
  std::vector<uint16_t> key_buffer() const;      // BIOS keyboard buffer, oldest first (scan << 8 | ascii)
  uint8_t pic_mask() const;
  uint8_t port61() const;
  uint64_t irq_count(int irq) const;             // hardware interrupts delivered to the CPU
  const std::vector<PortWrite>& port_writes() const;
  const std::vector<InterruptTaken>& interrupts() const;
  const Speaker& speaker() const;                // level changes up to the current time
  std::string console() const;                   // text the program wrote through DOS

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pcsim
