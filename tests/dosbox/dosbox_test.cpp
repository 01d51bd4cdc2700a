// Our DOS programs in DOSBox 0.74: the harness runs them headless and the wave capture is measured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dosbox/capture.h"
#include "tests/dosbox/fixture.h"
#include "tests/dosbox/harness.h"
#include "tests/dosbox/progs/exitwith.h"
#include "tests/dosbox/progs/pittone.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPitHz = 1193182.0;
// With its full count of 65,536 the timer ticks about 18.2 times a second, so a tick lasts about
// 54.9 ms.
constexpr double kTickSeconds = 65536.0 / kPitHz;

class Dosbox : public dosbox_test::Fixture {
 protected:
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
  // empty string.
  static std::string bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

TEST_F(Dosbox, PitToneHasItsFrequencyAndLength) {
  auto r = dosbox::run(options(DOSBOX_PITTONE_EXE));
  dosbox::Capture c = dosbox::read_capture(r.capture);
  EXPECT_EQ(c.rate, 44100u);
  auto tones = dosbox::find_tones(c);
  // Has to be an ASSERT: tones[0] below needs an element, and a second tone would mean the sound
  // was broken up.
  ASSERT_EQ(tones.size(), 1u) << r.capture;
  EXPECT_NEAR(tones[0].frequency, kPitHz / pittone::kCount, 0.5);
  EXPECT_NEAR(tones[0].length(), pittone::kTicks * kTickSeconds, 0.003);
  EXPECT_GT(c.seconds(), tones[0].end + 1.5 * kTickSeconds) << "the settling ticks are captured too";
}

TEST_F(Dosbox, ExitCodeIsWhatThePromptSaw) {
  // One program with a code of its own and one that ends with 0, so a harness that reported a
  // fixed value would fail one of the two.
  EXPECT_EQ(dosbox::run(options(DOSBOX_EXITWITH_EXE, "_code")).exit_code, exitwith::kCode);
  EXPECT_EQ(dosbox::run(options(DOSBOX_PITTONE_EXE, "_zero")).exit_code, 0);
}

TEST_F(Dosbox, CaptureRateIsAnOption) {
  auto o = options(DOSBOX_PITTONE_EXE);
  o.capture_rate = 49716;
  dosbox::Capture c = dosbox::read_capture(dosbox::run(o).capture);
  EXPECT_EQ(c.rate, 49716u);
  // Tones are measured in seconds, so the frequency must come out the same at either rate.
  auto tones = dosbox::find_tones(c);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].frequency, kPitHz / pittone::kCount, 0.5);
}

TEST_F(Dosbox, CapturesAreIdenticalRunToRun) {
  auto a = dosbox::run(options(DOSBOX_PITTONE_EXE, "_a"));
  auto b = dosbox::run(options(DOSBOX_PITTONE_EXE, "_b"));
  EXPECT_EQ(bytes(a.capture), bytes(b.capture));
}

TEST_F(Dosbox, GuestKeyArrivesAtItsRound) {
  // KEYTONE sounds until a key arrives; keys injected at later rounds give longer tones, by
  // about 1.2 rounds per emulated millisecond.
  double lengths[2];
  long rounds[2] = {400, 1000};
  for (int i = 0; i < 2; ++i) {
    auto o = options(DOSBOX_KEYTONE_EXE, "_" + std::to_string(rounds[i]));
    // The key is released 20 rounds after it goes down.
    o.keys = {{rounds[i], "space", true}, {rounds[i] + 20, "space", false}};
    auto r = dosbox::run(o);
    auto tones = dosbox::find_tones(dosbox::read_capture(r.capture));
    ASSERT_EQ(tones.size(), 1u) << r.capture;
    lengths[i] = tones[0].length();
    // Left alone, the program would stop after kKeyWaitTicks; ending at least a second earlier
    // shows that the key did it.
    EXPECT_LT(lengths[i], pittone::kKeyWaitTicks * kTickSeconds - 1.0) << "the key ended the tone";
  }
  // Taking the difference of the two runs cancels any fixed delay before the tone starts. If 600
  // more rounds make the tone 500 ms longer, that is 1.2 rounds per ms.
  double rounds_per_ms = double(rounds[1] - rounds[0]) / ((lengths[1] - lengths[0]) * 1000);
  EXPECT_GT(rounds_per_ms, 0.8);
  EXPECT_LT(rounds_per_ms, 1.6);
}

TEST_F(Dosbox, TimeoutIsReported) {
  auto o = options(DOSBOX_KEYTONE_EXE);  // in real time it waits about 5 s for a key
  // Fast-forward could get through the wait for a key within the 1 s limit, and then no timeout
  // would come.
  o.fast_forward = false;
  o.timeout_seconds = 1;
  try {
    dosbox::run(o);
    ADD_FAILURE() << "no timeout";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("did not finish KEYTONE.EXE within 1 s: its last step started was the "
                                         "program KEYTONE.EXE"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(Dosbox, RefusesWhatDosCannotRun) {
  fs::path dir = work_dir();
  fs::create_directories(dir);
  fs::path long_name = dir / "LONGPROGRAMNAME.EXE";
  // Both copies are real programs, so a refusal is about the name and not about a missing file.
  fs::copy_file(DOSBOX_PITTONE_EXE, long_name, fs::copy_options::overwrite_existing);
  fs::path own_name = dir / "TICKWAIT.EXE";
  fs::copy_file(DOSBOX_PITTONE_EXE, own_name, fs::copy_options::overwrite_existing);
  // Each case has one thing wrong and otherwise usable values, and message is a piece of the error
  // that must name it. Since files has a default, only the case with two files of the same name
  // sets it.
  struct Case {
    std::string exe;
    std::string key;
    unsigned rate;
    std::string message;
    std::vector<std::string> files = {};
  };
  for (const Case& c : {Case{long_name.string(), "space", 44100, "8.3"}, Case{"/nonexistent/TONE.EXE", "space", 44100, "no program"},
                        Case{DOSBOX_PITTONE_EXE, "f1", 44100, "unknown guest key"},
                        Case{own_name.string(), "space", 44100, "harness's own files"},
                        Case{DOSBOX_PITTONE_EXE, "space", 96000, "capture rate 96000 Hz"},
                        Case{DOSBOX_PITTONE_EXE, "space", 44100, "two files for drive C are named PITTONE.EXE", {DOSBOX_PITTONE_EXE}}}) {
    auto o = options(c.exe, "_run");
    o.keys = {{10, c.key, true}};
    o.capture_rate = c.rate;
    o.files = c.files;
    try {
      dosbox::run(o);
      // Reached only if run did not throw. ADD_FAILURE records the failure without leaving the
      // loop, so the remaining cases are still tried.
      ADD_FAILURE() << c.exe << " ran";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
