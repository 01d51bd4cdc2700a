// Our shipped programs in DOSBox 0.74, an emulator that is not ours: TUNE.EXE's melody, and sound
// images that the built `pcspk make` makes from test sounds, measured in DOSBox's wave capture.
// DOSBox's speaker is slew-limited, so the sound images are checked by timing and envelope (where
// the PWM runs, its carrier, the loudness over time), not by sample levels.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "player/notice.h"
#include "tests/dosbox/capture.h"
#include "tests/dosbox/fixture.h"
#include "tests/dosbox/harness.h"
#include "tests/dosbox/pwm.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kPitHz = 1193182.0;
constexpr double kTickSeconds = 65536.0 / kPitHz;
// After the program the harness's TICKWAIT.EXE waits for two tick changes, one to two ticks (the
// first may come at once: the player unmasks a timer request it held). A capture that goes on for
// about a tick past the program's last sound shows that the DOS prompt went on to the next command.
constexpr double kPromptTail = 0.9 * kTickSeconds;

// ---------------------------------------------------------------------------------------------
// TUNE.EXE

// The melody: timer divisors (1,190,000 / frequency) and durations in ticks.
struct Note {
  uint16_t divisor;
  int ticks;
};
constexpr Note kMelody[] = {{4541, 2}, {4047, 2}, {3606, 2}, {4541, 2}, {4047, 4}, {3409, 4}, {3606, 2}, {3409, 2},
                            {3035, 2}, {3606, 2}, {4047, 4}, {3409, 4}, {3606, 2}, {3409, 2}, {3035, 2}, {3606, 2},
                            {3409, 2}, {3035, 2}, {2704, 2}, {2408, 2}, {2275, 4}, {2408, 4}, {2275, 4}};
constexpr int kMelodyTicks = 60;
constexpr double kTotalTolerance = 2;      // ticks, over the whole melody
constexpr double kNoteTolerance = 0.25;    // ticks: a tone's measured length is within a period or so
// Tighter than needed for "the right note": it tells the divisors of 1,190,000 (0.27 % sharp) from
// divisors of the timer's own clock.
constexpr double kPitchTolerance = 0.001;

class Tune : public dosbox_test::Fixture {};

TEST_F(Tune, PlaysItsMelodyAndReturnsToThePrompt) {
  auto r = dosbox::run(options(TUNE_EXE));
  EXPECT_EQ(r.exit_code, 0);
  dosbox::Capture c = dosbox::read_capture(r.capture);
  auto tones = dosbox::find_tones(c);
  ASSERT_EQ(tones.size(), std::size(kMelody)) << r.capture;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE(fmt::format("note {}", i + 1));
    double want = kPitHz / kMelody[i].divisor;
    EXPECT_NEAR(tones[i].frequency, want, want * kPitchTolerance);
    double ticks = tones[i].length() / kTickSeconds;
    if (i == 0) {  // starts wherever the program starts within a tick
      EXPECT_GT(ticks, 0);
      EXPECT_LT(ticks, kMelody[i].ticks + kNoteTolerance);
    } else {
      EXPECT_NEAR(ticks, kMelody[i].ticks, kNoteTolerance);
    }
  }
  double total = (tones.back().end - tones.front().start) / kTickSeconds;
  EXPECT_NEAR(total, kMelodyTicks, kTotalTolerance);
  EXPECT_GT(c.seconds(), tones.back().end + kPromptTail) << "the prompt ran the next command";
  fmt::print("TUNE.EXE: {} tones, {:.3f} .. {:.3f} Hz, {:.2f} ticks in all, first note {:.2f} ticks, exit code {}\n",
             tones.size(), tones.front().frequency, tones.back().frequency, total, tones.front().length() / kTickSeconds,
             r.exit_code);
}

// ---------------------------------------------------------------------------------------------
// Sound images

