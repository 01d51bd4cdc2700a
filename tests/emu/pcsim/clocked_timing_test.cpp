// The clock-counted engine against the real PC/XT: short sequences whose time per pass is known
// from a cycle-exact model of the 5160 (8088, its queue and bus, the 8253 and DRAM refresh), with
// refresh and without. Each sequence runs twice, for N and 2N passes, between two port writes; the
// difference over N is the time of one pass, free of the set-up and the markers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pcsim/clocked_cpu.h"
#include "pcsim/machine.h"
#include "tests/emu/pcsim/rig.h"

namespace {

using pcsim::ClockedCpu;
using pcsim::Engine;

constexpr uint32_t kCodeBase = 0x1000;  // 0100:0000
constexpr uint16_t kMarkerPort = 0xE0;  // nobody answers there

struct MarkerBus final : Engine::Bus {
  Engine* cpu = nullptr;
  std::vector<uint64_t> marks;
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t port, uint8_t) override {
    if (port == kMarkerPort) marks.push_back(cpu->icount());
  }
};

// Clocks between the first and the last marker of `code` on an XT, with or without refresh.
uint64_t clocks_between_markers(const std::vector<uint8_t>& code, bool refresh) {
  MarkerBus bus;
  pcsim::ClockedOptions o;
  o.processor = pcsim::Processor::i8086;
  o.bus = pcsim::xt_bus();
  if (!refresh) o.bus.refresh = 0;
  o.clock = pcsim::Clock{pcsim::kXtClockHz};
  ClockedCpu cpu(bus, o);
  bus.cpu = &cpu;
  cpu.write(kCodeBase, code);
  cpu.set(pcsim::Reg::SS, 0x2000);
  cpu.set(pcsim::Reg::SP, 0xFFFE);
  cpu.set(pcsim::Reg::DS, kCodeBase >> 4);
  cpu.set(pcsim::Reg::CS, kCodeBase >> 4);
  cpu.set(pcsim::Reg::IP, 0);
  const Engine::Exit e = cpu.run(100'000'000);
  EXPECT_EQ(e.stop, Engine::Stop::Halt);
  EXPECT_GE(bus.marks.size(), 2u);
  return bus.marks.size() >= 2 ? bus.marks.back() - bus.marks.front() : 0;
}

constexpr uint8_t kOutMarker[] = {0xE6, uint8_t(kMarkerPort)};
constexpr uint8_t kHlt = 0xF4;

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
std::vector<uint8_t> marker() { return {std::begin(kOutMarker), std::end(kOutMarker)}; }
std::vector<uint8_t> times(std::vector<uint8_t> bytes, unsigned n) {
  std::vector<uint8_t> v;
  for (unsigned i = 0; i < n; ++i) v.insert(v.end(), bytes.begin(), bytes.end());
  return v;
}
std::vector<uint8_t> mov_cx(unsigned n) { return {0xB9, uint8_t(n), uint8_t(n >> 8)}; }

// The player's byte-count output cycle as it stands, its spins of 1 and 2 (period 3), run on a
// table whose every entry holds them; the sample and the table's entry are read as in play.
std::vector<uint8_t> output_cycles(unsigned n) {
  const std::vector<uint8_t> cycle = {
      0x26, 0x8A, 0x1C,               // mov bl, es:[si]
      0x81, 0xE3, 0xFE, 0x00,         // and bx, 00FEh
      0x8B, 0x8F, 0x00, 0x02,         // mov cx, [bx+0200h]: the pulse table
      0xEE,                           // out dx, al
      0xFE, 0xC9, 0x75, 0xFC,         // spin: dec cl / jnz
      0x86, 0xC4, 0xEE, 0x90,         // xchg al, ah / out dx, al / nop
      0xFE, 0xCD, 0x75, 0xFC,         // spin: dec ch / jnz
      0x86, 0xC4,                     // xchg al, ah
      0xD1, 0xCD, 0x19, 0xC9, 0x29, 0xCE, 0x01, 0xCF,  // ror bp / sbb cx,cx / sub si,cx / add di,cx
      0x75, 0xDC};                    // jnz to the cycle's head
  std::vector<uint8_t> table;
  for (unsigned i = 0; i < 128; ++i) table.insert(table.end(), {1, 2});
  std::vector<uint8_t> code = cat({mov_cx(0), {0x8E, 0xC1},  // es = 0 (the samples: the vector table's bytes)
                                   {0xBF, uint8_t(n), uint8_t(n >> 8)},  // di = cycles
                                   {0xBD, 0xFF, 0xFF, 0x31, 0xDB, 0x31, 0xF6},  // bp = FFFFh, bx = si = 0
                                   {0xBA, uint8_t(kMarkerPort), 0x00},  // dx = the marker port
                                   marker()});
  code.resize(0x40, 0x90);  // the cycle's head on an even address, as the player has it
  code.insert(code.end(), cycle.begin(), cycle.end());
  code.insert(code.end(), {0xB0, 0x00, 0xE6, uint8_t(kMarkerPort), kHlt});
  code.resize(0x200, 0);
  code.insert(code.end(), table.begin(), table.end());
  return code;
}

struct Sequence {
  const char* name;
  std::vector<uint8_t> (*code)(unsigned passes);
  unsigned passes;
  double without_refresh;  // clocks a pass on the real XT
  double with_refresh;
  // How far the model may be from it. 1 %, but where the model is known to be coarser than the
  // chip: its refresh holds the bus for a fixed 5 clocks where the real DMA hand-over varies with
  // what the bus is doing (fitted to the player's output cycle, it costs the spins 2-3 % less than
  // the real machine), and its queue leaves the output cycle without refresh 2 % short.
  double without_tolerance = 0.01, with_tolerance = 0.01;
};

