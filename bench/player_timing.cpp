// The player's timing on machines from 1 to 200 million instructions per second: for each machine
// and sound rate, the mode the speed probe chose, the periods calibration and the drift correction
// arrived at, and how close playback came to the sound's rate. Prints a table; decides nothing.
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/emu/player_timing/player_timing_rig.h"

int main(int argc, char** argv) {
  std::vector<uint64_t> machines = {1'000'000,  2'000'000,  4'770'000,  8'000'000,   12'000'000,
                                    16'000'000, 25'000'000, 33'000'000, 66'000'000,  100'000'000,
                                    200'000'000};
  std::vector<uint16_t> rates = {11011, 22000, 8000, 5500};
  if (argc > 1) {  // a quick look: the machines given on the command line, in MIPS, at 11,011 Hz
    machines.clear();
    for (int i = 1; i < argc; ++i) machines.push_back(uint64_t(std::atof(argv[i]) * 1e6));
    rates = {11011};
  }
  fmt::print("{:>8} {:>6} {:>5} {:>6} {:>6} {:>7} {:>7} {:>7} {:>5} {:>9} {:>8}\n", "MIPS", "rate", "fast",
             "probe", "start", "calib", "play", "final", "drift", "achieved", "error %");
  for (uint16_t rate : rates) {
    for (uint64_t ips : machines) {
      const timing_rig::PlayerRun r = timing_rig::run({rate, 1.0, 106}, ips);
      const auto& f = r.figures;
      if (r.result.reason != pcsim::StopReason::Exited || !f.played) {
        fmt::print("{:>8.2f} {:>6}  run failed: {}\n", ips / 1e6, rate, r.result.message);
        continue;
      }
      fmt::print("{:>8.2f} {:>6} {:>5} {:>6} {:>6} {:>7} {:>7} {:>7} {:>5} {:>9.1f} {:>+8.3f}\n", ips / 1e6, rate,
                 f.fast_mode ? "yes" : "no", f.speed_probe_cycles, f.first_probe_period, f.calibrated_period,
                 f.playback_period, f.final_period, f.drift_corrections, f.achieved_rate, f.rate_error() * 100);
    }
  }
  return 0;
}
