// Fidelity, end to end, on every machine profile: sources go through `pcspk make` (the default image,
// the old default of volume 200 without the PWM linearisation, and the default without it), the
// player plays them in the emulated PC and the speaker is rendered. For each machine and image:
//   speech (examples/demo.wav at 11,025 Hz): SNR and segmental SNR against the source, the render
//     laid on the source's time axis (from the first output cycle, at the rate the player achieved,
//     best sub-sample offset), both band-limited to half the image rate, gain fitted, the 80 ms of
//     each end (the fades) left out;
//   a 1 kHz tone at 11,025 and 22,050 Hz: THD+N and the second harmonic, band-limited the same way;
//   a silent source: the pops, the peak level before play, in its first 100 ms and after it, and the
//     largest step between neighbouring samples in the middle of play, band-limited to 20 kHz as a
//     listener hears it (the render oversampled, then low-passed);
//   the longest gap between speaker level changes during play of the speech (a dropout), and the
//     played pitch (the rate achieved against the rate asked).
// Ideal 8- and 7-bit converters of the same sources close the table. A measurement, not a test.
#include <fmt/format.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fidelity_measures.h"
#include "pcsim/machine.h"
#include "pcspk/audio_input.h"
#include "pcspk/embedded_player.h"
#include "pcspk/machines.h"
#include "pcspk/player_report.h"

namespace {

namespace fs = std::filesystem;

// The render is made at 8 x 44.1 kHz so that the offset search can place it to 3 µs and so that the
// carrier's harmonics are filtered out before anything is brought to a listener's rate.
constexpr unsigned kRenderRate = 8 * 44100;
constexpr unsigned kListenerRate = 44100;
constexpr double kTail = 0.1;           // s rendered after the program's end: the last step's decay
constexpr double kSkipSeconds = 0.08;   // each end of the speech: the 50 ms fade and the filters' start
constexpr double kFrameSeconds = 0.02;  // segmental SNR frames
constexpr double kOffsetSearch = 1.5;   // samples either way
constexpr double kOffsetStep = 0.05;
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;
constexpr double kToneSeconds = 2;
// The tone is measured once the drift correction is over (four ticks, 0.22 s) and clear of the fade.
constexpr double kToneFrom = 0.4, kToneTo = 1.6;
constexpr double kSilenceSeconds = 1;
constexpr double kStartSeconds = 0.1;   // "at the start": the first 100 ms of play
constexpr double kQuietMargin = 0.15;   // s left out of each end of the silent play for the steps
constexpr unsigned kSpeechRate = 11025;
constexpr unsigned kToneRates[] = {11025, 22050};
constexpr unsigned kSourceRate = 44100;
constexpr double kMicro = 1e6;
constexpr double kPercent = 100;
constexpr unsigned kIdealBits[] = {8, 7};

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_wav(const fs::path& p, const std::vector<float>& v) {
  SF_INFO info{.frames = 0, .samplerate = int(kSourceRate), .channels = 1, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
               .sections = 0, .seekable = 0};
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  sf_write_float(f, v.data(), sf_count_t(v.size()));
  sf_close(f);
}

fs::path write_tone(const fs::path& dir) {
  std::vector<float> v(std::size_t(kToneSeconds * kSourceRate));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = float(kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kSourceRate));
  write_wav(dir / "tone.wav", v);
  return dir / "tone.wav";
}

// Digital silence is stored at the rest level, faded in from and out to the off level.
fs::path write_silence(const fs::path& dir) {
  write_wav(dir / "silence.wav", std::vector<float>(std::size_t(kSilenceSeconds * kSourceRate)));
  return dir / "silence.wav";
}

fs::path make_image(const fs::path& source, unsigned rate, const std::string& options, const fs::path& dir) {
  const fs::path exe = dir / "BENCH.EXE";
  const std::string command = fmt::format("'{}' make '{}' -o '{}' --rate {} {} >/dev/null 2>&1", PCSPK_BINARY,
                                          source.string(), exe.string(), rate, options);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pcspk make failed: " + command);
  return exe;
}

