// The speaker's recording and rendering: tone frequencies and edge timing survive, a duty cycle
// becomes its mean level, silence is silent, nothing clips, and WAV files come out whole or not
// at all.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "pcsim/speaker.h"

namespace pcsim {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRate = 44100;

// A square wave of `freq` Hz and duty `duty` from `from` to `to` seconds, speaker low outside it.
void add_pulses(Speaker& s, double freq, double duty, double from, double to) {
  for (double t = from; t < to; t += 1 / freq) {
    s.set_level(t, true);
    s.set_level(t + duty / freq, false);
  }
}

// Frequency from the rising zero crossings (linearly interpolated) inside [from, to) seconds.
double measured_frequency(const std::vector<float>& x, double from, double to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = size_t(from * kRate); i + 1 < size_t(to * kRate); ++i) {
    if (x[i] < 0 && x[i + 1] >= 0) {
      double t = (double(i) + x[i] / (x[i] - x[i + 1])) / kRate;
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}

double mean(const std::vector<float>& x, double from, double to) {
  auto b = x.begin() + ptrdiff_t(from * kRate), e = x.begin() + ptrdiff_t(to * kRate);
  return std::accumulate(b, e, 0.0) / double(e - b);
}

class ToneFrequency : public testing::TestWithParam<double> {};

TEST_P(ToneFrequency, RendersAtItsFrequency) {
  double f = GetParam();
  Speaker s;
  add_pulses(s, f, 0.5, 0.05, 1.0);
  std::vector<float> audio = s.render(1.0, kRate);
  ASSERT_EQ(audio.size(), kRate);
  EXPECT_NEAR(measured_frequency(audio, 0.2, 0.95), f, f * 2e-4);
}

// A PIT-like set: 1,193,182 / count for a few counts, and round figures.
INSTANTIATE_TEST_SUITE_P(Speaker, ToneFrequency, testing::Values(55.0, 440.0, 1193182.0 / 1193, 1193182.0 / 541, 3000.0, 7000.0));

class DutyCycle : public testing::TestWithParam<double> {};

TEST_P(DutyCycle, MeanLevelIsTheDuty) {
  double duty = GetParam();
  Speaker s;
  add_pulses(s, 8000, duty, 0.0, 1.0);  // a carrier the output rate still carries
  std::vector<float> levels = s.levels(1.0, kRate);
  EXPECT_NEAR(mean(levels, 0.1, 0.9), duty, 1e-4);
  std::vector<float> audio = s.render(1.0, kRate);
  EXPECT_NEAR(mean(audio, 0.5, 0.9), 0.0, 1e-3) << "DC removed";
}

INSTANTIATE_TEST_SUITE_P(Speaker, DutyCycle, testing::Values(0.05, 0.25, 0.5, 0.8, 0.97));

TEST(Speaker, PulseAreaIsKept) {
  Speaker s;
  s.set_level(0.25, true);
  s.set_level(0.3125 + 1e-6, false);
  std::vector<float> levels = s.levels(0.6, kRate);
  double area = std::accumulate(levels.begin(), levels.end(), 0.0) / kRate;
  EXPECT_NEAR(area, 0.0625 + 1e-6, 1e-7);
}

TEST(Speaker, EdgeLandsAtItsTime) {
  // The resampler's delay is compensated: a rising step passes half height at its own time.
  for (double t : {0.1, 0.25 + 0.3 / kRate, 0.5 + 0.7 / kRate}) {
    Speaker s;
    s.set_level(t, true);
    std::vector<float> levels = s.levels(1.0, kRate);
    size_t i = 0;
    while (levels[i] < 0.5f) ++i;
    double crossing = (double(i) - 1 + (0.5 - levels[i - 1]) / (levels[i] - levels[i - 1])) / kRate;
    EXPECT_NEAR(crossing, t, 0.05 / kRate) << t;
    EXPECT_NEAR(levels.back(), 1.0, 1e-3) << "held level is not faded at the end";
  }
}

TEST(Speaker, SilenceRendersToZeros) {
  Speaker quiet;
  Speaker late;  // changes only after the end of the rendering
  late.set_level(2.5, true);
  for (const Speaker* s : {&quiet, &late}) {
    std::vector<float> audio = s->render(2.0, kRate);
    ASSERT_EQ(audio.size(), 2 * kRate);
    EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](float v) { return v == 0.0f; }));
  }
}

TEST(Speaker, RepeatedLevelsAreDropped) {
  Speaker s;
  s.set_level(0.1, false);
  s.set_level(0.2, true);
  s.set_level(0.3, true);
  s.set_level(0.4, false);
  ASSERT_EQ(s.edges().size(), 2u);
  EXPECT_EQ(s.edges()[0].time, 0.2);
  EXPECT_EQ(s.edges()[1].time, 0.4);
}

