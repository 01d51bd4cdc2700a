// What pcspk make's defaults and its PWM linearisation do to the sound the player plays, through the
// built binary: make, then run on the default machine, the render measured against the source.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <complex>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>

#include "pcspk/alignment.h"
#include "pcspk/audio_input.h"
#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

constexpr int kSourceRate = 44100;
constexpr unsigned kImageRate = 11025;
constexpr unsigned kWavRate = 44100;  // pcspk run's render
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;
constexpr double kToneSeconds = 2;
constexpr double kFullScale = 32767;
// The tone is measured after the drift correction (four ticks) over a whole second.
constexpr double kSettled = 0.4;
constexpr std::size_t kWindow = kWavRate;
constexpr double kPeakSearchHz = 20;
constexpr unsigned kAlignOversample = 16;  // the alignment places the render to 1/16 of a sample
constexpr double kEnds = 0.08;             // s of each end left out of the SNR: the fades
constexpr long kLagSearch = 50 * kAlignOversample;

struct Played {
  std::vector<float> wav;  // at kWavRate
  double first_output = 0, played_rate = 0, asked_rate = 0;
};

Played make_and_run(const TempDir& dir, const fs::path& source, const std::vector<std::string>& options) {
  std::vector<std::string> make = {"make", source.string(), "-o", (dir / "S.EXE").string()};
  make.insert(make.end(), options.begin(), options.end());
  const Result made = run_pcspk(make);
  EXPECT_EQ(made.status, 0) << made.err;
  const Result run = run_pcspk({"run", (dir / "S.EXE").string(), "-o", (dir / "out.wav").string(), "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto p = nlohmann::json::parse(run.out)["player"]["playback"];
  return {.wav = pcspk::AudioInput((dir / "out.wav").string()).read_mono(kWavRate, ~uint64_t(0)),
          .first_output = p["first_output_seconds"].get<double>(),
          .played_rate = p["played_rate"].get<double>(),
          .asked_rate = p["asked_rate"].get<double>()};
}

std::vector<float> resample(const std::vector<float>& in, double from, double to) {
  std::vector<float> out(std::size_t(double(in.size()) * to / from) + 16);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  EXPECT_EQ(soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &q, nullptr),
            nullptr);
  out.resize(done);
  return out;
}

// The second harmonic against the fundamental, in dB: the largest bins near each of a Hann-windowed
// second of the settled tone (its pitch is the played rate's).
double second_harmonic_dbc(const Played& p) {
  const auto from = std::size_t((p.first_output + kSettled) * kWavRate);
  EXPECT_LE(from + kWindow, p.wav.size());
  std::vector<float> in(kWindow);
  for (std::size_t i = 0; i < kWindow; ++i)
    in[i] = p.wav[from + i] * float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kWindow));
  std::vector<std::complex<float>> out(kWindow / 2 + 1);
  const std::unique_ptr<fftwf_plan_s, decltype(&fftwf_destroy_plan)> plan(
      fftwf_plan_dft_r2c_1d(int(kWindow), in.data(), reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE),
      &fftwf_destroy_plan);
  fftwf_execute(plan.get());
  const double hz_per_bin = double(kWavRate) / kWindow, tone = kToneHz * p.played_rate / p.asked_rate;
  const auto peak_near = [&](double hz) {
    double peak = 0;
    for (auto b = std::size_t((hz - kPeakSearchHz) / hz_per_bin); b <= std::size_t((hz + kPeakSearchHz) / hz_per_bin);
         ++b)
      peak = std::max(peak, double(std::abs(out[b])));
    return peak;
  };
  return 20 * std::log10(peak_near(2 * tone) / peak_near(tone));
}

