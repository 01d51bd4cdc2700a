// pcspk make's levelling and format options, through the built binary: the stored format, the level
// the samples play at, the fade to the speaker's off level, and the warnings on stderr.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

constexpr int kRate = 11025;
constexpr double kToneHz = 440;
constexpr double kFullScale = 32767;
constexpr double kMargin = 0.06;  // s kept clear of each end (the default fade is 50 ms)

std::vector<int16_t> tone(double amplitude, double seconds, int rate = kRate) {
  std::vector<int16_t> v(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = int16_t(std::lround(kFullScale * amplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / rate)));
  return v;
}

struct Made {
  Result result;
  bool packed = false;
  std::vector<uint8_t> played;  // the samples as the player plays them
};

Made make(const TempDir& dir, const std::string& input, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"make", (dir / input).string(), "-o", (dir / "S.EXE").string()};
  args.insert(args.end(), options.begin(), options.end());
  Made m{run_pcspk(args), false, {}};
  if (m.result.status != 0) return m;
  const Result info = run_pcspk({"info", (dir / "S.EXE").string(), "--json"});
  const auto j = nlohmann::json::parse(info.out);
  m.packed = j["header"]["packed"].get<bool>();
  const auto file = read_file(dir / "S.EXE");
  const std::size_t at = 512 + j["sample_area"].get<std::size_t>();
  const std::vector<uint8_t> stored(file.begin() + std::ptrdiff_t(at),
                                    file.begin() + std::ptrdiff_t(at + j["header"]["sample_length"].get<std::size_t>()));
  m.played = played_by_player(stored, m.packed).value_or(std::vector<uint8_t>{});
  return m;
}

// RMS of the played samples away from the ends, in dB of the full swing of 128 steps.
double interior_rms_db(const std::vector<uint8_t>& played) {
  const auto skip = std::size_t(kMargin * kRate);
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = skip; i + skip < played.size(); ++i, ++n) sum += std::pow(double(played[i]) - 128, 2);
  return n && sum > 0 ? 10 * std::log10(sum / double(n) / (128.0 * 128.0)) : -HUGE_VAL;
}

struct OptionRow {
  const char* name;
  const char* input;  // full.wav (0.99 of full scale), quiet.wav (−40 dB), silent.wav
  std::vector<std::string> options;
  bool packed;
  double rms_low, rms_high;  // dB of full swing
  bool faded;                // first and last played samples at 0, the off level
};

class MakeOption : public ::testing::TestWithParam<OptionRow> {};

TEST_P(MakeOption, FormatLevelAndEnds) {
  const OptionRow& row = GetParam();
  TempDir dir;
  write_wav(dir / "full.wav", kRate, 1, tone(0.99, 1.0));
  write_wav(dir / "quiet.wav", kRate, 1, tone(0.01, 1.0));
  const Made m = make(dir, row.input, row.options);
  ASSERT_EQ(m.result.status, 0) << m.result.err;
  ASSERT_GE(m.played.size(), std::size_t(kRate));
  EXPECT_EQ(m.packed, row.packed);
  if (m.packed) {
    for (uint8_t s : m.played) ASSERT_EQ(s % 16, 0);
  }
  const double rms = interior_rms_db(m.played);
  EXPECT_GE(rms, row.rms_low);
  EXPECT_LE(rms, row.rms_high);
  if (row.faded) {
    EXPECT_EQ(m.played.front(), 0);
    EXPECT_EQ(m.played.back(), 0);
  } else {
    EXPECT_NE(m.played.front(), 0);  // a sine starts at the rest level
  }
}

