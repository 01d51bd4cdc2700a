// The machine table of pcspk make and info (pcspk/machine_outlook.h), two ways. Without options:
// examples/demo.wav made into images by `pcspk make` at 5,000, 8,000, 11,025 and 22,050 Hz, and
// for each the table with the host time of each machine's run and of the whole table (medians of
// RUNS), and of make's search for rates that give the XT more pulse widths. With --lowest: rates from LOW to HIGH in steps of STEP (a tone, the default volume, speed
// setting SPEED) on every machine profile, each machine's error against the rate asked ("max" where it
// plays at its longest period, faster than asked), and the lowest rate from which on every machine
// plays within TOLERANCE %, and none at its longest period, at every rate scanned. One thread.
// Prints tables; decides nothing.
//   machine_outlook_bench [RUNS]
//   machine_outlook_bench --lowest [LOW HIGH STEP TOLERANCE [SPEED]]
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "pcspk/embedded_player.h"
#include "pcspk/machine_outlook.h"
#include "pcspk/machines.h"
#include "pcspk/make_warnings.h"
#include "pcspk/rate_advice.h"
#include "pcspk/stand_in_image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kImageRates[] = {5'000, 8'000, 11'025, 22'050};
constexpr int kDefaultRuns = 5;
constexpr int kMaxRuns = 1000;

constexpr double kLow = 100, kHigh = 1500, kStep = 10, kTolerancePercent = 5;
constexpr double kToneSeconds = 1;
constexpr double kToneCycle = 7.3;      // samples per cycle of the scan's tone, any rate
constexpr double kToneAmplitude = 40;   // around the rest level, in sample steps
constexpr uint8_t kRest = 0x80;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pcspk::PlayedSound demo_at(const fs::path& dir, unsigned rate) {
  const fs::path exe = dir / fmt::format("S{}.EXE", rate);
  const std::string command =
      fmt::format("'{}' make '{}' -o '{}' --rate {} >/dev/null 2>&1", PCSPK_BINARY, DEMO_WAV, exe.string(), rate);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pcspk make failed: " + command);
  auto sound = pcspk::played_sound_in(read_bytes(exe), pcspk::embedded_player());
  if (!sound) throw std::runtime_error(exe.string() + " is not a sound image of this pcspk");
  return *sound;
}

void table(int runs) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("machine_outlook_bench.{}", ::getpid());
  fs::create_directories(dir);
  for (unsigned rate : kImageRates) {
    const pcspk::PlayedSound sound = demo_at(dir, rate);
    std::vector<double> whole;
    std::vector<std::vector<double>> each(pcspk::outlook_machines().size());
    std::vector<pcspk::MachineOutlook> rows;
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      const std::vector<uint8_t> image = pcspk::stand_in_image(pcspk::embedded_player(), sound);
      rows.clear();
      for (std::size_t m = 0; m < each.size(); ++m) {
        const auto t = Clock::now();
        rows.push_back(pcspk::machine_outlook(pcspk::find_machine(pcspk::outlook_machines()[m]), image));
        each[m].push_back(since(t));
      }
      whole.push_back(since(start));
    }
    fmt::print("{} Hz (bank 0: {} samples): the whole table {:.3f} s of host time\n", rate, sound.bank0.size(),
               bench::median(whole));
    const std::string text = pcspk::outlook_text(rows, "  ");
    std::size_t at = 0;
    for (std::size_t m = 0; m < rows.size(); ++m) {
      const std::size_t end = text.find('\n', at);
      fmt::print("{}  [period {}, {:.3f} s]\n", text.substr(at, end - at), rows[m].period, bench::median(each[m]));
      at = end + 1;
    }
    // make's search for rates that give the XT more widths, where it gets few.
    if (rows.front().widths < pcspk::kFewWidths) {
      const auto t = Clock::now();
      const pcspk::RateAdvice a = pcspk::rates_with_widths(pcspk::find_machine("xt"), sound, pcspk::kFewWidths);
      fmt::print("  the XT's advice: {} below, {} above: {:.3f} s of host time\n",
                 a.below ? fmt::format("{} Hz ({} widths)", a.below->rate, a.below->widths) : "none",
                 a.above ? fmt::format("{} Hz ({} widths)", a.above->rate, a.above->widths) : "none", since(t));
    }
  }
  fs::remove_all(dir);
}

pcspk::PlayedSound tone(uint16_t rate, uint16_t speed) {
  pcspk::PlayedSound s;
  s.rate = rate;
  s.speed = speed;
  s.bank0.resize(std::size_t(std::max(1.0, rate * kToneSeconds)));
  for (std::size_t i = 0; i < s.bank0.size(); ++i)
    s.bank0[i] = uint8_t(std::lround(kRest + kToneAmplitude * std::sin(2 * std::numbers::pi * double(i) / kToneCycle)));
  return s;
}

void lowest(double low, double high, double step, double tolerance_percent, uint16_t speed) {
  fmt::print("{:>6}", speed == pcspk::SoundHeader::kDefaultSpeed ? "rate" : "header");
  for (const auto& m : pcspk::machines()) fmt::print(" {:>13}", m.name);
  fmt::print("\n");
  double lowest_good = 0;
  bool failed = false;
  for (double r = high; r >= low; r -= step) {
    const auto rate = uint16_t(std::lround(r));
    bool all = true;
    fmt::print("{:>6}", rate);
    for (const auto& m : pcspk::machines()) {
      const pcspk::MachineOutlook o = pcspk::machine_outlook(m, tone(rate, speed));
      const bool good = o.measured() && !o.below_reach && std::abs(o.rate_error()) * 100 <= tolerance_percent;
      all = all && good;
      if (o.measured())
        fmt::print(" {:>+8.2f}{:>4}{}", o.rate_error() * 100, o.below_reach ? "max" : "", good ? ' ' : '*');
      else
        fmt::print(" {:>13}", "failed");
    }
    fmt::print("\n");
    failed = failed || !all;
    if (!failed) lowest_good = rate;
  }
  fmt::print("every machine within {:g} % at every rate scanned from {:g} Hz up: ", tolerance_percent, lowest_good);
  if (lowest_good > 0) fmt::print("{:g} Hz\n", lowest_good);
  else fmt::print("none\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--lowest") {
    auto arg = [&](int i, double fallback) {
      if (argc <= i) return fallback;
      const auto v = bench::number_in(argv[i], 0, 65535);
      if (!v) {
        fmt::print(stderr, "{}: give a number from 1 to 65535\n", argv[i]);
        std::exit(2);
      }
      return *v;
    };
    lowest(arg(2, kLow), arg(3, kHigh), arg(4, kStep), arg(5, kTolerancePercent),
           uint16_t(arg(6, pcspk::SoundHeader::kDefaultSpeed)));
    return 0;
  }
  const auto runs = argc > 1 ? bench::number_in(argv[1], 1, kMaxRuns) : std::optional<double>(kDefaultRuns);
  if (!runs) {
    fmt::print(stderr, "usage: machine_outlook_bench [RUNS] | --lowest [LOW HIGH STEP TOLERANCE]\n");
    return 2;
  }
  table(int(*runs));
  return 0;
}
