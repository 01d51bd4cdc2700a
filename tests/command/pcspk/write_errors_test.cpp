// A write error on standard output (here /dev/full) fails the command with status 1 and a message,
// whatever wrote there: the help, info's report and JSON, run's summary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::string args;  // IMAGE stands for a sound image made from the demo audio
};

class WriteError : public testing::TestWithParam<Case> {};

TEST_P(WriteError, OnStandardOutputFailsTheCommand) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  pcspk_test::TempDir dir;
  const fs::path image = dir.path() / "DEMO.EXE";
  const fs::path err = dir.path() / "err.txt";
  ASSERT_EQ(pcspk_test::run_pcspk({"make", DEMO_WAV, "-o", image.string()}).status, 0);
  std::string args = GetParam().args;
  if (const auto at = args.find("IMAGE"); at != std::string::npos) args.replace(at, 5, image.string());
  const std::string command = "cd '" + dir.path().string() + "' && '" + PCSPK_BINARY + "' " + args +
                              " > /dev/full 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  EXPECT_EQ(WEXITSTATUS(raw), 1) << command;
  std::ifstream in(err);
  const std::string said{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(said.find("pcspk: write error on standard output"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Outputs, WriteError,
                         testing::Values(Case{"help", "--help"}, Case{"run_help", "run --help"},
                                         Case{"info", "info IMAGE"}, Case{"info_json", "info IMAGE --json"},
                                         Case{"run_summary", "run IMAGE -o out.wav"},
                                         Case{"run_json", "run IMAGE -o out.wav --json"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