struct Played {
  pcspk::PlayerFigures f;
  std::vector<float> render;  // at kRenderRate, as pcspk run renders it (the DC blocked)
  std::vector<float> level;   // at kRenderRate, the speaker's level itself (0 to 1)
  double longest_gap = 0;     // s between speaker level changes during play
};

Played play(const fs::path& exe, const pcspk::MachineProfile& profile) {
  pcsim::Machine m(pcspk::config_of(profile));
  m.load(read_bytes(exe));
  pcspk::PlayerWatch watch(m, pcspk::embedded_player().symbols);
  if (watch.run().reason != pcsim::StopReason::Exited)
    throw std::runtime_error(fmt::format("the image did not run to its end on {}", profile.name));
  Played p{.f = watch.figures(), .render = m.speaker().render(m.seconds() + kTail, kRenderRate),
           .level = m.speaker().levels(m.seconds() + kTail, kRenderRate)};
  double last = -1;
  for (const pcsim::SpeakerEdge& e : m.speaker().edges()) {
    if (e.time < p.f.first_output || e.time > p.f.play_end) continue;
    if (last >= 0) p.longest_gap = std::max(p.longest_gap, e.time - last);
    last = e.time;
  }
  return p;
}

// The render on the image's time axis from its first output cycle plus `offset` samples, at the
// image's rate (band-limited to half of it).
std::vector<float> on_image_axis(const Played& p, unsigned rate, double offset) {
  const double start = p.f.first_output + offset / p.f.achieved_rate;
  const auto first = std::size_t(std::max(0.0, std::round(start * kRenderRate)));
  const std::span<const float> piece = std::span(p.level).subspan(std::min(first, p.level.size()));
  return fidelity::resample(piece, kRenderRate * double(rate) / p.f.achieved_rate, rate);
}

fidelity::Quality speech_quality(const Played& p, const std::vector<float>& want) {
  const auto frame = std::size_t(kFrameSeconds * kSpeechRate);
  const auto from = std::size_t(kSkipSeconds * kSpeechRate), to = want.size() - std::min(want.size(), from);
  fidelity::Quality best{.snr = -HUGE_VAL, .seg = 0};
  for (double offset = -kOffsetSearch; offset <= kOffsetSearch + 1e-9; offset += kOffsetStep) {
    const fidelity::Quality q = fidelity::quality(want, on_image_axis(p, kSpeechRate, offset), from, to, frame);
    if (q.snr > best.snr) best = q;
  }
  return best;
}

fidelity::Distortion tone_distortion(std::span<const float> audio, unsigned rate) {
  return fidelity::distortion(audio, rate, kToneHz, std::size_t(kToneFrom * rate), std::size_t(kToneTo * rate));
}

struct Pops {
  double before = 0, start = 0, after = 0, step = 0;  // dBFS
};

Pops pops(const Played& p) {
  const std::vector<float> heard = fidelity::resample(p.render, kRenderRate, kListenerRate);
  const auto at = [](double seconds) { return std::size_t(std::max(0.0, seconds) * kListenerRate); };
  return {.before = fidelity::peak_dbfs(heard, 0, at(p.f.first_output)),
          .start = fidelity::peak_dbfs(heard, at(p.f.first_output), at(p.f.first_output + kStartSeconds)),
          .after = fidelity::peak_dbfs(heard, at(p.f.play_end), heard.size()),
          .step = fidelity::largest_step_dbfs(heard, at(p.f.first_output + kQuietMargin),
                                              at(p.f.play_end - kQuietMargin))};
}

std::string db_text(double v) {
  if (!std::isfinite(v)) return "−∞";
  const std::string t = fmt::format("{:.1f}", v);
  return t == "-0.0" ? "0.0" : t;
}

struct Image {
  std::string name, options;
};

struct Sources {
  fs::path speech, tone, silence;
  std::vector<float> speech_want;  // the speech as make reads it at 11,025 Hz
};

