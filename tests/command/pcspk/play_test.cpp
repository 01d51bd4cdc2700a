// pcspk run --play: the render goes to the host's sound output through SDL. The dummy driver
// plays into nothing in real time; a machine without a sound device is told so before the run, and
// nothing is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <set>

#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

// Sets environment variables for the commands a test runs, and restores them.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = ::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value, 1);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->second ? ::setenv(it->first, it->second->c_str(), 1) : ::unsetenv(it->first);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::set<std::string> listing(const fs::path& p) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(p)) names.insert(e.path().filename().string());
  return names;
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> tone(2205);  // 0.2 s
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(0.3 * double(i)));
    write_wav(dir_ / "in.wav", 11025, 1, tone);
    ASSERT_EQ(run_pcspk_in(dir_.path(), {"make", "in.wav", "-o", "TONE.EXE"}).status, 0);
  }
  TempDir dir_;
  Environment env_;
};

TEST_F(Play, PlaysThroughTheDummyDriverAndWritesNothingUnasked) {
  env_.set("SDL_AUDIODRIVER", "dummy");
  const auto before = listing(dir_.path());
  const Result r = run_pcspk_in(dir_.path(), {"run", "TONE.EXE", "--play"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("TONE.EXE: exited with code 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("written to"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level changes, played on the sound output (44,100 Hz"), std::string::npos) << r.out;
  EXPECT_EQ(listing(dir_.path()), before) << "--play without -o writes no file";

  const Result both = run_pcspk_in(dir_.path(), {"run", "TONE.EXE", "--play", "-o", "heard.wav"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_TRUE(fs::exists(dir_ / "heard.wav"));
  EXPECT_NE(both.out.find("written to heard.wav and played"), std::string::npos) << both.out;
}

// A run cut short by --max-seconds plays what it rendered, as its WAV holds it, and says so.
TEST_F(Play, PlaysARunCutShortUpToTheStop) {
  env_.set("SDL_AUDIODRIVER", "dummy");
  const Result r = run_pcspk_in(dir_.path(), {"run", "TONE.EXE", "--play", "--max-seconds", "0.05"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("played on the sound output"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("did not run to its end: the program was still running after 0.05 s of emulated time"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; the sound up to the stop was played"), std::string::npos) << r.err;
}

struct NoDevice {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  const char* reason;
};

std::ostream& operator<<(std::ostream& os, const NoDevice& d) { return os << d.name; }

class PlayWithoutDevice : public Play, public ::testing::WithParamInterface<NoDevice> {};

TEST_P(PlayWithoutDevice, FailsBeforeTheRunWithTheMessage) {
  for (const auto& [name, value] : GetParam().env) env_.set(name, value);
  const auto before = listing(dir_.path());
  const Result r = run_pcspk_in(dir_.path(), {"run", "TONE.EXE", "--play", "-o", "out.wav"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(std::string("pcspk: cannot play the render: ") + GetParam().reason), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("write it to a file with -o FILE.wav instead, or choose a working driver with "
                       "SDL_AUDIODRIVER"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << "ALSA's own chatter stays out: " << r.err;
  EXPECT_TRUE(r.out.empty()) << "nothing ran: " << r.out;
  EXPECT_EQ(listing(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayWithoutDevice,
    ::testing::Values(
        // ALSA that knows no device at all, as on a machine without a sound card.
        NoDevice{"alsa_without_devices",
                 {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "/dev/null"}},
                 "no audio device could be opened"},
        NoDevice{"no_such_driver", {{"SDL_AUDIODRIVER", "nonesuch"}}, "no audio output is available"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
