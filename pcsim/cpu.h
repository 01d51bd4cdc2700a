// The fast machines' processor: Unicorn's x86 in real mode over 1 MiB of memory (the top 64 KiB,
// the ROM, read and execute only), one of the two engines behind Engine. The emulated clock is the
// count of executed instructions. A run goes on until
// a deadline on that count, a breakpoint, an interrupt instruction or exception, HLT, or a fault,
// and leaves the dispatching of interrupts and the devices to the machine (the Bus).
//
// Two clocks count the same instructions. The block clock (the default) advances the count by a
// whole translation block at the block's start (a Unicorn block hook) and places what happens
// inside a block from the block's decoded instruction offsets: a port access or a memory write at
// its instruction, a fault at the faulting one, and a deadline that falls inside a block by a
// probe (a code hook on that one instruction) put there for it. Spins and idle loops that run to
// themselves are advanced to the deadline or their last pass in one step. The reference clock
// counts in a hook before every instruction, as simply as it can be done; it is kept to check the
// block clock against (same instruction counts, same events at the same counts).
//
// Its parts: the engine and its hooks (cpu.cpp), the block clock (cpu_block_clock.cpp, with the
// BlockCache of decoded blocks), the reference clock (cpu_reference_clock.cpp), what the write hook
// does for the RewriteLimit (cpu_rewrites.cpp, the limit itself in rewrite_limit.h), and the
// translation guard's exits (translation_guard.h).
#pragma once

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/block_cache.h"
#include "pcsim/engine.h"
#include "pcsim/instruction_set.h"
#include "pcsim/machine_types.h"
#include "pcsim/rewrite_limit.h"

namespace pcsim {

struct CpuOptions {
  bool reference_clock = false;
  Processor processor = Processor::i80386;
  // Rewrites of code that has run (instructions that write into bytes executed before, whatever
  // they write) allowed per `rewrite_window` instructions before the run stops: each costs Unicorn
  // a new translation, and a program that does little else would take hours.
  uint64_t rewrite_window = 25'000'000;
  uint64_t rewrite_limit = 100'000;
};

class Cpu final : public Engine {
 public:
  Cpu(Bus& bus, CpuOptions options = {});
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Runs from CS:IP until the instruction count reaches `deadline` or something stops it. Past
  // `soft_deadline` the run may end at any instruction boundary (the block clock takes the next
  // block start). Exceptions thrown by the Bus come out of here once the emulator has stopped.
  Exit run(uint64_t deadline, uint64_t soft_deadline = ~uint64_t(0)) override;
  uint64_t icount() const override { return icount_; }
  // Time passes without instructions (the processor is halted).
  void idle_until(uint64_t instructions) override { icount_ = std::max(icount_, instructions); }
  // From inside a Bus call: end the run before the next instruction, so that the machine can look
  // at what the instruction changed.
  void recheck() override;
  // Stop before executing this linear address. The instruction the processor stands on when the
  // breakpoint is set counts only once it is reached again.
  void set_breakpoint(std::optional<uint32_t> address) override;
  // While an interrupt request waits for the interrupt flag: end the run one instruction after the
  // program sets it (the instruction after STI still runs first, as on the real processor).
  void watch_interrupt_flag(bool on) override;
  bool watching_interrupt_flag() const override { return watch_if_; }
  // A run past this host time stops (Stop::HostTime).
  void set_host_deadline(std::chrono::steady_clock::time_point t) override { host_deadline_ = t; }

  // After a processor exception (a fault such as a divide error) has been handed to the program:
  // Unicorn keeps the exception as pending in its model of the processor and would take the next
  // one for a double fault, the one after for a triple fault. The processor state of a fresh
  // engine, with the same registers, has none.
  void forget_exception() override;

  uint16_t get(Reg r) const override;
  void set(Reg r, uint16_t value) override;
  Registers registers() const override;

  const uint8_t* memory() const override { return mem_; }
  // Writes by the host (loader, DOS, interrupt frames): seen by watch_writes like the program's own.
  void write(uint32_t address, std::span<const uint8_t> bytes) override;
  void watch_writes(uint32_t begin, uint32_t end, WriteFn fn) override;