// The test sound: a tone under bursts and silences of different loudness, 2 s in all. The long
// silence in the middle lies past the drift correction of the first ticks of play; the carrier is
// measured there, where nothing but the carrier sounds.
struct Segment {
  double seconds;
  double amplitude;  // of full scale
};
constexpr Segment kEnvelope[] = {{0.15, 0}, {0.25, 0.9}, {0.15, 0},    {0.2, 0.3}, {0.3, 0},  {0.3, 0.6},
                                 {0.1, 0},  {0.15, 0.9}, {0.1, 0},     {0.15, 0.45}, {0.15, 0}};
constexpr double kSoundSeconds = 2.0;
constexpr double kToneHz = 2000;       // below half of every rate tested
constexpr double kRampSeconds = 0.005;  // bursts fade in and out: no clicks
constexpr double kFullScale = 32767;

constexpr double kDurationTolerance = 0.02;  // of the nominal duration
constexpr double kCarrierTolerance = 0.02;   // of rate x cycles per sample
constexpr double kStepTolerance = 0.01;      // of the cycles per sample
constexpr double kEnvelopeWindow = 0.020;    // s
constexpr double kCarrierMargin = 0.020;     // s kept clear of the silence's edges
constexpr double kCarrierLowHz = 5000;       // the carrier search: from here to half the capture rate
// 49,716 Hz, DOSBox's highest rate: half of it lies above every carrier tested (up to 22.4 kHz),
// so no carrier is folded.
constexpr unsigned kPwmCaptureRate = 49716;
// DOSBox's speaker level for data bit 1, which the byte-count probes hold during calibration.
constexpr double kSpeakerOnLevel = 5000;
constexpr double kHoldTolerance = 10;

std::vector<int16_t> test_sound(unsigned rate) {
  std::vector<int16_t> frames;
  double begin = 0;
  for (const Segment& s : kEnvelope) {
    auto first = std::size_t(std::lround(begin * rate)), last = std::size_t(std::lround((begin + s.seconds) * rate));
    for (std::size_t i = first; i < last; ++i) {
      double t = double(i) / rate, into = t - begin, left = begin + s.seconds - t;
      double ramp = std::min({1.0, into / kRampSeconds, left / kRampSeconds});
      frames.push_back(int16_t(std::lround(kFullScale * s.amplitude * ramp * std::sin(2 * std::numbers::pi * kToneHz * t))));
    }
    begin += s.seconds;
  }
  return frames;
}

// The longest silent segment of the envelope, in seconds of the sound.
std::pair<double, double> longest_silence() {
  std::pair<double, double> best{0, 0};
  double begin = 0;
  for (const Segment& s : kEnvelope) {
    if (s.amplitude == 0 && s.seconds > best.second - best.first) best = {begin, begin + s.seconds};
    begin += s.seconds;
  }
  return best;
}

struct Image {
  std::string exe;
  std::vector<int16_t> frames;
  unsigned rate;
  double nominal_seconds() const { return double(frames.size()) / rate; }
};

// The test sound at `rate`, made into a sound image by the built pcspk, as a user would, but with
// no fade: the duration is timed from the first to the last PWM edge, and a fade from the speaker's
// off level starts and ends with pulses too narrow for DOSBox's slew-limited speaker to show.
Image make_image(const fs::path& dir, unsigned rate, int volume) {
  fs::create_directories(dir);
  Image im{(dir / "SOUND.EXE").string(), test_sound(rate), rate};
  pcspk_test::write_wav(dir / "sound.wav", int(rate), 1, im.frames);
  auto made = bad_input::run_bounded({PCSPK_BINARY, "make", (dir / "sound.wav").string(), "-o", im.exe, "--rate",
                                      std::to_string(rate), "--volume", std::to_string(volume), "--fade", "0"},
                                     60s);
  if (made.status != 0) throw std::runtime_error("pcspk make failed: " + made.describe());
  return im;
}

