// Where the 8086 and the 80286 do not do what Unicorn's 386 does, the clock-counted engine does
// what each of them does: PUSH SP, shift counts, the divide error's return address, FLAGS bits
// 12-15, and the instructions the 8086 lacks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pcsim/clocked_cpu.h"

namespace {

using pcsim::ClockedCpu;
using pcsim::Engine;
using pcsim::Processor;
using pcsim::Reg;

constexpr uint16_t kCodeSegment = 0x0100;
constexpr uint16_t kStackTop = 0xFFFE;
constexpr uint8_t kHlt = 0xF4;

struct NoDevices final : Engine::Bus {
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t, uint8_t) override {}
};

struct Case {
  const char* name;
  std::vector<uint8_t> code;
  Engine::Stop stop;  // how the run ends on each processor
  // AX (or IP, for a fault) after the run, on the 8086 and on the 286; the stop on the 286 if it
  // differs.
  Reg reg;
  uint16_t on_8086, on_286;
  std::optional<Engine::Stop> stop_286 = std::nullopt;
};

const Case kCases[] = {
    // push sp / pop ax: the 8086 pushes SP after the decrement.
    {"push_sp", {0x54, 0x58, kHlt}, Engine::Stop::Halt, Reg::AX, kStackTop - 2, kStackTop},
    // mov ax,1 / mov cl,33 / shl ax,cl: the 286 shifts by 33 & 31.
    {"shift_count", {0xB8, 0x01, 0x00, 0xB1, 0x21, 0xD3, 0xE0, kHlt}, Engine::Stop::Halt, Reg::AX, 0x0000, 0x0002},
    // xor ax,ax / push ax / popf / pushf / pop ax / and ax,F000h
    {"flags_high_bits", {0x31, 0xC0, 0x50, 0x9D, 0x9C, 0x58, 0x25, 0x00, 0xF0, kHlt}, Engine::Stop::Halt, Reg::AX,
     0xF000, 0x0000},
    // mov ax,1 / xor cx,cx / div cx at offset 5: the 8086 returns past the DIV, the 286 to it.
    {"divide_error", {0xB8, 0x01, 0x00, 0x31, 0xC9, 0xF7, 0xF1, kHlt}, Engine::Stop::Interrupt, Reg::IP, 7, 5},
    // mov ax,81h / mov cl,255 / rol al,cl: 255 single steps of a byte rotate end as 7 do (the 286
    // takes 255 & 31 = 31, which ends as 7 too).
    {"rotate_long", {0xB8, 0x81, 0x00, 0xB1, 0xFF, 0xD2, 0xC0, kHlt}, Engine::Stop::Halt, Reg::AX, 0x00C0, 0x00C0},
    // mov al,0Fh / add al,1 (AF set) / mov al,3 / das / lahf: AL-6 borrows, so CF is set.
    {"das_borrow", {0xB0, 0x0F, 0x04, 0x01, 0xB0, 0x03, 0x2F, 0x9F, kHlt}, Engine::Stop::Halt, Reg::AX, 0x93FD, 0x93FD},
    // A code segment of prefixes: the run ends at the first instruction, not never.
    {"prefix_flood", std::vector<uint8_t>(0x10000, 0x2E), Engine::Stop::InvalidOpcode, Reg::IP, 0, 0},
    // A code segment of MOV DS,AX, each holding back interrupts for the next: the deadline still holds.
    {"shadow_chain", [] {
       std::vector<uint8_t> v;
       for (int i = 0; i < 0x8000; ++i) v.insert(v.end(), {0x8E, 0xD8});
       return v;
     }(), Engine::Stop::Deadline, Reg::CS, kCodeSegment, kCodeSegment},
    // pusha / hlt: the 8086 refuses it before it runs; the 286 runs it.
    {"pusha", {0x60, kHlt}, Engine::Stop::Lacking, Reg::IP, 0, 2, Engine::Stop::Halt},
};

class ClockedSemantics : public testing::TestWithParam<Case> {};

TEST_P(ClockedSemantics, AsTheProcessorDoes) {
  const Case& c = GetParam();
  for (const Processor p : {Processor::i8086, Processor::i80286}) {
    NoDevices bus;
    pcsim::ClockedOptions o;
    o.processor = p;
    o.bus = p == Processor::i8086 ? pcsim::xt_bus() : pcsim::at_bus();
    o.clock = pcsim::Clock{p == Processor::i8086 ? pcsim::kXtClockHz : 8'000'000u};
    ClockedCpu cpu(bus, o);
    cpu.write(pcsim::linear(kCodeSegment, 0), c.code);
    cpu.set(Reg::SS, 0x2000);
    cpu.set(Reg::SP, kStackTop);
    cpu.set(Reg::CS, kCodeSegment);
    cpu.set(Reg::IP, 0);
    const Engine::Exit e = cpu.run(1'000'000);
    const bool is286 = p == Processor::i80286;
    EXPECT_EQ(e.stop, is286 && c.stop_286 ? *c.stop_286 : c.stop) << c.name << " on the " << processor_name(p);
    EXPECT_EQ(cpu.get(c.reg), is286 ? c.on_286 : c.on_8086) << c.name << " on the " << processor_name(p);
    if (e.stop == Engine::Stop::Lacking) {
      EXPECT_EQ(e.needs, Processor::i80186);
      EXPECT_NE(e.detail.find("60"), std::string::npos) << e.detail;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ClockedSemantics, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