// A sine whose peak fills the range has an RMS 3 dB below it. At the default volume 100 and for 4-bit
// samples the peak fills the range; at 150 it is normalised 5.7 dB below full scale (the level table
// steepens the levels there).
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeOption,
    ::testing::Values(OptionRow{"default_full", "full.wav", {}, false, -3.3, -2.8, true},
                      OptionRow{"default_quiet_is_normalised", "quiet.wav", {}, false, -3.3, -2.8, true},
                      OptionRow{"volume_150", "full.wav", {"--volume", "150"}, false, -9.0, -8.5, true},
                      OptionRow{"volume_100_fills_the_range", "full.wav", {"--volume", "100"}, false, -3.3, -2.8, true},
                      OptionRow{"packed", "full.wav", {"--packed"}, true, -3.8, -2.3, true},
                      OptionRow{"unpacked_is_the_default", "full.wav", {"--unpacked"}, false, -3.3, -2.8, true},
                      OptionRow{"no_normalize_keeps_the_level", "quiet.wav", {"--no-normalize"}, false, -46, -38, true},
                      OptionRow{"no_normalize_packed_is_silent", "quiet.wav", {"--no-normalize", "--packed"}, true,
                                -HUGE_VAL, -HUGE_VAL, true},
                      OptionRow{"gain", "full.wav", {"--gain", "-12"}, false, -15.3, -14.8, true},
                      OptionRow{"no_fade", "full.wav", {"--fade", "0"}, false, -3.3, -2.8, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFade, LastsAsLongAsAskedAndReachesTheSoundsLevel) {
  TempDir dir;
  write_wav(dir / "full.wav", kRate, 1, tone(0.99, 1.0));
  const Made plain = make(dir, "full.wav", {"--fade", "0", "--volume", "100"});
  const Made faded = make(dir, "full.wav", {"--fade", "20", "--volume", "100"});
  ASSERT_EQ(plain.played.size(), faded.played.size());
  const auto fade = std::size_t(0.020 * kRate);
  std::size_t lowered = 0;
  for (std::size_t i = 0; i < fade; ++i) {
    for (std::size_t at : {i, plain.played.size() - 1 - i}) {
      ASSERT_LE(faded.played[at], plain.played[at]) << at;  // between the off level and the sound
      lowered += faded.played[at] < plain.played[at];
    }
  }
  EXPECT_GT(lowered, fade);  // most of both fades
  for (std::size_t i = fade; i + fade < plain.played.size(); ++i) ASSERT_EQ(faded.played[i], plain.played[i]) << i;
}

// Each fade takes at most half the sound, and the summary tells the fade applied, not the one asked.
TEST(MakeFade, TheSummaryTellsTheFadeApplied) {
  TempDir dir;
  write_wav(dir / "full.wav", kRate, 1, tone(0.99, 1.0));
  const Made asked = make(dir, "full.wav", {"--fade", "400"});
  EXPECT_NE(asked.result.out.find("; fade 400 ms in and out;"), std::string::npos) << asked.result.out;
  const Made capped = make(dir, "full.wav", {"--fade", "600"});
  ASSERT_EQ(capped.result.status, 0) << capped.result.err;
  EXPECT_NE(capped.result.out.find("; fade 500 ms in and out (half the sound; --fade 600 asked for more);"),
            std::string::npos)
      << capped.result.out;
}

TEST(MakeOptions, RefusesConflictsAndValuesOutOfRange) {
  TempDir dir;
  write_wav(dir / "full.wav", kRate, 1, tone(0.5, 0.2));
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--packed", "--unpacked"}, "excludes"},
           {{"--gain", "3", "--no-normalize"}, "excludes"},
           {{"--fade", "-1"}, "--fade -1: give a number of milliseconds"},
           {{"--fade", "nan"}, "--fade nan: give a number of milliseconds"},
           {{"--gain", "500"}, "--gain 500: give a number of dB"}}) {
    std::vector<std::string> a = {"make", (dir / "full.wav").string(), "-o", (dir / "S.EXE").string()};
    a.insert(a.end(), args.begin(), args.end());
    const Result r = run_pcspk(a);
    EXPECT_EQ(r.status, 2) << args[0];  // a usage error
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "S.EXE"));
  }
}

// ---------------------------------------------------------------------------------------------
// Warnings: status 0 and an image all the same, one row per condition.

struct WarningRow {
  const char* name;
  const char* input;
  std::vector<std::string> options;
  std::vector<std::string> said;  // parts of the one warning expected
};

class MakeWarning : public ::testing::TestWithParam<WarningRow> {};

