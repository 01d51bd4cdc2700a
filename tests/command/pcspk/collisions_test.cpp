// No output is an input, by any path: each output of run (-o, --trace, --png) against the program
// and the audio to compare, by name, through a link and through standard input, and make's image
// against audio read from standard input; refused with status 1, the input untouched. A character
// device (/dev/null) is no input to protect and may take more than one output.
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
  std::string command;  // after pcspk, run in a folder holding S.EXE and src.wav
  int status;
  const char* says;     // on stderr
};

class Collision : public testing::TestWithParam<Case> {};

TEST_P(Collision, IsRefusedAndLeavesTheInputs) {
  pcspk_test::TempDir dir;
  const fs::path image = dir.path() / "S.EXE", source = dir.path() / "src.wav";
  fs::copy_file(DEMO_WAV, source);
  ASSERT_EQ(pcspk_test::run_pcspk({"make", source.string(), "-o", image.string()}).status, 0);
  fs::create_hard_link(source, dir.path() / "hard.wav");
  const auto image_bytes = pcspk_test::read_file(image), source_bytes = pcspk_test::read_file(source);
  const fs::path err = dir.path() / "err.txt";
  const std::string command = "cd '" + dir.path().string() + "' && '" + PCSPK_BINARY + "' " + GetParam().command +
                              " > /dev/null 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  std::ifstream in(err);
  const std::string said{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(WEXITSTATUS(raw), GetParam().status) << said;
  EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
  EXPECT_TRUE(pcspk_test::read_file(image) == image_bytes);
  EXPECT_TRUE(pcspk_test::read_file(source) == source_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Collision,
    testing::Values(
        Case{"wav_is_the_compared_audio", "run S.EXE -o src.wav --png p.png --compare src.wav", 1,
             "cannot write src.wav: it is the audio to compare"},
        Case{"trace_is_the_compared_audio", "run S.EXE -o o.wav --trace src.wav --png p.png --compare src.wav", 1,
             "cannot write src.wav: it is the audio to compare"},
        Case{"wav_is_a_hard_link_to_the_compared_audio", "run S.EXE -o hard.wav --png p.png --compare src.wav", 1,
             "cannot write hard.wav: it is the audio to compare"},
        Case{"run_output_is_its_program_from_stdin", "run - -o S.EXE < S.EXE", 1,
             "cannot write S.EXE: it is the program, read from standard input"},
        Case{"run_trace_is_its_program_from_stdin", "run - -o o.wav --trace S.EXE < S.EXE", 1,
             "cannot write S.EXE: it is the program, read from standard input"},
        Case{"make_output_is_its_audio_from_stdin", "make - -o src.wav < src.wav", 1,
             "cannot write src.wav: it is the audio file, read from standard input"},
        Case{"dev_null_twice", "run S.EXE -o /dev/null --trace /dev/null --max-seconds 0.2", 1,
             "/dev/null holds the sound up to the stop"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
