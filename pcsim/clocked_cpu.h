// The PC/XT's 8088 and the AT's 80286 (real mode) as an interpreter of our own whose time is the
// processor's clock. Each instruction takes the execution unit's clocks from Intel's tables (the
// effective-address cost and the data-dependent ones included) while the bus interface unit,
// modelled beside it (bus_unit.h), fetches ahead into the prefetch queue whenever the bus is free;
// every code byte the queue lacks, every memory operand, port access, stack access and interrupt
// acknowledge waits for the bus, a taken jump empties the queue, and DRAM refresh takes the bus as
// the board's timer channel 1 asks. Unicorn counts no clocks and has a 386's semantics, so the old
// machines run here: PUSH SP pushes the new SP on the 8086, shift counts are not masked there, the
// divide error returns past the instruction, and FLAGS bits 12-15 read as 1 (0 on the 286).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/bus_unit.h"
#include "pcsim/clock.h"
#include "pcsim/engine.h"

namespace pcsim {

class Decoder;

struct ClockedOptions {
  Processor processor = Processor::i8086;  // i8086 (the 8088's instruction set) or i80286
  BusTiming bus = xt_bus();
  Clock clock;  // the processor's clock against the timer's, for the refresh requests
};

class ClockedCpu final : public Engine {
 public:
  ClockedCpu(Bus& bus, ClockedOptions options);
  ~ClockedCpu() override;
  ClockedCpu(const ClockedCpu&) = delete;
  ClockedCpu& operator=(const ClockedCpu&) = delete;

  Exit run(uint64_t deadline, uint64_t soft_deadline = ~uint64_t(0)) override;
  uint64_t icount() const override { return biu_.now(); }
  void idle_until(uint64_t clocks) override { biu_.idle_until(clocks); }
  void recheck() override {
    deadline_ = 0;
    rechecked_ = true;
  }
  void set_breakpoint(std::optional<uint32_t> address) override;
  void watch_interrupt_flag(bool on) override { watch_if_ = on; }
  bool watching_interrupt_flag() const override { return watch_if_; }
  void set_host_deadline(std::chrono::steady_clock::time_point t) override { host_deadline_ = t; }
  void take_interrupt_time() override;

  uint16_t get(Reg r) const override;
  void set(Reg r, uint16_t value) override;
  Registers registers() const override;

  const uint8_t* memory() const override { return mem_.data(); }
  void write(uint32_t address, std::span<const uint8_t> bytes) override;
  void watch_writes(uint32_t begin, uint32_t end, WriteFn fn) override;

 private:
  // Register numbers in the encodings' order: the general registers, the segment registers.
  static constexpr unsigned kAx = 0, kCx = 1, kDx = 2, kBx = 3, kSp = 4, kBp = 5, kSi = 6, kDi = 7;
  static constexpr unsigned kEs = 0, kCs = 1, kSs = 2, kDs = 3;

  struct Watch {
    uint32_t begin, end;
    WriteFn fn;
  };
  // How an instruction ended the run, if it did.
  struct Fault {
    Exit exit;
  };
  // A decoded ModRM operand: a register, or memory at seg:off.
  struct Operand {
    bool is_reg;
    uint8_t rm;     // register number when is_reg
    uint8_t seg;    // segment register index when memory
    uint16_t off;
  };

  // The interpreter (clocked_ops.cpp).
  void step();
  void execute(uint8_t op);
  void group_ff(uint8_t modrm);
  void group_fe(uint8_t modrm);
  void group_f6(uint8_t modrm, bool word);
  void group_shift(uint8_t op, uint8_t modrm);
  void string_op(uint8_t op);
  void two_byte();
  [[noreturn]] void lacking();
  [[noreturn]] void invalid();
  void interrupt(uint8_t vector, unsigned clocks86, unsigned clocks286);
  void divide_error();

  // Instruction bytes, operands and memory (clocked_ops.cpp).
  uint8_t code8();
  uint16_t code16();
  Operand modrm_operand(uint8_t modrm);
  uint8_t get8(const Operand& o);
  uint16_t get16(const Operand& o);
  void put8(const Operand& o, uint8_t v);
  void put16(const Operand& o, uint16_t v);
  uint8_t read8(uint8_t seg, uint16_t off);
  uint16_t read16(uint8_t seg, uint16_t off);
  void write8(uint8_t seg, uint16_t off, uint8_t v);
  void write16(uint8_t seg, uint16_t off, uint16_t v);
  void store(uint32_t lin, uint8_t v);  // lin within memory; the ROM refuses
  void written(uint32_t lin, uint32_t size);  // for the watches
  void push(uint16_t v);
  uint16_t pop();
  uint8_t& r8(unsigned i) { return reinterpret_cast<uint8_t*>(&reg_[i & 3])[i >> 2]; }
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t v);
  // Execution unit clocks: the 8086 table's or the 286's.
  void eu(unsigned c86, unsigned c286) { biu_.execute(is286_ ? c286 : c86); }
  // A taken transfer of control: the queue's fetching stops, the execution unit runs on, the
  // queue empties and fetching starts again at CS:IP.
  void jump(unsigned c86, unsigned c286);
  void near_jump(uint16_t ip, unsigned c86, unsigned c286) {
    ip_ = ip;
    jump(c86, c286);
  }

  // Flags.
  uint16_t flags_get() const;
  void flags_set(uint16_t f);
  template <typename T> T alu(unsigned op, T a, T b);
  template <typename T> void set_szp(T v);
  template <typename T> T inc_dec(T v, bool dec);
  template <typename T> T shift(unsigned kind, T v, unsigned count);
  bool condition(unsigned cc) const;

  Bus& bus_;
  const bool is286_;
  BusUnit biu_;
  std::vector<uint8_t> mem_;
  std::unique_ptr<Decoder> decoder_;  // for the text of a refused instruction

  uint16_t reg_[8] = {};   // AX CX DX BX SP BP SI DI, in encoding order
  uint16_t sreg_[4] = {};  // ES CS SS DS
  uint16_t ip_ = 0;
  // Flags, kept apart for speed.
  bool cf_ = false, pf_ = false, af_ = false, zf_ = false, sf_ = false, tf_ = false, if_ = false, df_ = false,
       of_ = false;

  // The current instruction.
  uint16_t start_ip_ = 0;  // where it began, prefixes included
  int seg_override_ = -1;
  uint8_t rep_ = 0;        // F2 or F3 when prefixed
  bool inhibit_ = false;   // MOV/POP to a segment register: no interrupt before the next instruction

  uint64_t deadline_ = 0;       // the run stops at the first instruction boundary from here
  uint64_t hard_deadline_ = 0;  // the machine's next event: where a repeated string instruction yields
  uint64_t breakpoint_ = ~uint64_t(0);
  uint64_t breakpoint_armed_at_ = ~uint64_t(0);
  bool watch_if_ = false;
  bool stop_after_next_ = false;
  bool rechecked_ = false;
  bool shadowed_ = false;  // the last boundary was passed in an interrupt shadow
  std::optional<Exit> exit_;  // set by an instruction that ends the run
  std::vector<Watch> watches_;
  std::chrono::steady_clock::time_point host_deadline_ = std::chrono::steady_clock::time_point::max();
  uint32_t host_check_countdown_ = 0;
};

}  // namespace pcsim