TEST_P(MakeWarning, SaysWhatAndStillMakesTheImage) {
  const WarningRow& row = GetParam();
  TempDir dir;
  write_wav(dir / "full.wav", kRate, 1, tone(0.99, 0.5));
  write_wav(dir / "silent.wav", kRate, 1, std::vector<int16_t>(kRate / 2, 0));
  write_wav(dir / "tone48k.wav", 48000, 1, tone(0.5, 0.5, 48000));
  // Nothing but dither: -1, 0 or +1 LSB, in a fixed order.
  std::vector<int16_t> dither(kRate / 2);
  for (std::size_t i = 0; i < dither.size(); ++i) dither[i] = int16_t(int(i * 7 % 3) - 1);
  write_wav(dir / "dither.wav", kRate, 1, dither);
  const Made m = make(dir, row.input, row.options);
  EXPECT_EQ(m.result.status, 0) << m.result.err;
  EXPECT_TRUE(fs::exists(dir / "S.EXE"));
  const std::string others = without_xt_widths_warnings(m.result.err);
  std::size_t warnings = 0;
  for (std::size_t at = others.find("warning:"); at != std::string::npos; at = others.find("warning:", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << m.result.err;
  for (const std::string& part : row.said) EXPECT_NE(m.result.err.find(part), std::string::npos) << part << "\n" << m.result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MakeWarning,
    ::testing::Values(
        WarningRow{"silent", "silent.wav", {}, {"silent: every sample is at the rest level 0x80"}},
        WarningRow{"clipped", "full.wav", {"--gain", "6"}, {"samples (", "clip at the ends of the player's range"}},
        WarningRow{"carrier_5000_hz",
                   "tone48k.wav",
                   {"--rate", "5000"},
                   {"at 5000 Hz the player's carrier is 20000 Hz (4 output cycles per sample)", "whines",
                    "the nearest rate that avoids it is 5001 Hz (carrier 20004 Hz)"}},
        WarningRow{"carrier_9600_hz",
                   "tone48k.wav",
                   {"--rate", "9600"},
                   {"carrier is 19200 Hz", "9000 Hz (carrier 28800 Hz) and 10001 Hz (carrier 20002 Hz)"}},
        WarningRow{"rate_30000_hz", "tone48k.wav", {"--rate", "30000"}, {"30000 Hz is above 22050 Hz", "slower machines"}},
        WarningRow{"dither_gain_held",
                   "dither.wav",
                   {},
                   {"the audio is near silence: normalising it would take a gain of +", "held at +40.0 dB",
                    "give --gain "}},
        WarningRow{"volume_0", "full.wav", {"--volume", "0"}, {"--volume 0 flattens every level", "near silence"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Speech at the default rate plays well everywhere but on the XT, which gets 2 pulse widths.
TEST(MakeWarning, OnlyTheXtsWidthsForSpeechAtTheDefaultRate) {
  TempDir dir;
  const Result r = run_pcspk({"make", DEMO_WAV, "-o", (dir / "S.EXE").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_xt_widths_warnings(r.err), "");
  EXPECT_NE(r.err.find("the XT (IBM PC/XT, 4.77 MHz) plays 11025 Hz with 2 pulse widths (1 bit)"), std::string::npos)
      << r.err;
  const Result packed = run_pcspk({"make", DEMO_WAV, "-o", (dir / "P.EXE").string(), "--packed"});
  EXPECT_EQ(without_xt_widths_warnings(packed.err), "");
}

// pcspk info: the carrier and the cycles per sample, at the rate and at the speed setting.
TEST(PcspkInfo, ShowsTheCarrierAndTheCyclesPerSample) {
  TempDir dir;
  write_wav(dir / "full.wav", 7000, 1, tone(0.5, 0.2, 7000));
  ASSERT_EQ(run_pcspk({"make", (dir / "full.wav").string(), "-o", (dir / "S.EXE").string(), "--rate", "7000"}).status, 0);
  const Result text = run_pcspk({"info", (dir / "S.EXE").string()});
  EXPECT_NE(text.out.find("carrier                 22400 Hz (3.2 output cycles per sample)\n"), std::string::npos)
      << text.out;
  ASSERT_EQ(run_pcspk({"make", (dir / "full.wav").string(), "-o", (dir / "S.EXE").string(), "--rate", "7000",
                       "--speed", "50"}).status, 0);
  const auto j = nlohmann::json::parse(run_pcspk({"info", (dir / "S.EXE").string(), "--json"}).out);
  EXPECT_EQ(j["cycles_per_sample"], 3.2);
  EXPECT_EQ(j["carrier_hz"], 22400);
  EXPECT_NEAR(j["carrier_hz_at_speed"].get<double>(), 22400 / 1.5, 1e-9);
  const Result slow = run_pcspk({"info", (dir / "S.EXE").string()});
  EXPECT_NE(slow.out.find("22400 Hz (3.2 output cycles per sample), 14933 Hz at the speed setting: within hearing"),
            std::string::npos)
      << slow.out;
}

}  // namespace
