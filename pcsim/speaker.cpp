// Speaker recording and rendering. Rendering streams: the level is integrated chunk by chunk into
// bins at kOversample times the output rate, each chunk goes through one libsoxr stream, and only
// the output-rate signal is kept, so a long recording needs memory for its edges and its output.
#include "pcsim/speaker.h"

#include <fmt/format.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "pcsim/soxr_handle.h"

namespace pcsim {

namespace {

constexpr size_t kChunkBins = 1 << 16;  // bins integrated and resampled at a time
constexpr size_t kTailFrames = 512;     // output samples of held level fed past the end
constexpr double kPcmFullScale = 32767.0;

// Walks the edges once, in order, and fills consecutive bins with the fraction of each bin's
// span during which the level was high (exact for a 1-bit signal). Bin j spans half a bin either
// side of j / bin_rate, so that after decimation output sample k stands for the instant k / rate.
class Integrator {
 public:
  Integrator(const std::vector<SpeakerEdge>& edges, double end, double bin_rate)
      : edges_(edges), end_(end), bin_rate_(bin_rate), next_at_(edge_bin(0)) {}

  void fill(float* out, size_t n) {
    for (size_t i = 0; i < n; ++i, ++bin_) {
      double pos = double(bin_);
      double stop = pos + 1;
      if (next_at_ >= stop) {  // no edge in this bin (most bins)
        out[i] = level_ ? 1.0f : 0.0f;
        continue;
      }
      double high = 0;
      while (next_at_ < stop) {
        const double at = std::max(next_at_, pos);
        if (level_) high += at - pos;
        pos = at;
        level_ = edges_[next_].level;
        ++next_;
        next_at_ = edge_bin(next_);
      }
      if (level_) high += stop - pos;
      out[i] = float(high);
    }
  }

 private:
  // Where edge k falls, in bins; past the last edge or the end, never.
  double edge_bin(size_t k) const {
    if (k >= edges_.size() || !(edges_[k].time < end_)) return std::numeric_limits<double>::infinity();
    return edges_[k].time * bin_rate_ + 0.5;
  }

  const std::vector<SpeakerEdge>& edges_;
  double end_;
  double bin_rate_;
  double next_at_;  // edge_bin(next_)
  size_t next_ = 0;
  uint64_t bin_ = 0;
  bool level_ = false;  // the speaker starts low
};

size_t frames_for(double end, unsigned rate) {
  if (rate == 0) throw std::runtime_error("the output sample rate must be at least 1 Hz");
  return end > 0 ? size_t(std::llround(end * rate)) : 0;
}

}  // namespace

void Speaker::set_level(double time, bool level) {
  if (level == level_) return;
  // Times come from a clock that only goes forward; a stray earlier one is kept in order.
  if (!edges_.empty()) time = std::max(time, edges_.back().time);
  edges_.push_back({time, level});
  level_ = level;
}

std::vector<float> Speaker::levels(double end, unsigned rate) const {
  size_t frames = frames_for(end, rate);
  std::vector<float> out;
  if (frames == 0) return out;
  out.reserve(frames + kTailFrames);

  double bin_rate = double(rate) * kOversample;
  soxr_error_t err = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // one thread: the same output every run
  SoxrHandle resampler(soxr_create(bin_rate, rate, 1, &err, &io, &quality, &runtime));
  if (err) throw std::runtime_error(fmt::format("cannot set up the resampler: {}", err));

  Integrator integrator(edges_, end, bin_rate);
  std::vector<float> in(kChunkBins);
  std::vector<float> chunk_out(kChunkBins / kOversample + 256);
  auto pull = [&](const float* data, size_t n) {
    size_t used = 0;
    do {
      size_t idone = 0, odone = 0;
      err = soxr_process(resampler.get(), data ? data + used : nullptr, n - used, data ? &idone : nullptr,
                         chunk_out.data(), chunk_out.size(), &odone);
      if (err) throw std::runtime_error(fmt::format("resampling the speaker signal failed: {}", err));
      out.insert(out.end(), chunk_out.begin(), chunk_out.begin() + odone);
      used += idone;
      if (idone == 0 && odone == 0) break;
    } while (used < n || (!data && out.size() < frames + kTailFrames));
  };

  size_t total = (frames + kTailFrames) * kOversample;
  for (size_t done = 0; done < total && out.size() < frames;) {
    size_t n = std::min(kChunkBins, total - done);
    integrator.fill(in.data(), n);
    pull(in.data(), n);
    done += n;
  }
  if (out.size() < frames) pull(nullptr, 0);  // end of input: what the filter still holds
  out.resize(frames, 0.0f);
  return out;
}

std::vector<float> Speaker::render(double end, unsigned rate, SpeakerResponse response) const {
  std::vector<float> x = levels(end, rate);
  // First-order high-pass y[n] = x[n] - x[n-1] + r y[n-1]: removes the mean level that the duty
  // cycle and the speaker's rest position leave, passes every audible tone, needs no look-ahead
  // and, starting from rest, turns silence into exact zeros.
  const double r = std::exp(-2.0 * std::numbers::pi * kDcCutoffHz / double(rate));
  double prev_x = 0, y = 0;
  if (response == SpeakerResponse::Flat) {
    for (float& v : x) {
      y = double(v) - prev_x + r * y;
      prev_x = v;
      v = float(std::clamp(y * kGain, -1.0, 1.0));
    }
    return x;
  }
  for (float& v : x) {
    y = double(v) - prev_x + r * y;
    prev_x = v;
    v = float(y);
  }
  apply_speaker_response(x, rate, response);
  for (float& v : x) v = float(std::clamp(double(v) * kGain, -1.0, 1.0));
  return x;
}

void Speaker::write_wav(const std::string& path, double end, unsigned rate, SpeakerResponse response) const {
  write_wav(path, render(end, rate, response), rate);
}

void Speaker::write_wav(const std::string& path, std::span<const float> audio, unsigned rate) {
  if (rate == 0) throw std::runtime_error("the output sample rate must be at least 1 Hz");
  std::vector<short> pcm(audio.size());
  std::transform(audio.begin(), audio.end(), pcm.begin(),
                 [](float v) { return short(std::lround(double(v) * kPcmFullScale)); });

  std::string tmp = fmt::format("{}.{}.tmp", path, getpid());
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error(fmt::format("cannot write {}: {}", path, sf_strerror(nullptr)));
  sf_count_t written = sf_write_short(f, pcm.data(), sf_count_t(pcm.size()));
  std::string reason = written == sf_count_t(pcm.size()) ? "" : sf_strerror(f);
  if (sf_close(f) != 0 && reason.empty()) reason = "closing the file failed (is the disk full?)";
  if (reason.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    std::remove(tmp.c_str());
    throw std::runtime_error(fmt::format("cannot write {}: {}", path, reason));
  }
}

}  // namespace pcsim
