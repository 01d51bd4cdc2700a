// A sound image puts the machine back as it found it, in DOSBox 0.74: MACHSTAT.EXE writes the
// keyboard and user-tick vectors, the 8259 mask, port 0x61 and the BIOS keyboard buffer to a file
// before the image runs and again after it, for a complete play and for one that a key stopped, in
// both loop families. GATEON.EXE runs first: the image finds the gate of timer 2 set, which its own
// off value clears, so that port 0x61 comes back only if the image writes back what it found.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "player/notice.h"
#include "tests/command/bad_input/process.h"
#include "tests/dosbox/capture.h"
#include "tests/dosbox/fixture.h"
#include "tests/dosbox/harness.h"
#include "tests/dosbox/pwm.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Port 0x61 bits 4 (refresh toggle) and 5 (timer 2 output) are status that the hardware sets at
// every read; the other bits (gate and data of the speaker, parity checks, keyboard) are what a
// program writes, and those must come back.
constexpr unsigned kPort61Written = 0xCF;
constexpr unsigned kSpeakerGate = 0x01;
constexpr uint8_t kSpaceScanCode = 0x39;
// DOSBox's speaker level for data bit 1, which the byte-count probes hold during calibration (a
// tick per pass): it tells which loop family played.
constexpr double kSpeakerOnLevel = 5000;
constexpr double kHoldTolerance = 10;
constexpr double kTickSeconds = 65536.0 / 1193182.0;

// The sound: a steady tone, 2 s. Round 1,800 of the harness (1.2 rounds per emulated ms) is in the
// middle of its play with either loop family; the key is let go 20 rounds later.
constexpr unsigned kRate = 11025;
constexpr double kSoundSeconds = 2.0;
constexpr double kToneHz = 1000;
constexpr double kAmplitude = 0.5 * 32767;
constexpr long kKeyRound = 1800;
constexpr long kKeyHoldRounds = 20;
constexpr double kWellBeforeEnd = 0.5;  // s: the key stopped play, it did not come after it

using State = std::map<std::string, std::string>;

State read_state(const fs::path& path) {
  std::ifstream f(path);
  if (!f) throw std::runtime_error("MACHSTAT.EXE wrote no " + path.string());
  State s;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const char* key : {"INT09", "INT1C", "PIC", "PORT61", "KEYHEAD", "KEYTAIL", "KEY"})
    if (!s.count(key)) throw std::runtime_error(fmt::format("{} has no {}", path.string(), key));
  return s;
}

unsigned hex(const std::string& text) { return unsigned(std::stoul(text, nullptr, 16)); }

std::string make_image(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<int16_t> frames(std::size_t(kSoundSeconds * kRate));
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate)));
  pcspk_test::write_wav(dir / "sound.wav", int(kRate), 1, frames);
  std::string exe = (dir / "SOUND.EXE").string();
  auto made = bad_input::run_bounded({PCSPK_BINARY, "make", (dir / "sound.wav").string(), "-o", exe, "--rate",
                                      std::to_string(kRate), "--fade", "0"},
                                     60s);
  if (made.status != 0) throw std::runtime_error("pcspk make failed: " + made.describe());
  return exe;
}

struct PutBackCase {
  const char* name;
  unsigned cycles;  // DOSBox's fixed cycles: 20,000 make word-count loops, 2,000 byte-count loops
  bool byte_count;
  bool key;         // a key stops play
};

void PrintTo(const PutBackCase& c, std::ostream* os) { *os << c.name; }

class SoundImagePutBack : public dosbox_test::Fixture, public testing::WithParamInterface<PutBackCase> {};

TEST_P(SoundImagePutBack, VectorsMaskSpeakerAndKeyBufferAsBefore) {
  const PutBackCase& pc = GetParam();
  auto o = options(make_image(work_dir("_image")));
  o.cycles = pc.cycles;
  o.files = {DOSBOX_MACHSTAT_EXE, DOSBOX_GATEON_EXE};
  o.before = {"GATEON.EXE", "MACHSTAT.EXE >BEFORE.TXT"};
  o.after = {"MACHSTAT.EXE >AFTER.TXT"};
  if (pc.key) o.keys = {{kKeyRound, "space", true}, {kKeyRound + kKeyHoldRounds, "space", false}};
  auto r = dosbox::run(o);
  EXPECT_EQ(r.exit_code, player::kExitNormal);
  const State before = read_state(fs::path(r.drive) / "BEFORE.TXT");
  const State after = read_state(fs::path(r.drive) / "AFTER.TXT");

  dosbox::Capture c = dosbox::read_capture(r.capture);
  auto span = dosbox::find_pwm(c);
  ASSERT_TRUE(span) << "no PWM in " << r.capture;
  double held = dosbox::longest_hold(c, 0, span->start, kSpeakerOnLevel, kHoldTolerance);
  ASSERT_LT(held, kTickSeconds) << "calibration holds the speaker on (its probes write the off value)";
  if (pc.key)
    ASSERT_LT(span->length(), kSoundSeconds - kWellBeforeEnd) << "the key stopped play";
  else
    ASSERT_GT(span->length(), kSoundSeconds - kWellBeforeEnd) << "the whole sound played";

  EXPECT_EQ(after.at("INT09"), before.at("INT09"));
  EXPECT_EQ(after.at("INT1C"), before.at("INT1C"));
  EXPECT_EQ(after.at("PIC"), before.at("PIC"));
  EXPECT_EQ(hex(after.at("PORT61")) & kPort61Written, hex(before.at("PORT61")) & kPort61Written)
      << "port 0x61 " << before.at("PORT61") << " before, " << after.at("PORT61") << " after";
  EXPECT_EQ(hex(before.at("PORT61")) & kSpeakerGate, kSpeakerGate) << "GATEON.EXE set the gate";
  EXPECT_EQ(before.at("KEYHEAD"), before.at("KEYTAIL")) << "the buffer was empty before";
  if (pc.key) {
    EXPECT_NE(after.at("KEYHEAD"), after.at("KEYTAIL")) << "the stopping key stays in the BIOS buffer";
    EXPECT_EQ(hex(after.at("KEY")) >> 8, kSpaceScanCode) << "the key at the head is the space";
  } else {
    EXPECT_EQ(after.at("KEYHEAD"), after.at("KEYTAIL"));
  }
  fmt::print("{}: before INT09 {} INT1C {} PIC {} PORT61 {} buffer {}..{}; after INT09 {} INT1C {} PIC {} PORT61 {} "
             "buffer {}..{} key {}; PWM {:.3f} s\n",
             pc.name, before.at("INT09"), before.at("INT1C"), before.at("PIC"), before.at("PORT61"), before.at("KEYHEAD"),
             before.at("KEYTAIL"), after.at("INT09"), after.at("INT1C"), after.at("PIC"), after.at("PORT61"),
             after.at("KEYHEAD"), after.at("KEYTAIL"), after.at("KEY"), span->length());
}

constexpr PutBackCase kPutBackCases[] = {
    {"CompleteWordCount", 20000, false, false},
    {"KeyWordCount", 20000, false, true},
    {"CompleteByteCount", 2000, true, false},
    {"KeyByteCount", 2000, true, true},
};
INSTANTIATE_TEST_SUITE_P(Plays, SoundImagePutBack, testing::ValuesIn(kPutBackCases),
                         [](const testing::TestParamInfo<PutBackCase>& info) { return std::string(info.param.name); });

}  // namespace