void print_row(const pcspk::MachineProfile& profile, const Image& image, const Sources& s, const fs::path& dir) {
  const Played speech = play(make_image(s.speech, kSpeechRate, image.options, dir), profile);
  const fidelity::Quality q = speech_quality(speech, s.speech_want);
  std::string tones;
  for (unsigned rate : kToneRates) {
    const Played tone = play(make_image(s.tone, rate, image.options, dir), profile);
    const fidelity::Distortion d = tone_distortion(on_image_axis(tone, rate, 0), rate);
    tones += fmt::format(" {} / {} |", db_text(d.thd_n), db_text(d.second));
  }
  const Pops silent = pops(play(make_image(s.silence, kSpeechRate, image.options, dir), profile));
  fmt::print("| {} | {} | {} / {} |{} {} / {} / {} | {} | {:.0f} | {:+.2f} |\n", profile.name, image.name,
             db_text(q.snr), db_text(q.seg), tones, db_text(silent.before), db_text(silent.start),
             db_text(silent.after), db_text(silent.step), speech.longest_gap * kMicro,
             (speech.f.achieved_rate / speech.f.asked_rate - 1) * kPercent);
  std::fflush(stdout);
}

// An ideal converter of `bits` bits: the source itself, at full scale, rounded.
void print_ideal(unsigned bits, const Sources& s) {
  const auto frame = std::size_t(kFrameSeconds * kSpeechRate);
  const auto from = std::size_t(kSkipSeconds * kSpeechRate), to = s.speech_want.size() - from;
  const fidelity::Quality q =
      fidelity::quality(s.speech_want, fidelity::ideal_quantised(s.speech_want, bits), from, to, frame);
  std::string tones;
  for (unsigned rate : kToneRates) {
    const std::vector<float> tone = pcspk::AudioInput(s.tone.string()).read_mono(rate, ~uint64_t(0));
    const fidelity::Distortion d = tone_distortion(fidelity::ideal_quantised(tone, bits), rate);
    tones += fmt::format(" {} / {} |", db_text(d.thd_n), db_text(d.second));
  }
  fmt::print("| ideal | {}-bit | {} / {} |{} | | | |\n", bits, db_text(q.snr), db_text(q.seg), tones);
}

}  // namespace

int main(int argc, char** argv) {
  // Machine profiles to measure (all by default), e.g. `fidelity_bench xt 486dx2-66`.
  std::vector<std::string> only(argv + 1, argv + argc);
  const fs::path dir = fs::temp_directory_path() / fmt::format("pcspk_fidelity_{}", ::getpid());
  fs::create_directories(dir);
  Sources s{.speech = DEMO_WAV, .tone = write_tone(dir), .silence = write_silence(dir), .speech_want = {}};
  s.speech_want = pcspk::AudioInput(s.speech.string()).read_mono(kSpeechRate, ~uint64_t(0));
  const std::vector<Image> images = {{"default", ""},
                                     {"old default (`--volume 200 --no-linearize`)", "--volume 200 --no-linearize"},
                                     {"`--no-linearize`", "--no-linearize"}};
  fmt::print("| machine | image | speech SNR / seg. SNR (dB) | 1 kHz at 11,025 Hz: THD+N / H2 (dB) | "
             "1 kHz at 22,050 Hz: THD+N / H2 (dB) | pops before / start / after (dBFS) | "
             "largest step in silence (dBFS) | longest gap (µs) | pitch (%) |\n");
  fmt::print("|---|---|---|---|---|---|---|---|---|\n");
  for (const pcspk::MachineProfile& profile : pcspk::machines()) {
    if (!only.empty() && std::find(only.begin(), only.end(), profile.name) == only.end()) continue;
    for (const Image& image : images) print_row(profile, image, s, dir);
  }
  for (unsigned bits : kIdealBits) print_ideal(bits, s);
  fs::remove_all(dir);
  return 0;
}
