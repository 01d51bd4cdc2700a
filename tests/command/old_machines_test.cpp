// Both programs on the oldest machines they are for, through `pcspk run --machine`: an XT (8088,
// 4.77 MHz, model byte FE, 8086 instructions only) and an AT (80286, 8 MHz, model byte FC).
// TUNE.EXE plays the same melody as on the default machine; sound images play to the end at the
// rate the design allows there, and a key stops them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 300s;  // host time for one run, sanitizer builds included
constexpr double kSeconds = 1.5;
constexpr double kRateTolerance = 0.005;
constexpr double kDriftTolerance = 3;  // samples a tick the drift correction lets pass
constexpr double kTicksPerSecond = 18.2;
constexpr double kByteCountCycleOverhead = 12;  // instructions of a byte-count cycle besides its spins
constexpr double kSpinStep = 2;                 // one decrement, one branch

bad_input::Outcome pcspk(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv = {PCSPK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return bad_input::run_bounded(argv, kLimit, cwd);
}

// The "out PORT VALUE" events of a trace, in order. A value written to port 0x61 keeps only the
// bits every board reads back as written (0-3): a program's read-modify-write carries bits 4 and 5
// as the AT's port read them at that moment, the refresh toggle and timer 2's output, which the
// board ignores when they are written.
std::vector<std::string> port_writes(const fs::path& trace) {
  constexpr uint8_t kLatchBits = 0x0F;
  const std::string speaker_port = "out 61 ";
  const std::vector<uint8_t> bytes = pcspk_test::read_file(trace);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" out ");
    if (at == std::string::npos) continue;
    std::string w = line.substr(at + 1);
    if (w.starts_with(speaker_port)) {
      const unsigned value = std::stoul(w.substr(speaker_port.size()), nullptr, 16) & kLatchBits;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", value);
      w = speaker_port + hex;
    }
    out.push_back(w);
  }
  return out;
}

std::string ticks_line(const std::string& report) {
  std::smatch m;
  return std::regex_search(report, m, std::regex("BIOS ticks: [0-9]+")) ? m.str() : "";
}

class OldMachine : public testing::TestWithParam<const char*> {};

TEST_P(OldMachine, TunePlaysTheSameMelody) {
  pcspk_test::TempDir dir;
  const auto on_default = pcspk({"run", TUNE_EXE, "-o", "a.wav", "--trace", "a.txt"}, dir.path());
  const auto on_old = pcspk({"run", TUNE_EXE, "-o", "b.wav", "--trace", "b.txt", "--machine", GetParam()}, dir.path());
  ASSERT_EQ(on_default.status, 0) << on_default.describe();
  ASSERT_EQ(on_old.status, 0) << on_old.describe();
  EXPECT_NE(on_old.out.find("exited with code 0"), std::string::npos) << on_old.out;
  // The same divisors to the timer and the same speaker switching, in the same order, and the same
  // number of ticks: the melody does not depend on the processor.
  const auto writes = port_writes(dir / "b.txt");
  EXPECT_EQ(writes, port_writes(dir / "a.txt"));
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "out 43 B6"), 23);
  EXPECT_EQ(ticks_line(on_old.out), ticks_line(on_default.out));
}

struct Played {
  double achieved = 0, asked = 0;
  unsigned period = 0, target = 0;
};

Played played(const std::string& report) {
  Played p;
  std::smatch m;
  if (std::regex_search(report, m, std::regex("sample rate: ([0-9,]+) Hz played .* for ([0-9,]+) Hz asked"))) {
    auto number = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), ','), s.end());
      return std::stod(s);
    };
    p.achieved = number(m[1]);
    p.asked = number(m[2]);
  }
  if (std::regex_search(report, m, std::regex("drift: [^\n]*pulse period ([0-9,]+)"))) p.period = unsigned(std::stoul(m[1]));
  if (std::regex_search(report, m, std::regex("playback: [^\n]*, ([0-9,]+) samples a tick"))) p.target = unsigned(std::stoul(m[1]));
  return p;
}

class OldMachineSound : public testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  fs::path make_sound(const pcspk_test::TempDir& dir) {
    const int rate = std::get<1>(GetParam());
    std::vector<int16_t> tone(std::size_t(kSeconds * rate));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    pcspk_test::write_wav(dir / "in.wav", rate, 1, tone);
    const auto made = pcspk({"make", "in.wav", "-o", "SOUND.EXE", "--rate", std::to_string(rate)}, dir.path());
    EXPECT_EQ(made.status, 0) << made.describe();
    return dir / "SOUND.EXE";
  }
};

