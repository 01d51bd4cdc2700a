// Fidelity, end to end: a source goes through `pcspk make` (default image, --packed, --volume 100)
// at 5,000 / 8,000 / 11,025 / 22,050 Hz, the player plays it in the emulated PC (the default
// machine) and the speaker is rendered flat, as pcspk run renders it. The render is laid on the source's time
// axis (from the first output cycle of play, at the rate the player achieved, with the best
// sub-sample offset), both are band-limited to half the image rate, a gain is fitted, and the SNR
// and segmental SNR are printed beside those of the ideal quantisation: the stored samples
// themselves, as a perfect converter would play them. The fades at both ends are left out.
// A measurement, not a test: it decides nothing.
#include <fmt/format.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcsim/machine.h"
#include "pcspk/audio_input.h"
#include "pcspk/embedded_player.h"
#include "pcspk/player_report.h"
#include "pcspk/sound_image.h"

namespace {

namespace fs = std::filesystem;

// The render is made at 8 x 44.1 kHz so that the offset search can place it to 3 µs; band-limited
// to half the image rate it holds what the 44.1 kHz WAV holds there.
constexpr unsigned kRenderRate = 8 * 44100;
constexpr double kSkipSeconds = 0.08;  // each end: the 50 ms fade and the filters' start
constexpr double kFrameSeconds = 0.02;  // segmental SNR frames
constexpr double kSegFloor = -10, kSegCeiling = 35;  // dB, the usual clamp of a frame's SNR
constexpr double kSilentFrameDb = -40;  // frames this far below the loudest are left out
constexpr double kOffsetSearch = 1.5;   // samples either way
constexpr double kOffsetStep = 0.05;
constexpr uint32_t kBankMask = 0xFFFF;  // the byte at this offset of each bank is never played
constexpr unsigned kNibbleShift = 4;

struct Quality {
  double snr = 0, seg = 0;
};

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples the player plays from an image made by our pcspk: the sample area after the header,
// 4-bit samples expanded, the one unplayed byte of each full bank left out.
std::vector<uint8_t> played_samples(const std::vector<uint8_t>& file) {
  const pcspk::EmbeddedPlayer& player = pcspk::embedded_player();
  const uint32_t module = 512;
  const pcspk::SoundHeader h = pcspk::decode_sound_header(std::span(file).subspan(module + player.sound_position));
  const std::size_t at = module + pcspk::sample_area_offset(player.sound_position);
  std::vector<uint8_t> laid_out;
  for (std::size_t i = 0; i < h.sample_length; ++i) {
    const uint8_t b = file.at(at + i);
    if (h.packed()) {
      laid_out.push_back(uint8_t(b >> kNibbleShift << kNibbleShift));
      laid_out.push_back(uint8_t(b << kNibbleShift));
    } else {
      laid_out.push_back(b);
    }
  }
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < laid_out.size(); ++i)
    if ((i & kBankMask) != kBankMask) out.push_back(laid_out[i]);
  return out;
}

std::vector<float> resample(const std::vector<float>& in, double from, double to) {
  std::vector<float> out(std::size_t(double(in.size()) * to / from) + 16);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  if (soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &q,
                                    nullptr))
    throw std::runtime_error(e);
  out.resize(done);
  return out;
}

// SNR of `got` against `want` over [from, to), with the gain (and sign) that fits best and the
// means taken out; segmental SNR over frames of `frame` samples.
Quality quality(const std::vector<float>& want, const std::vector<float>& got, std::size_t from, std::size_t to,
                std::size_t frame) {
  to = std::min({to, want.size(), got.size()});
  if (to <= from) return {};
  double mw = 0, mg = 0;
  for (std::size_t i = from; i < to; ++i) mw += want[i], mg += got[i];
  mw /= double(to - from), mg /= double(to - from);
  double wg = 0, gg = 0;
  for (std::size_t i = from; i < to; ++i) wg += (want[i] - mw) * (got[i] - mg), gg += (got[i] - mg) * (got[i] - mg);
  const double gain = gg > 0 ? wg / gg : 0;
  double signal = 0, noise = 0;
  std::vector<std::pair<double, double>> frames;
  for (std::size_t f = from; f + frame <= to; f += frame) {
    double s = 0, n = 0;
    for (std::size_t i = f; i < f + frame; ++i) {
      const double w = want[i] - mw, e = w - gain * (got[i] - mg);
      s += w * w, n += e * e;
    }
    frames.push_back({s, n});
    signal += s, noise += n;
  }
  double loudest = 0;
  for (auto [s, n] : frames) loudest = std::max(loudest, s);
  double seg = 0;
  int counted = 0;
  for (auto [s, n] : frames) {
    if (s <= 0 || 10 * std::log10(s / loudest) < kSilentFrameDb) continue;
    seg += std::clamp(10 * std::log10(s / std::max(n, 1e-30)), kSegFloor, kSegCeiling);
    ++counted;
  }
  return {10 * std::log10(signal / std::max(noise, 1e-30)), counted ? seg / counted : 0};
}

