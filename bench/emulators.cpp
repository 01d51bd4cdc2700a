// pcsim against DOSBox on the same sound image: the wall time of `pcspk run --ips N` and of DOSBox
// 0.74 with fixed cycles at the same rate, headless and held in fast-forward as the DOSBox tests
// run it (its start-up and the two-tick waits around the program included), at 3, 25 and 200
// million instructions per second. Alternated runs, medians. Prints a table; decides nothing.
//   emulators_bench [SECONDS_OF_SOUND [RUNS]]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tests/dosbox/harness.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

#include "bench/bench_args.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 11025;
constexpr double kToneHz = 440;
constexpr double kAmplitude = 0.6 * 32767;
constexpr unsigned kInstructionsPerCycle = 1000;  // DOSBox's cycles count per emulated millisecond

template <typename F>
double seconds_of(F&& f) {
  const auto t = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

fs::path make_image(const fs::path& dir, double seconds) {
  std::vector<int16_t> frames(std::size_t(seconds * kRate));
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate)));
  pcspk_test::write_wav(dir / "sound.wav", int(kRate), 1, frames);
  const fs::path exe = dir / "SOUND.EXE";
  const auto made = bad_input::run_bounded({PCSPK_BINARY, "make", (dir / "sound.wav").string(), "-o", exe.string()}, 60s);
  if (made.status != 0) throw std::runtime_error("pcspk make failed: " + made.describe());
  return exe;
}

double run_pcsim(const fs::path& exe, uint64_t ips, const fs::path& dir) {
  bad_input::Outcome r;
  const double t = seconds_of([&] {
    r = bad_input::run_bounded({PCSPK_BINARY, "run", exe.string(), "--ips", std::to_string(ips), "-o",
                                (dir / "pcsim.wav").string()},
                               600s, dir);
  });
  if (r.status != 0) throw std::runtime_error("pcspk run failed: " + r.describe());
  return t;
}

double run_dosbox(const fs::path& exe, uint64_t ips, const fs::path& dir) {
  dosbox::RunOptions o;
  o.exe = exe.string();
  o.cycles = unsigned(ips / kInstructionsPerCycle);
  o.timeout_seconds = 600;
  o.work_dir = (dir / "dosbox").string();
  dosbox::RunResult r;
  const double t = seconds_of([&] { r = dosbox::run(o); });
  if (r.exit_code != 0) throw std::runtime_error(fmt::format("the image exited with {} in DOSBox", r.exit_code));
  return t;
}

constexpr const char* kUsage = "usage: emulators_bench [SECONDS_OF_SOUND [RUNS]]  (defaults 5 and 3)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    fmt::print("{}", kUsage);
    return 0;
  }
  const auto seconds_arg = argc > 1 ? bench::number_in(argv[1], 0.1, 3600) : std::optional<double>(5);
  const auto runs_arg = argc > 2 ? bench::number_in(argv[2], 1, 1000) : std::optional<double>(3);
  if (argc > 3 || !seconds_arg || !runs_arg || *runs_arg != std::floor(*runs_arg)) {
    fmt::print(stderr, "emulators_bench: SECONDS_OF_SOUND is a number from 0.1 to 3600, RUNS a whole number from 1 to 1000\n{}",
               kUsage);
    return 2;
  }
  const double sound_seconds = *seconds_arg;
  const int runs = int(*runs_arg);
  const fs::path dir = fs::temp_directory_path() / fmt::format("emulators_bench_{}", ::getpid());
  fs::create_directories(dir);
  try {
    const fs::path exe = make_image(dir, sound_seconds);
    const bool have_dosbox = dosbox::find_dosbox().has_value();
    fmt::print("{:.1f} s sound at {} Hz, median of {} runs{}\n", sound_seconds, kRate, runs,
               have_dosbox ? "" : " (DOSBox is not installed: pcsim alone)");
    fmt::print("{:>6} {:>10} {:>10} {:>8}\n", "MIPS", "pcsim s", "DOSBox s", "ratio");
    std::optional<double> at_25;
    for (uint64_t ips : {3'000'000ull, 25'000'000ull, 200'000'000ull}) {
      std::vector<double> ours, theirs;
      for (int i = 0; i < runs; ++i) {
        ours.push_back(run_pcsim(exe, ips, dir));
        if (have_dosbox) theirs.push_back(run_dosbox(exe, ips, dir));
      }
      const double p = bench::median(ours);
      if (ips == 25'000'000) at_25 = p;
      if (have_dosbox) {
        const double d = bench::median(theirs);
        fmt::print("{:>6} {:>10.2f} {:>10.2f} {:>8.3f}\n", ips / 1'000'000, p, d, p / d);
      } else {
        fmt::print("{:>6} {:>10.2f} {:>10} {:>8}\n", ips / 1'000'000, p, "-", "-");
      }
      if (ips == 200'000'000 && at_25) fmt::print("pcsim at 200 M takes {:.2f} times its time at 25 M\n", p / *at_25);
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "emulators_bench: {}\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