// The speech SNR of a render: the render brought to the source's time axis (at the rate the player
// achieved), placed by best_lag at 1/16 of a sample, both band-limited to half the image rate, the
// gain fitted and the means taken out.
double speech_snr_db(const std::vector<float>& want, const Played& p) {
  const double up = double(kImageRate) * kAlignOversample;
  const std::vector<float> want_up = resample(want, kImageRate, up);
  const std::vector<float> got_up = resample(p.wav, kWavRate, p.played_rate * kAlignOversample);
  const auto expected = long(p.first_output * p.played_rate * kAlignOversample);
  const long lag = pcspk::best_lag(got_up, want_up, expected - kLagSearch, expected + kLagSearch);
  EXPECT_GE(lag, 0);
  const std::vector<float> got =
      resample(std::vector<float>(got_up.begin() + std::max(0L, lag), got_up.end()), up, kImageRate);
  const auto ends = std::size_t(kEnds * kImageRate), to = std::min(want.size(), got.size()) - ends;
  double mw = 0, mg = 0;
  for (std::size_t i = ends; i < to; ++i) mw += want[i], mg += got[i];
  mw /= double(to - ends), mg /= double(to - ends);
  double wg = 0, gg = 0;
  for (std::size_t i = ends; i < to; ++i) wg += (want[i] - mw) * (got[i] - mg), gg += (got[i] - mg) * (got[i] - mg);
  const double gain = wg / gg;
  double signal = 0, noise = 0;
  for (std::size_t i = ends; i < to; ++i) {
    const double w = want[i] - mw, e = w - gain * (got[i] - mg);
    signal += w * w, noise += e * e;
  }
  return 10 * std::log10(signal / noise);
}

std::string fmt_pair(double a, double b) { return std::to_string(a) + " -> " + std::to_string(b); }

// At the default volume the linearisation takes the tone's second harmonic down by 10 dB at least;
// at other volumes (whose level tables span a different share of the pulse widths) it never makes
// it worse.
struct VolumeCase {
  int volume;
  double gain_db;  // at least this much lower with the linearisation
};

TEST(PwmLinearisation, TakesTheSecondHarmonicOfAToneDown) {
  TempDir dir;
  std::vector<int16_t> tone(std::size_t(kToneSeconds * kSourceRate));
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(
        std::lround(kFullScale * kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kSourceRate)));
  write_wav(dir / "tone.wav", kSourceRate, 1, tone);
  for (const VolumeCase c : {VolumeCase{100, 10}, VolumeCase{25, 0}, VolumeCase{50, 0}, VolumeCase{150, 0}}) {
    const std::string volume = std::to_string(c.volume);
    const double plain =
        second_harmonic_dbc(make_and_run(dir, dir / "tone.wav", {"--volume", volume, "--no-linearize"}));
    const double linearised = second_harmonic_dbc(make_and_run(dir, dir / "tone.wav", {"--volume", volume}));
    RecordProperty("second_harmonic_dbc_" + volume, fmt_pair(plain, linearised));
    EXPECT_LE(linearised, plain - c.gain_db) << "volume " << c.volume << ": without " << plain << " dBc, with "
                                             << linearised << " dBc";
  }
}

// The default image plays speech at least as faithfully as volume 100 without the linearisation,
// the best the options gave before, and much better than volume 200, the old default.
TEST(MakeDefaults, PlaySpeechAtLeastAsWellAsVolume100Unlinearised) {
  TempDir dir;
  const std::vector<float> want = pcspk::AudioInput(DEMO_WAV).read_mono(kImageRate, ~uint64_t(0));
  const double best_before = speech_snr_db(want, make_and_run(dir, DEMO_WAV, {"--volume", "100", "--no-linearize"}));
  const double old_default = speech_snr_db(want, make_and_run(dir, DEMO_WAV, {"--volume", "200", "--no-linearize"}));
  const double now = speech_snr_db(want, make_and_run(dir, DEMO_WAV, {}));
  RecordProperty("speech_snr_db", fmt_pair(best_before, now) + " old " + std::to_string(old_default));
  EXPECT_GE(now, best_before) << "volume 100 unlinearised " << best_before << " dB, the default " << now << " dB";
  EXPECT_GT(now, old_default + 3) << "volume 200 " << old_default << " dB, the default " << now << " dB";
}

}  // namespace