struct Case {
  std::string source_name;
  fs::path source;
  unsigned rate;
  std::string image_name;
  std::string options;
};

struct Result {
  Quality render, ideal;
  double achieved = 0;
};

Result measure(const Case& c, const fs::path& dir) {
  const fs::path exe = dir / "BENCH.EXE";
  const std::string command = fmt::format("'{}' make '{}' -o '{}' --rate {} {} >/dev/null 2>&1", PCSPK_BINARY,
                                          c.source.string(), exe.string(), c.rate, c.options);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pcspk make failed: " + command);
  const std::vector<uint8_t> file = read_bytes(exe);

  // The source at the image's rate, as make read it: sample i of it is sample i of the image.
  pcspk::AudioInput input(c.source.string());
  const std::vector<float> want = input.read_mono(c.rate, ~uint64_t(0));
  const std::vector<uint8_t> played = played_samples(file);
  std::vector<float> ideal(played.size());
  for (std::size_t i = 0; i < played.size(); ++i) ideal[i] = (float(played[i]) - 128) / 128;

  pcsim::Machine m;
  m.load(file);
  pcspk::PlayerWatch watch(m, pcspk::embedded_player().symbols);
  if (watch.run().reason != pcsim::StopReason::Exited) throw std::runtime_error("the image did not run to its end");
  const pcspk::PlayerFigures& f = watch.figures();
  const std::vector<float> render = m.speaker().render(m.seconds() + 0.1, kRenderRate);

  const auto frame = std::size_t(kFrameSeconds * c.rate);
  const auto from = std::size_t(kSkipSeconds * c.rate), to = want.size() - std::min(want.size(), from);
  Result r;
  r.achieved = f.achieved_rate;
  r.ideal = quality(want, ideal, from, to, frame);
  // Render time of image sample i: the first output cycle plus (i + offset) samples at the achieved
  // rate. Resampling the render from 44.1 kHz scaled by rate / achieved to the image rate samples it
  // there and band-limits it to half the image rate.
  r.render.snr = -HUGE_VAL;
  for (double offset = -kOffsetSearch; offset <= kOffsetSearch + 1e-9; offset += kOffsetStep) {
    const double start = f.first_output + offset / f.achieved_rate;
    // To the nearest render sample; the offset steps are finer than that at every image rate.
    const auto first = std::size_t(std::max(0.0, std::round(start * kRenderRate)));
    std::vector<float> piece(render.begin() + std::ptrdiff_t(first), render.end());
    std::vector<float> got = resample(piece, kRenderRate * double(c.rate) / f.achieved_rate, c.rate);
    const Quality q = quality(want, got, from, to, frame);
    if (q.snr > r.render.snr) r.render = q;
  }
  return r;
}

// A 440 Hz tone with a third of its amplitude at 1,320 Hz, 2 s, three quarters of full scale at its
// peak, 44.1 kHz.
fs::path write_tone(const fs::path& dir) {
  const fs::path p = dir / "tone.wav";
  const int rate = 44100, n = 2 * rate;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    v[std::size_t(i)] = float(0.56 * std::sin(2 * std::numbers::pi * 440 * t) + 0.19 * std::sin(2 * std::numbers::pi * 1320 * t));
  }
  SF_INFO info{.frames = 0, .samplerate = rate, .channels = 1, .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
               .sections = 0, .seekable = 0};
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write the tone");
  sf_write_float(f, v.data(), n);
  sf_close(f);
  return p;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("pcspk_fidelity_{}", ::getpid());
  fs::create_directories(dir);
  const fs::path tone = write_tone(dir);
  const std::vector<std::pair<std::string, fs::path>> sources = {{"speech", DEMO_WAV}, {"tone", tone}};
  const std::vector<std::pair<std::string, std::string>> images = {
      {"default", ""}, {"--packed", "--packed"}, {"--volume 100", "--volume 100"}};
  fmt::print("| source | rate (Hz) | image | render SNR (dB) | render seg. SNR (dB) | ideal SNR (dB) | ideal seg. SNR (dB) |\n");
  fmt::print("|---|---|---|---|---|---|---|\n");
  for (const auto& [name, path] : sources)
    for (unsigned rate : {5000u, 8000u, 11025u, 22050u})
      for (const auto& [image, options] : images) {
        const Result r = measure({name, path, rate, image, options}, dir);
        fmt::print("| {} | {} | {} | {:.1f} | {:.1f} | {:.1f} | {:.1f} |\n", name, rate, image, r.render.snr,
                   r.render.seg, r.ideal.snr, r.ideal.seg);
        std::fflush(stdout);
      }
  fs::remove_all(dir);
  return 0;
}
