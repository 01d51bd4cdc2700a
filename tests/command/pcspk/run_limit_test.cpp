// pcspk run's default time limit fits a sound image: one that plays longer than the limit for
// other programs still runs to its end, while a limit given on the command line holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tests/support/pcspk.h"

namespace {

constexpr int kRate = 3000;
constexpr double kSeconds = 125;  // past the 120 s that other programs get
constexpr double kToneHz = 300;
constexpr double kAmplitude = 0.5 * 32767;

TEST(PcspkRunLimit, ASoundImageLongerThanTheDefaultRunsToItsEnd) {
  pcspk_test::TempDir dir;
  std::vector<int16_t> frames(std::size_t(kSeconds * kRate));
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate)));
  pcspk_test::write_wav(dir.path() / "long.wav", kRate, 1, frames);
  const auto image = (dir.path() / "LONG.EXE").string();
  const auto made = pcspk_test::run_pcspk({"make", (dir.path() / "long.wav").string(), "-o", image, "--rate", "3000"});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto ran = pcspk_test::run_pcspk({"run", image, "-o", (dir.path() / "long-run.wav").string()});
  EXPECT_EQ(ran.status, 0) << ran.err;
  const auto cut = pcspk_test::run_pcspk({"run", image, "-o", (dir.path() / "cut.wav").string(), "--max-seconds", "2"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("still running after 2 s of emulated time"), std::string::npos) << cut.err;
}

}  // namespace
