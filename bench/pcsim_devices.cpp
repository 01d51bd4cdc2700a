// Timer and speaker costs: enumerating a square wave's changes over long spans (should grow with
// the number of changes, not of clocks) and rendering long recordings to audio.
#include <benchmark/benchmark.h>

#include "pcsim/pit.h"
#include "pcsim/speaker.h"

namespace {

constexpr uint8_t kChannel2LowHighSquare = 0xB6;

void BM_Out2Changes(benchmark::State& state) {
  uint32_t count = uint32_t(state.range(0));
  pcsim::Pit pit;
  pit.write(pcsim::Pit::kControl, kChannel2LowHighSquare, 0);
  pit.write(pcsim::Pit::kChannel2, uint8_t(count), 0);
  pit.write(pcsim::Pit::kChannel2, uint8_t(count >> 8), 0);
  pit.set_gate2(true, 0);
  constexpr uint64_t kSpan = 60ull * 1'193'182;  // one minute
  uint64_t changes = 0;
  for (auto _ : state) {
    pit.for_each_out2_change(0, kSpan, [&](uint64_t, bool) { ++changes; });
  }
  state.counters["changes/s"] = benchmark::Counter(double(changes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Out2Changes)->Arg(2)->Arg(1193)->Arg(0);

// A PWM-like recording: a carrier of state.range(0) Hz at 30% duty for 30 s.
void BM_RenderWav(benchmark::State& state) {
  pcsim::Speaker s;
  double f = double(state.range(0));
  for (double t = 0; t < 30; t += 1 / f) {
    s.set_level(t, true);
    s.set_level(t + 0.3 / f, false);
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.render(30, 44100));
  state.counters["audio s/s"] = benchmark::Counter(30.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWav)->Arg(440)->Arg(22000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