TEST(Speaker, NothingClips) {
  // Clipping would show as samples at exactly +-1; the worst cases for a DC-free 1-bit signal are
  // a full step and a tone that starts right after the speaker sat high.
  struct Case {
    const char* name;
    void (*make)(Speaker&);
  };
  const Case cases[] = {
      {"step", [](Speaker& s) { s.set_level(0.1, true); }},
      {"step down", [](Speaker& s) { s.set_level(0.01, true), s.set_level(0.5, false); }},
      {"square", [](Speaker& s) { add_pulses(s, 440, 0.5, 0.1, 0.9); }},
      {"tone after high", [](Speaker& s) { s.set_level(0.0, true), add_pulses(s, 200, 0.5, 0.5, 0.9); }},
      {"narrow pulses", [](Speaker& s) { add_pulses(s, 30, 0.02, 0.1, 0.9); }},
  };
  for (const Case& c : cases) {
    Speaker s;
    c.make(s);
    std::vector<float> audio = s.render(1.0, kRate);
    float peak = 0;
    for (float v : audio) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 1.0f) << c.name;
    EXPECT_GT(peak, 0.3f) << c.name;
  }
}

// A streaming speaker keeps none of the changes and renders what the kept ones render, sample for
// sample: a sparse tone, a flood of changes many to an output sample (chunks of them integrated as
// they come), a speaker high at the end; the cone response too.
struct Streamed {
  const char* name;
  double freq;
  double duty;
  double seconds;
  SpeakerResponse response;
};

class StreamedSpeaker : public testing::TestWithParam<Streamed> {};

TEST_P(StreamedSpeaker, RendersWhatTheKeptChangesRender) {
  const Streamed& p = GetParam();
  Speaker kept, streamed;
  streamed.stream_at(kRate);
  for (Speaker* s : {&kept, &streamed}) {
    add_pulses(*s, p.freq, p.duty, 0.01, p.seconds);
    s->set_level(p.seconds, true);  // and high from there to the end
  }
  EXPECT_TRUE(streamed.edges().empty());
  EXPECT_EQ(streamed.edge_count(), kept.edge_count());
  const double end = p.seconds + 0.05;
  EXPECT_EQ(streamed.render(end, kRate, p.response), kept.render(end, kRate, p.response));
  EXPECT_THROW(streamed.render(end, kRate), std::logic_error) << "its level is rendered once";
}

INSTANTIATE_TEST_SUITE_P(Signals, StreamedSpeaker,
                         testing::Values(Streamed{"tone", 440, 0.5, 0.5, SpeakerResponse::Flat},
                                         Streamed{"flood", 4'000'000, 0.5, 0.3, SpeakerResponse::Flat},
                                         Streamed{"pwm_cone", 22'050, 0.3, 0.4, SpeakerResponse::Cone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Speaker, StreamsOnlyAtItsRate) {
  Speaker s;
  s.stream_at(kRate);
  add_pulses(s, 1000, 0.5, 0, 0.1);
  EXPECT_THROW(s.render(0.1, kRate / 2), std::logic_error);
}

TEST(Speaker, ZeroRateIsRefused) {
  Speaker s;
  EXPECT_THROW(s.render(1.0, 0), std::runtime_error);
}

class WavFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pcsim_speaker_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    add_pulses(speaker_, 1000, 0.5, 0.01, 0.5);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  fs::path dir_;
  Speaker speaker_;
};

TEST_F(WavFile, ReadsBackWithRateFramesAndSamples) {
  for (unsigned rate : {8000u, 22050u, 44100u}) {
    SCOPED_TRACE(rate);
    fs::path path = dir_ / "out.wav";
    speaker_.write_wav(path.string(), 0.75, rate);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, int(rate));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, sf_count_t(std::llround(0.75 * rate)));
    std::vector<short> pcm(size_t(info.frames));
    EXPECT_EQ(sf_read_short(f, pcm.data(), info.frames), info.frames);
    sf_close(f);
    std::vector<float> audio = speaker_.render(0.75, rate);
    ASSERT_EQ(audio.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(pcm[i], audio[i] * 32767.0, 0.5001) << i;
    EXPECT_EQ(listing(), std::vector<std::string>{"out.wav"}) << "no temporary file left";
  }
}

TEST_F(WavFile, SameEdgesGiveIdenticalFiles) {
  speaker_.write_wav((dir_ / "a.wav").string(), 0.6, kRate);
  Speaker again;
  add_pulses(again, 1000, 0.5, 0.01, 0.5);
  again.write_wav((dir_ / "b.wav").string(), 0.6, kRate);
  EXPECT_EQ(bytes(dir_ / "a.wav"), bytes(dir_ / "b.wav"));
  EXPECT_GT(bytes(dir_ / "a.wav").size(), 44u + 2 * 26000);
}

TEST_F(WavFile, MissingFolderThrowsAndLeavesNothing) {
  std::string path = (dir_ / "missing" / "out.wav").string();
  try {
    speaker_.write_wav(path, 0.5, kRate);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find("No such file or directory"), std::string::npos) << what;
  }
  EXPECT_TRUE(listing().empty());
}

}  // namespace
}  // namespace pcsim