struct SoundCase {
  const char* name;
  unsigned rate;             // Hz, of the sound and its image
  double cycles_per_sample;  // of the rate's class: 1 above 15,000 Hz, 2 above 9,000, 3.2 above 6,000, else 4
  unsigned cycles;           // DOSBox's fixed cycles, about instructions per emulated ms
  // The player's choice of loops. Its speed probe (a word-count cycle at period 6, some 30
  // instructions with DOSBox's port delay) fits about 3,800 cycles into a tick at 2,000 instructions
  // per ms, short of the 6,000 that make fast mode: byte-count loops, whose probes hold the speaker
  // on during calibration. At 20,000 per ms it fits some 19,000: fast mode, word-count loops.
  bool byte_count;
  int volume;  // the image's volume setting: 100 keeps the sound's levels, 200 (the default) raises their contrast
  // DOSBox's speaker saturates loud passages (more so with the contrast of volume 200), so the
  // envelope follows the sound's loudness only roughly: a floor, not a fit.
  double min_correlation;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundImage : public dosbox_test::Fixture, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundImage, PlaysForItsDurationAtItsCarrierFollowingItsEnvelope) {
  const SoundCase& sc = GetParam();
  Image im = make_image(work_dir("_image"), sc.rate, sc.volume);
  auto o = options(im.exe);
  o.cycles = sc.cycles;
  o.capture_rate = kPwmCaptureRate;
  auto r = dosbox::run(o);
  EXPECT_EQ(r.exit_code, player::kExitNormal);
  dosbox::Capture c = dosbox::read_capture(r.capture);
  auto span = dosbox::find_pwm(c);
  ASSERT_TRUE(span) << "no PWM in " << r.capture;

  // Duration: the first to the last edge of the PWM.
  const double nominal = im.nominal_seconds();
  EXPECT_NEAR(span->length(), nominal, nominal * kDurationTolerance) << r.capture;
  const double stretch = span->length() / nominal;  // capture seconds per second of the sound
  const double achieved_rate = double(im.frames.size()) / span->length();

  // Carrier: output cycles per second, measured in the silence.
  auto [quiet_from, quiet_to] = longest_silence();
  double carrier = dosbox::dominant_frequency(c, span->start + (quiet_from + kCarrierMargin) * stretch,
                                              span->start + (quiet_to - kCarrierMargin) * stretch, kCarrierLowHz,
                                              c.rate / 2.0);
  double expected_carrier = sc.rate * sc.cycles_per_sample;
  EXPECT_NEAR(carrier, expected_carrier, expected_carrier * kCarrierTolerance);
  // Cycles per sample, from the carrier and the rate actually played: the rate's class, free of the
  // calibration's accuracy.
  double per_sample = carrier / achieved_rate;
  EXPECT_NEAR(per_sample, sc.cycles_per_sample, sc.cycles_per_sample * kStepTolerance);

  // Envelope: RMS in windows of the sound against RMS in the same windows of the capture.
  std::vector<double> source(im.frames.begin(), im.frames.end());
  auto windows = std::size_t(nominal / kEnvelopeWindow);
  auto want = dosbox::rms_envelope(source, im.rate, 0, kEnvelopeWindow, windows);
  auto got = dosbox::rms_envelope(dosbox::smoothed(c), c.rate, span->start, kEnvelopeWindow, windows, stretch);
  double corr = dosbox::correlation(want, got);
  EXPECT_GT(corr, sc.min_correlation);

  // Calibration is silent in either loop: its probes write the off value in both writes.
  double held = dosbox::longest_hold(c, 0, span->start, kSpeakerOnLevel, kHoldTolerance);
  EXPECT_LT(held, kTickSeconds) << "calibration holds the speaker on";

  EXPECT_GT(c.seconds(), span->end + kPromptTail) << "the prompt ran the next command";
  fmt::print("{} Hz at cycles {}: PWM {:.4f} .. {:.4f} s = {:.4f} s (nominal {:.4f}), achieved {:.1f} Hz, carrier {:.1f} Hz "
             "(expected {:.0f}) = {:.4f} cycles per sample, envelope correlation {:.3f}, speaker held on {:.3f} s "
             "({:.1f} ticks) before play, exit code {}\n",
             sc.rate, sc.cycles, span->start, span->end, span->length(), nominal, achieved_rate, carrier, expected_carrier,
             per_sample, corr, held, held / kTickSeconds, r.exit_code);
}

