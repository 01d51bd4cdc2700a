// The clock-counted engine against real time: a tone made into a sound image by `pcspk make` at
// 5,000, 11,025 and 22,050 Hz, then read, loaded, run to its end and its speaker rendered flat at
// 44.1 kHz (as pcspk run renders it) on the XT (8088, 4.77 MHz), the AT (286, 8 MHz) and the 6 MHz
// AT. Per machine and rate: the median host time of that whole step, its run and render parts, the
// emulated seconds, emulated over host ("times real time") and clocks per host second. One thread.
// Prints a table; decides nothing.
//   clocked_bench [SECONDS_OF_SOUND [RUNS]]
#include <fmt/format.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/machine.h"
#include "pcspk/machines.h"

#include "bench/bench_args.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kSourceRate = 44'100;
constexpr double kToneHz = 440;
constexpr double kAmplitude = 0.6;
constexpr unsigned kWavRate = 44'100;  // pcspk run's render
constexpr double kTailSeconds = 0.1;   // and the tail it renders past the exit
constexpr unsigned kImageRates[] = {11'025, 5'000, 22'050};

// The clock-counted machines, as pcspk run --machine names them.
constexpr const char* kMachines[] = {"xt", "at", "at6"};

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_tone(const fs::path& p, double seconds) {
  std::vector<float> v(std::size_t(seconds * kSourceRate));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = float(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kSourceRate));
  SF_INFO info{.frames = 0, .samplerate = int(kSourceRate), .channels = 1, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
               .sections = 0, .seekable = 0};
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  sf_write_float(f, v.data(), sf_count_t(v.size()));
  sf_close(f);
}

fs::path make_image(const fs::path& dir, const fs::path& source, unsigned rate) {
  const fs::path exe = dir / fmt::format("S{}.EXE", rate);
  const std::string command = fmt::format("'{}' make '{}' -o '{}' --rate {} >/dev/null 2>&1", PCSPK_BINARY,
                                          source.string(), exe.string(), rate);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pcspk make failed: " + command);
  return exe;
}

struct Run {
  double host = 0, run = 0, render = 0;  // seconds: all of it, the run alone, the render alone
  double emulated = 0;
  uint64_t clocks = 0;
};

// What pcspk run does with an image, less its report and the WAV's encoding: the file read, the
// machine made and loaded, the run, the render.
Run run_once(const fs::path& exe, const pcsim::Config& config) {
  Run r;
  const auto start = Clock::now();
  const std::vector<uint8_t> file = read_bytes(exe);
  pcsim::Machine machine(config);
  machine.load(file);
  const auto run_start = Clock::now();
  const pcsim::RunResult result = machine.run();
  r.run = since(run_start);
  if (result.reason != pcsim::StopReason::Exited)
    throw std::runtime_error(fmt::format("{} did not run to its end: {}", exe.filename().string(), result.message));
  const auto render_start = Clock::now();
  const std::vector<float> audio = machine.speaker().render(machine.seconds() + kTailSeconds, kWavRate);
  r.render = since(render_start);
  r.host = since(start);
  if (audio.empty()) throw std::runtime_error("the render is empty");
  r.emulated = machine.seconds();
  r.clocks = machine.instructions();
  return r;
}

constexpr const char* kUsage = "usage: clocked_bench [SECONDS_OF_SOUND [RUNS]]  (defaults 5 and 7)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    fmt::print("{}", kUsage);
    return 0;
  }
  // Up to 17 s: the six banks of an image hold 17.8 s at 22,050 Hz.
  const auto seconds_arg = argc > 1 ? bench::number_in(argv[1], 0.1, 17) : std::optional<double>(5);
  const auto runs_arg = argc > 2 ? bench::number_in(argv[2], 1, 1000) : std::optional<double>(7);
  if (argc > 3 || !seconds_arg || !runs_arg || *runs_arg != std::floor(*runs_arg)) {
    fmt::print(stderr, "clocked_bench: SECONDS_OF_SOUND is a number from 0.1 to 17, RUNS a whole number from 1 to 1000\n{}",
               kUsage);
    return 2;
  }
  const double sound_seconds = *seconds_arg;
  const int runs = int(*runs_arg);
  const fs::path dir = fs::temp_directory_path() / fmt::format("clocked_bench_{}", ::getpid());
  fs::create_directories(dir);
  try {
    const fs::path source = dir / "tone.wav";
    write_tone(source, sound_seconds);
    fmt::print("{:.1f} s tone at {:g} Hz made into images; read, load, run, render at {} Hz; median of {} runs\n",
               sound_seconds, kToneHz, kWavRate, runs);
    fmt::print("{:>4} {:>6} {:>8} {:>8} {:>9} {:>9} {:>10} {:>12}\n", "", "rate", "host s", "run s", "render s",
               "emul. s", "x real", "M clocks/s");
    for (unsigned rate : kImageRates) {
      const fs::path exe = make_image(dir, source, rate);
      for (const char* name : kMachines) {
        const pcsim::Config config = pcspk::config_of(pcspk::find_machine(name));
        std::vector<double> host, run, render;
        Run last;
        for (int i = 0; i < runs; ++i) {
          last = run_once(exe, config);
          host.push_back(last.host);
          run.push_back(last.run);
          render.push_back(last.render);
        }
        const double h = bench::median(host);
        fmt::print("{:>4} {:>6} {:>8.3f} {:>8.3f} {:>9.4f} {:>9.3f} {:>10.1f} {:>12.1f}\n", name, rate, h,
                   bench::median(run), bench::median(render), last.emulated, last.emulated / h, double(last.clocks) / h / 1e6);
      }
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "clocked_bench: {}\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
