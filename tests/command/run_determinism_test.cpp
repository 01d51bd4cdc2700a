// `pcspk run` is deterministic: the same program and options give the same WAV file, the same
// trace and the same report, byte for byte, run after run (each run a process of its own).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 300s;  // host time for one run, sanitizer builds included
constexpr int kRate = 11025;
constexpr std::size_t kFrames = 6000;  // about half a second

struct Run {
  bad_input::Outcome outcome;
  std::vector<uint8_t> wav, trace;
};

// Runs the program in a fresh folder, writing out.wav and trace.txt there.
Run run_in_fresh_folder(const fs::path& program, const std::vector<std::string>& options) {
  pcspk_test::TempDir dir;
  std::vector<std::string> argv = {PCSPK_BINARY, "run", program.string(), "-o", "out.wav", "--trace", "trace.txt"};
  argv.insert(argv.end(), options.begin(), options.end());
  Run r{bad_input::run_bounded(argv, kLimit, dir.path()), {}, {}};
  r.wav = pcspk_test::read_file(dir / "out.wav");
  r.trace = pcspk_test::read_file(dir / "trace.txt");
  return r;
}

void expect_identical_runs(const fs::path& program, const std::vector<std::string>& options) {
  const Run first = run_in_fresh_folder(program, options);
  ASSERT_EQ(first.outcome.status, 0) << first.outcome.describe();
  ASSERT_GT(first.wav.size(), 44u);  // more than a WAV header
  const Run second = run_in_fresh_folder(program, options);
  ASSERT_EQ(second.outcome.status, 0) << second.outcome.describe();
  EXPECT_TRUE(first.wav == second.wav) << "the WAV files differ";
  EXPECT_TRUE(first.trace == second.trace) << "the traces differ";
  EXPECT_EQ(first.outcome.out, second.outcome.out);
}

TEST(PcspkRunDeterminism, SoundImage) {
  pcspk_test::TempDir dir;
  std::vector<int16_t> tone(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) tone[i] = int16_t(12000 * std::sin(0.05 * double(i * i % 9000)));
  pcspk_test::write_wav(dir / "in.wav", kRate, 1, tone);
  const auto made = bad_input::run_bounded(
      {PCSPK_BINARY, "make", (dir / "in.wav").string(), "-o", (dir / "SOUND.EXE").string()}, kLimit);
  ASSERT_EQ(made.status, 0) << made.describe();
  expect_identical_runs(dir / "SOUND.EXE", {});
  expect_identical_runs(dir / "SOUND.EXE", {"--machine", "386sx-16", "--key", "0.2"});
}

TEST(PcspkRunDeterminism, TuneProgram) {
  expect_identical_runs(TUNE_EXE, {});
  expect_identical_runs(TUNE_EXE, {"--ips", "7000000"});
}

}  // namespace