constexpr SoundCase kSoundCases[] = {
    {"Rate22050WordCount", 22050, 1, 20000, false, 100, 0.9},
    {"Rate11025WordCount", 11025, 2, 20000, false, 100, 0.9},
    {"Rate11025ByteCount", 11025, 2, 2000, true, 100, 0.9},
    {"Rate7000ByteCount", 7000, 3.2, 2000, true, 100, 0.9},
    {"Rate5000WordCount", 5000, 4, 20000, false, 100, 0.9},
    {"Rate11025DefaultVolume", 11025, 2, 20000, false, 200, 0.8},
};
INSTANTIATE_TEST_SUITE_P(Classes, SoundImage, testing::ValuesIn(kSoundCases),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A key during play

// Round 1,800 is about 1.5 s into the emulation (1.2 rounds per ms): in the middle of the sound
// with either loop. The key is let go 20 rounds later.
constexpr long kKeyRound = 1800;
constexpr long kKeyHoldRounds = 20;
constexpr double kStopTolerance = 0.005;  // s around the key's time
constexpr double kWellBeforeEnd = 0.5;    // s

struct KeyCase {
  const char* name;
  unsigned cycles;  // 20,000: word-count loops, stopped through the remaining count; 2,000: byte-count
                    // loops, stopped through the loop patch
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class SoundImageKey : public dosbox_test::Fixture, public testing::WithParamInterface<KeyCase> {};

TEST_P(SoundImageKey, StopsPlaySoonAfterTheKeyAndReturnsToThePrompt) {
  const KeyCase& kc = GetParam();
  const std::vector<dosbox::GuestKey> keys = {{kKeyRound, "space", true}, {kKeyRound + kKeyHoldRounds, "space", false}};

  // The key's time in the capture: KEYTONE sounds until a key reaches the BIOS buffer.
  auto ko = options(DOSBOX_KEYTONE_EXE, "_keytone");
  ko.keys = keys;
  ko.cycles = kc.cycles;
  ko.capture_rate = kPwmCaptureRate;
  auto reference = dosbox::find_tones(dosbox::read_capture(dosbox::run(ko).capture));
  ASSERT_EQ(reference.size(), 1u);
  const double key_time = reference[0].end;

  Image im = make_image(work_dir("_image"), 11025, 100);
  auto o = options(im.exe);
  o.keys = keys;
  o.cycles = kc.cycles;
  o.capture_rate = kPwmCaptureRate;
  auto r = dosbox::run(o);
  EXPECT_EQ(r.exit_code, player::kExitNormal);
  dosbox::Capture c = dosbox::read_capture(r.capture);
  auto span = dosbox::find_pwm(c);
  ASSERT_TRUE(span) << "no PWM in " << r.capture;
  ASSERT_LT(span->start, key_time) << "the key came during play";
  EXPECT_NEAR(span->end, key_time, kStopTolerance) << r.capture;
  const double nominal_end = span->start + im.nominal_seconds();
  EXPECT_LT(span->end, nominal_end - kWellBeforeEnd);
  EXPECT_GT(c.seconds(), span->end + kPromptTail) << "the prompt ran the next command";
  fmt::print("key at cycles {}: key reached the BIOS at {:.4f} s, PWM {:.4f} .. {:.4f} s (stopped {:+.2f} ms from the key, "
             "{:.3f} s before its nominal end), exit code {}\n",
             kc.cycles, key_time, span->start, span->end, (span->end - key_time) * 1000, nominal_end - span->end,
             r.exit_code);
}

constexpr KeyCase kKeyCases[] = {{"WordCount", 20000}, {"ByteCount", 2000}};
INSTANTIATE_TEST_SUITE_P(Loops, SoundImageKey, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