 private:
  struct Watch {
    uint32_t begin, end;
    WriteFn fn;
    uc_hook hook;
    Cpu* cpu;
  };
  // Why the block clock wants a probe (a code hook on one instruction) at an address.
  enum ProbeKind : uint8_t {
    kProbeAfterIo = 1,     // a port access just before may end the run (recheck)
    kProbeDeadline = 2,    // this run's deadline falls here
    kProbeBreakpoint = 4,
    kProbeLacking = 8,     // the configured processor lacks this instruction
    // A LOOPE or LOOPNE: the engine leaves the flags wrong where the count ends such a loop
    // (they come out as the last comparison's operand), unless the instruction is hooked.
    kProbeLoopFlags = 16,
  };
  struct Probe {
    uint8_t kinds = 0;
    uc_hook hook = 0;
  };
  // More probes than this and the block clock hands over to the reference clock's counting.
  static constexpr std::size_t kMaxProbes = 4096;
  // Why the block hook stopped a run that run() then goes on with, unseen by the machine.
  enum class Restart : uint8_t { None, Probes, Reopen, ClearBlocks, Wrap, WrapExits, Rehook };
  // Guest bytes that may have been translated again (blocks whose pages were written, probes
  // placed or removed) before the engine is opened anew: Unicorn never reuses the space of a
  // translation it dropped, and its own flush touches the whole 1 GiB buffer it reserves, so a
  // fresh engine, whose buffer is untouched, is what keeps the host's memory bounded.
  static constexpr uint64_t kRetranslationBudget = uint64_t(1) << 20;

