// Emulated instructions per host second. HandPwm toggles port 0x61 bit 1 from a delay loop of LOOP
// instructions, SpinPwm from spins of DEC and JNZ as the player's output loops do; every run records
// speaker edges. The argument is the count of each half cycle. TimerTicks is a busy loop taking
// IRQ0 through the BIOS to an INT 1Ch handler 18.2 times a second, CountedWaits the same wait in
// loops with a bound on their passes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/symbols.h"

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void poke16(pcsim::Machine& m, uint32_t at, uint16_t v) {
  const uint8_t b[] = {uint8_t(v), uint8_t(v >> 8)};
  m.write(at, b);
}

void report(benchmark::State& state, uint64_t instructions, uint64_t writes) {
  state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  state.counters["port writes/s"] = benchmark::Counter(double(writes), benchmark::Counter::kIsRate);
}

void pwm(benchmark::State& state, const char* exe_path, const char* sym_path) {
  const auto exe = read_file(exe_path);
  const auto syms = pcsim::SymbolTable::load(sym_path);
  const uint16_t count = uint16_t(state.range(0));
  uint64_t instructions = 0, writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pcsim::Machine m;
    m.load(exe);
    const uint32_t base = uint32_t(m.load_segment()) * 16;
    poke16(m, base + syms.at("high_count"), count);
    poke16(m, base + syms.at("low_count"), count);
    poke16(m, base + syms.at("cycles"), 0xFFFF);
    state.ResumeTiming();
    if (m.run().reason != pcsim::StopReason::Exited) state.SkipWithError("the program did not exit");
    instructions += m.instructions();
    writes += m.port_writes().size();
    benchmark::DoNotOptimize(m.speaker().edges().size());
  }
  report(state, instructions, writes);
}

void HandPwm(benchmark::State& state) { pwm(state, PROG_DUTY_EXE, PROG_DUTY_SYM); }
BENCHMARK(HandPwm)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);
void SpinPwm(benchmark::State& state) { pwm(state, PROG_SPINPWM_EXE, PROG_SPINPWM_SYM); }
BENCHMARK(SpinPwm)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

void TimerTicks(benchmark::State& state) {
  const auto exe = read_file(PROG_TICKS_EXE);
  const auto syms = pcsim::SymbolTable::load(PROG_TICKS_SYM);
  uint64_t instructions = 0, writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pcsim::Machine m;
    m.load(exe);
    poke16(m, uint32_t(m.load_segment()) * 16 + syms.at("wanted"), 40);
    state.ResumeTiming();
    if (m.run().reason != pcsim::StopReason::Exited) state.SkipWithError("the program did not exit");
    instructions += m.instructions();
    writes += m.port_writes().size();
  }
  report(state, instructions, writes);
}
BENCHMARK(TimerTicks)->Unit(benchmark::kMillisecond);

// Waits for 20 ticks in loops closed by LOOPNE and LOOPE, as the player's bounded waits do, at 200 M
// instructions a second, each loop counting 5,000 passes a round.
void CountedWaits(benchmark::State& state) {
  const auto exe = read_file(PROG_WAITCOUNT_EXE);
  const auto syms = pcsim::SymbolTable::load(PROG_WAITCOUNT_SYM);
  uint64_t instructions = 0, writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pcsim::Config config;
    config.ips = 200'000'000;
    pcsim::Machine m(config);
    m.load(exe);
    poke16(m, uint32_t(m.load_segment()) * 16 + syms.at("wanted"), 10);
    state.ResumeTiming();
    if (m.run().reason != pcsim::StopReason::Exited) state.SkipWithError("the program did not exit");
    instructions += m.instructions();
    writes += m.port_writes().size();
  }
  report(state, instructions, writes);
}
BENCHMARK(CountedWaits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