TEST_P(OldMachineSound, PlaysToTheEndAtTheRate) {
  const auto [machine, rate] = GetParam();
  pcspk_test::TempDir dir;
  const fs::path image = make_sound(dir);
  const auto run = pcspk({"run", image.string(), "-o", "out.wav", "--machine", machine}, dir.path());
  ASSERT_EQ(run.status, 0) << run.describe();
  EXPECT_NE(run.out.find("exited with code 0"), std::string::npos) << run.out;
  if (std::string(machine) == "xt") {
    EXPECT_NE(run.out.find("player: slow machine (BIOS model byte), normal mode"), std::string::npos) << run.out;
  }
  const Played p = played(run.out);
  ASSERT_GT(p.period, 0u) << run.out;
  EXPECT_EQ(p.asked, rate);
  // What the design allows: half a step of the whole-number period (one spin step of a byte-count
  // cycle) and the drift correction's tolerance of 3 samples a tick.
  const double half_step = kSpinStep / (kByteCountCycleOverhead + kSpinStep * p.period) / 2;
  const double tolerance = std::max(kRateTolerance, kDriftTolerance / p.target) + half_step;
  EXPECT_NEAR(p.achieved / p.asked - 1, 0, tolerance) << run.out;
}

TEST_P(OldMachineSound, AKeyStopsPlay) {
  const auto [machine, rate] = GetParam();
  pcspk_test::TempDir dir;
  const fs::path image = make_sound(dir);
  const auto seconds = [](const std::string& report) {
    std::smatch m;
    return std::regex_search(report, m, std::regex("after ([0-9.]+) s of emulated time")) ? std::stod(m[1]) : 0.0;
  };
  const auto full = pcspk({"run", image.string(), "-o", "a.wav", "--machine", machine}, dir.path());
  ASSERT_EQ(full.status, 0) << full.describe();
  // Play is the sound's last kSeconds: how long calibration takes before it is the machine's
  // (well over a second on the real-speed XT at a rate it cannot reach). The key comes 0.3 s in.
  const double key = seconds(full.out) - kSeconds + 0.3;
  const auto keyed = pcspk({"run", image.string(), "-o", "b.wav", "--machine", machine, "--key",
                            fmt::format("{:.3f}", key)},
                           dir.path());
  ASSERT_EQ(keyed.status, 0) << keyed.describe();
  EXPECT_NE(keyed.out.find("exited with code 0"), std::string::npos) << keyed.out;
  EXPECT_LT(seconds(keyed.out), seconds(full.out) - 0.5) << keyed.out;
  EXPECT_LT(seconds(keyed.out), key + 0.1) << keyed.out;
  (void)rate;
}

// A key during the period calibration, whose probes mask the keyboard, is taken where the
// calibration unmasks it: the sound never starts, and the run ends with code 0 there. The
// calibration runs from the player's fourth write to the interrupt mask to its fifth (the run's
// own mask, then the speed probe's masking and unmasking of the keyboard, then the calibration's);
// the key comes halfway.
TEST_P(OldMachineSound, AKeyDuringCalibrationStartsNoSound) {
  const auto [machine, rate] = GetParam();
  constexpr std::size_t kCalibrationMask = 3, kCalibrationUnmask = 4;  // counted from 0
  pcspk_test::TempDir dir;
  const fs::path image = make_sound(dir);
  const auto seconds = [](const std::string& report) {
    std::smatch m;
    return std::regex_search(report, m, std::regex("after ([0-9.]+) s of emulated time")) ? std::stod(m[1]) : 0.0;
  };
  const auto full = pcspk({"run", image.string(), "-o", "a.wav", "--machine", machine, "--trace", "a.txt"}, dir.path());
  ASSERT_EQ(full.status, 0) << full.describe();
  std::vector<double> mask_writes;
  const std::vector<uint8_t> bytes = pcspk_test::read_file(dir / "a.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);)
    if (line.find(" out 21 ") != std::string::npos) mask_writes.push_back(std::stod(line.substr(line.find(' ') + 1)));
  ASSERT_GT(mask_writes.size(), kCalibrationUnmask);
  const double unmask = mask_writes[kCalibrationUnmask];
  const double key = (mask_writes[kCalibrationMask] + unmask) / 2;
  const auto keyed = pcspk({"run", image.string(), "-o", "b.wav", "--machine", machine, "--key",
                            fmt::format("{:.3f}", key)},
                           dir.path());
  ASSERT_EQ(keyed.status, 0) << keyed.describe();
  EXPECT_NE(keyed.out.find("exited with code 0"), std::string::npos) << keyed.out;
  EXPECT_NE(keyed.out.find("a key stopped it before play: the sound never started"), std::string::npos)
      << keyed.out;
  EXPECT_EQ(keyed.out.find("sample rate:"), std::string::npos) << keyed.out;
  EXPECT_LT(seconds(keyed.out), unmask + 0.01) << keyed.out;
  (void)rate;
}

INSTANTIATE_TEST_SUITE_P(Machines, OldMachine, testing::Values("xt", "at"));
INSTANTIATE_TEST_SUITE_P(Machines, OldMachineSound,
                         testing::Combine(testing::Values("xt", "at"), testing::Values(5000, 11025)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
