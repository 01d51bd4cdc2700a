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
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/clock.h"
#include "pcsim/machine_types.h"
#include "pcsim/records.h"
#include "pcsim/speaker.h"

namespace pcsim {

// A BIOS function the program called that this BIOS does not have: it returned with CF set.
struct LackingCall {
  uint8_t vector;
  uint8_t function;      // AH
  uint64_t calls;
  FarAddress first_caller;  // the return address of the first call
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
  // From now on the port writes and interrupts go to `sink` as they happen, none kept
  // (port_writes() and interrupts() stay empty), and the speaker keeps no level changes but
  // streams them at `speaker_rate` (Speaker::stream_at): no record grows with the run, and the
  // program may make as many as it likes. Before the run; `sink` outlives it.
  void stream_records(RecordSink& sink, unsigned speaker_rate);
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
  uint32_t bios_ticks() const;                   // 0040:006C, as the program left it
  uint64_t timer_ticks() const;                  // BIOS ticks of emulated time: 65,536 timer clocks each
  bool waiting_for_key() const;                  // halted in INT 16h's wait for a key
  const std::vector<LackingCall>& lacking_calls() const;  // in the order of their first call
  std::vector<uint16_t> key_buffer() const;      // BIOS keyboard buffer, oldest first (scan << 8 | ascii)
  uint8_t pic_mask() const;
  uint8_t port61() const;
  uint64_t irq_count(int irq) const;             // hardware interrupts delivered to the CPU
  const std::vector<PortWrite>& port_writes() const;
  uint64_t port_write_count() const;             // kept or streamed
  const std::vector<InterruptTaken>& interrupts() const;
  const Speaker& speaker() const;                // level changes up to the current time
  std::string console() const;                   // text the program wrote through DOS or the BIOS

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pcsim