  // Engine, ports, interrupts, memory and the run loop (cpu.cpp).
  void open_engine();
  // A new engine with this one's processor state, hooks, probes and exits; its translations start empty.
  void reopen_engine();
  void carry_registers(const std::function<void()>& between);  // around a reset of the engine's state
  void add_watch_hook(Watch& w);
  void guard_translation();  // translation_guard.h
  uc_err set_exits();        // the engine's exits: the translation guard's and the segment end's
  void mark_written(uint32_t from, uint32_t to);  // for guard_translation and the block cache
  void fail_in_hook(std::exception_ptr e);
  void stop_here(Stop why, uint32_t at);
  void set_eip_at(uint64_t linear_address);  // the stopped instruction's address, as EIP
  Exit finish_run(uc_err e);
  uint64_t now_at(uint32_t at) const;  // the count at a fault, write or INT in the current block
  uint64_t io_now();                   // the count as the current block's next port access sees it
  static void on_interrupt(uc_engine* uc, uint32_t vector, void* self);
  static uint32_t on_in(uc_engine* uc, uint32_t port, int size, void* self);
  static void on_out(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
  static bool on_bad_access(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  static void on_watched_write(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);

  // The block clock and the checks both clocks share (cpu_block_clock.cpp).
  static void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static void on_probe(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  void enter_block(uint32_t start, uint32_t size);
  bool settle_previous(uint32_t start, uint32_t size);
  uint64_t run_through(const Block& b, uint64_t start_count, bool after_a_pass);
  uint64_t run_through_cycle(const Block& head, uint64_t start_count);
  uint64_t skip_counted_passes(const SelfLoop& loop, uint64_t whole);
  void probe(uint32_t address, uint32_t size);
  // Limits on self-modifying code, the same under both clocks (cpu_rewrites.cpp).
  // Every write into RAM: the pages for the translation guard, and the limits (cpu_rewrites.cpp).
  static void on_code_write(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  void commit_ran();  // the block clock: marks what the current block has executed
  void count_rewrite(uint64_t at);
  void guard_write(uint32_t from, int size, int64_t value);  // exits for what the write creates
  bool rehook(uint32_t start);  // at a block start: false when the run restarts there
  bool rewrite_stop_reached() const { return rewrites_.reached(icount_); }
  bool host_checks(uint32_t start);
  void end_at_segment_end(uint32_t start, uint32_t size, uint32_t segment_end);
  bool at_wrap_exit();  // after the engine returned: whether at one of wrap_exits_ (restart_ says how on)
  void restart(Restart why, uint32_t at);
  Exit lacking_exit(const Block& b) const;
  bool want_block_probes(const Block& b);
  bool want_probe(uint32_t address, uint8_t kind);  // true: a new probe, placed by the next run
  bool want_range_probe(uint32_t first, uint32_t last);
  bool probe_placed(uint32_t address) const;
  void drop_probes(uint8_t kind);
  void place_probes();
  void switch_to_reference();

  // The reference clock (cpu_reference_clock.cpp).
  static void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  bool continue_at(uint64_t address);  // the hook's slow path: false stops before the instruction

  Bus& bus_;
  const CpuOptions options_;
  bool reference_;
  uc_engine* uc_ = nullptr;
  uint8_t* mem_ = nullptr;
  // Read by the reference hook before every instruction: keep together.
  uint64_t icount_ = 0;
  uint64_t hook_deadline_ = 0;  // the hook leaves its fast path here
  uint64_t breakpoint_ = ~uint64_t(0);
  uint64_t lacking_at_ = ~uint64_t(0);  // the current block's instruction the processor lacks
  uint64_t run_deadline_ = 0;
  uint64_t soft_deadline_ = ~uint64_t(0);
  uint64_t breakpoint_armed_at_ = ~uint64_t(0);
  bool watch_if_ = false;
  std::optional<Stop> stopped_;
  uint8_t vector_ = 0;
  uint64_t stop_address_ = 0;  // linear address of the instruction a hook stopped before
  uint64_t fault_address_ = 0;
  uc_mem_type fault_access_ = UC_MEM_READ;
  bool fault_seen_ = false;
  std::optional<uint32_t> fault_index_;  // block clock: the faulting instruction of the current block
  std::vector<uint64_t> exits_;  // as set in the engine, sorted
  std::vector<std::vector<uint64_t>> page_exits_;  // exits by the 4 KiB page of their opcode byte
  std::vector<uint8_t> written_pages_;             // written since they were last looked at
  bool any_written_ = false;
  // Exits that end translation at the end of code segment wrap_cs_ (or before an instruction that
  // runs across it), where IP wraps round and Unicorn's does not: set for the segment of the last
  // block that would have run across it.
  uint16_t wrap_cs_ = 0;
  std::vector<uint64_t> wrap_exits_;
  uc_context* fresh_ = nullptr;  // the processor as the engine started, for forget_exception
  std::exception_ptr hook_error_;
  std::vector<std::unique_ptr<Watch>> watches_;
  uc_hook code_hook_ = 0;

  // The block clock's state.
  BlockCache blocks_;
  const Block* current_ = nullptr;   // the block being executed
  const Block* previous_ = nullptr;  // the one before it in this stretch of the run
  const Block* before_previous_ = nullptr;  // and the one before that
  uint64_t block_start_ = 0;         // the count at the current block's start
  uint32_t cs_base_ = 0;             // CS * 16 as the current block runs
  uint32_t io_seen_ = 0;             // port accesses of the current block so far
  uint64_t last_probe_ = ~uint64_t(0);  // address of the last probe call in this block
  std::map<uint32_t, Probe> points_;
  std::map<std::pair<uint32_t, uint32_t>, uc_hook> ranges_;  // blocks counted per instruction
  std::vector<uint32_t> pending_;                            // points to place or remove
  std::vector<std::pair<uint32_t, uint32_t>> pending_ranges_;
  bool probes_changed_ = false;
  uint64_t deadline_probes_for_ = ~uint64_t(0);
  Restart restart_ = Restart::None;
  Exit pending_exit_;  // Lacking: what to report

  // Limits on hostile programs.
  RewriteLimit rewrites_;
  bool write_hook_lost_ = false;             // Unicorn calls no write hook until the next run
  Block* to_commit_ = nullptr;               // block clock: the block whose executed part is not marked yet
  uint32_t blocks_since_host_check_ = 0;
  std::chrono::steady_clock::time_point host_deadline_ = std::chrono::steady_clock::time_point::max();
  uint64_t retranslated_ = 0;  // guest bytes translated again since the engine was opened
};

}  // namespace pcsim