const Sequence kSequences[] = {
    {"loop", [](unsigned n) { return cat({mov_cx(n), marker(), {0xE2, 0xFE}, marker(), {kHlt}}); }, 1000, 18.000,
     18.004},
    {"byte_spin", [](unsigned n) { return cat({{0xB1, uint8_t(n)}, marker(), {0xFE, 0xC9, 0x75, 0xFC}, marker(), {kHlt}}); },
     120, 26.000, 27.670, 0.01, 0.025},
    {"word_spin", [](unsigned n) { return cat({mov_cx(n), marker(), {0x49, 0x75, 0xFD}, marker(), {kHlt}}); }, 1000,
     22.000, 24.030, 0.01, 0.035},
    {"nop", [](unsigned n) { return cat({marker(), times({0x90}, n), marker(), {kHlt}}); }, 1000, 4.000, 4.270, 0.01, 0.025},
    // Two marker writes a cycle besides the two of the frame: the first write of the pair N+1 and
    // 2N+1 apart, as a pass is one cycle.
    {"player_output_cycle", output_cycles, 200, 206.000, 215.950, 0.025, 0.01},
    // rep movsb over N bytes (DS:SI and ES:DI in the code's segment): Intel's 9 + 17 a byte, the
    // two byte transfers in it; refresh takes its full hold each time, the bus being busy throughout.
    {"rep_movsb",
     [](unsigned n) {
       return cat({mov_cx(n), {0x8C, 0xC8, 0x8E, 0xC0, 0xBE, 0x00, 0x10, 0xBF, 0x00, 0x40, 0xFC}, marker(),
                   {0xF3, 0xA4}, marker(), {kHlt}});
     },
     1000, 17.000, 17.000 * (1 + 5.0 / 72)},
    {"mul_cx_0", [](unsigned n) { return cat({mov_cx(0), marker(), times({0xF7, 0xE1}, n), marker(), {kHlt}}); }, 200,
     117.740, 117.820},
};

class XtSequence : public testing::TestWithParam<Sequence> {};

TEST_P(XtSequence, TakesTheRealMachinesClocks) {
  const Sequence& s = GetParam();
  for (const bool refresh : {false, true}) {
    const uint64_t once = clocks_between_markers(s.code(s.passes), refresh);
    const uint64_t twice = clocks_between_markers(s.code(2 * s.passes), refresh);
    const double per_pass = double(twice - once) / s.passes;
    const double real = refresh ? s.with_refresh : s.without_refresh;
    EXPECT_NEAR(per_pass / real - 1, 0, refresh ? s.with_tolerance : s.without_tolerance)
        << s.name << (refresh ? " with" : " without") << " refresh: " << per_pass << " clocks a pass, the XT " << real;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, XtSequence, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// INT 60h to a handler that is a bare IRET, N times, in the whole machine on the XT: Intel's
// 8088 figures are 71 clocks for INT n and 44 for IRET. The program loads at CS:0, the handler
// after the loop.
uint64_t interrupt_loop_clocks(unsigned n) {
  constexpr uint8_t kVector = 0x60;  // its entry at 0000:0180
  std::vector<uint8_t> code = {0x31, 0xC0, 0x8E, 0xC0,                            // es = 0
                               0x26, 0xC7, 0x06, 0x80, 0x01, 0x00, 0x00,         // es:[180h] = handler
                               0x26, 0x8C, 0x0E, 0x82, 0x01,                     // es:[182h] = cs
                               0xB9, uint8_t(n), uint8_t(n >> 8)};               // cx = n
  code.insert(code.end(), kOutMarker, kOutMarker + 2);
  code.insert(code.end(), {0xCD, kVector, 0xE2, uint8_t(-4)});                   // int 60h / loop
  code.insert(code.end(), kOutMarker, kOutMarker + 2);
  code.insert(code.end(), {0xB8, 0x00, 0x4C, 0xCD, 0x21});                      // exit
  const std::size_t handler = code.size();
  code.push_back(0xCF);                                                          // iret
  code[9] = uint8_t(handler);  // the immediate of the first store
  code[10] = uint8_t(handler >> 8);
  pcsim::Config c;
  c.timing = pcsim::Timing::Clocks;
  c.board = pcsim::Board::Xt;
  c.processor = pcsim::Processor::i8086;
  c.ips = pcsim::kXtClockHz;
  pcsim::Machine m(c);
  m.load(pcsim_test::program_of(code).build());
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
  std::vector<uint64_t> marks;
  for (const auto& w : m.port_writes())
    if (w.port == kMarkerPort) marks.push_back(w.time);
  EXPECT_EQ(marks.size(), 2u);
  return marks.size() == 2 ? marks[1] - marks[0] : 0;
}

TEST(XtInterrupt, EntryAndReturnTakeIntelsClocks) {
  constexpr unsigned kPasses = 500;
  const double per_pass = double(interrupt_loop_clocks(2 * kPasses) - interrupt_loop_clocks(kPasses)) / kPasses;
  constexpr double kLoop = 18;  // the LOOP around it, as above
  // With refresh, as the machine has it; Intel's figures take the queue as full, the bus being
  // busy most of the pass (the model gives 130.5 clocks against their 133).
  EXPECT_NEAR(per_pass / (71 + 44 + kLoop) - 1, 0, 0.03) << per_pass << " clocks a pass";
}

}  // namespace
