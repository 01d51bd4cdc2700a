// The machine's parts and how they are wired: the processor's bus (ports.cpp), the taking of
// interrupts and the host services (interrupts.cpp), and the run loop (machine.cpp).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/bios.h"
#include "pcsim/cpu.h"
#include "pcsim/dos.h"
#include "pcsim/keyboard.h"
#include "pcsim/loader.h"
#include "pcsim/machine.h"
#include "pcsim/pic.h"
#include "pcsim/pit.h"
#include "pcsim/speaker.h"

namespace pcsim {

// Port 0x61: bit 0 gates timer channel 2, bit 1 is the speaker data bit.
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kTimer2Gate = 0x01;
constexpr uint8_t kSpeakerData = 0x02;

struct Machine::Impl final : Engine::Bus {
  // Port writes, speaker changes and interrupts are all kept unless streamed; a program that makes
  // more than this many of one kind is stopped before the kept records exhaust the host's memory.
  // The player makes a few million in a whole sound.
  static constexpr std::size_t kMaxRecords = std::size_t(1) << 25;
  static constexpr std::size_t kReservedPortWrites = std::size_t(1) << 20;  // 20 s of the player at 11 kHz

  explicit Impl(Config c);

  // The processor's bus (ports.cpp).
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  uint64_t pit_now() const { return clock.pit_clocks(cpu.icount()); }
  // Brings the speaker's record up to `pit_clock`: the changes of timer channel 2's output while
  // the speaker data bit lets them through.
  void follow_channel2(uint64_t pit_clock);
  void set_speaker_level();
  void record_speaker(double time, bool level);  // the speaker's level, kept or streamed
  void schedule_irq0();

  // Interrupts (interrupts.cpp).
  void on_interrupt_instruction(uint8_t vector);
  bool take_hardware_interrupt();  // true if one was taken
  bool enter_interrupt(uint8_t vector, uint16_t return_cs, uint16_t return_ip);
  // Vector 0000:0000: one the program cleared or never set (the table itself is no code there).
  bool vector_unset(uint8_t vector) const;
  void host_service(bios::HostCall call);
  void lacking_call(uint8_t vector);

  // The run loop (machine.cpp).
  RunResult run_to(uint64_t target, bool target_is_limit);
  void raise_due_events();
  uint64_t next_event() const;
  void finish(StopReason reason, std::string message = {});
  void fail(std::string message) { finish(StopReason::Error, std::move(message)); }
  // False (and the run ends) when a record of this kind would pass kMaxRecords.
  bool may_record(std::size_t kept, const char* what);
  // Keeps or streams an interrupt; false (and the run ends) when it cannot be kept.
  bool record_interrupt(const InterruptTaken& e);
  std::string where() const;  // CS:IP now, for messages
  // For a stop at the instruction about to run: a note when it is 00 00 in RAM (the program ran
  // into memory nobody wrote), or nothing.
  std::string zeroed_memory_note() const;

  Config config;
  Clock clock;
  std::unique_ptr<Engine> engine;
  Engine& cpu;  // *engine
  Pic pic;
  Pit pit;
  Keyboard keyboard;
  Speaker speaker;
  Dos dos;
  uint8_t port61;

  std::optional<LoadedProgram> program;
  std::optional<uint8_t> exit_code;
  std::optional<RunResult> finished;  // set once the program has exited or failed
  bool halted = false;
  std::optional<uint64_t> irq0_clock;  // PIT clock of the next IRQ0
  uint64_t speaker_clock = 0;          // PIT clock up to which channel 2's changes are recorded

  std::vector<PortWrite> port_log;
  RecordSink* sink = nullptr;  // where the records go instead, when streaming
  uint64_t port_writes_made = 0;
  std::vector<InterruptTaken> interrupt_log;
  std::array<uint64_t, 8> irq_counts{};
  std::vector<WriteSeen> writes;
  std::vector<LackingCall> lacking;

  std::function<void(double)> progress;
  std::chrono::steady_clock::time_point last_progress;
  std::optional<std::chrono::steady_clock::time_point> host_start;  // of the first run
  uint64_t next_progress_check = 0;
};

}  // namespace pcsim
