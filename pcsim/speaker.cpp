// Speaker recording and rendering: the level at the output rate (LevelStream), then the DC removal,
// the speaker's response and the gain.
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

constexpr double kPcmFullScale = 32767.0;

}  // namespace

void Speaker::stream_at(unsigned rate) {
  stream_ = std::make_unique<LevelStream>(rate);
  for (const SpeakerEdge& e : edges_) stream_->add(e);  // the level the machine started with
  streaming_ = true;
  edges_ = {};
}

void Speaker::set_level(double time, bool level) {
  if (level == level_) return;
  // Times come from a clock that only goes forward; a stray earlier one is kept in order.
  if (count_ != 0) time = std::max(time, last_time_);
  last_time_ = time;
  level_ = level;
  ++count_;
  if (streaming_) {
    if (stream_) stream_->add({time, level});  // (none after the render)
  } else {
    edges_.push_back({time, level});
  }
}

std::vector<float> Speaker::levels(double end, unsigned rate) const {
  if (streaming_) {
    if (!stream_) throw std::logic_error("the streaming speaker's level has been rendered already");
    if (rate != stream_->rate())
      throw std::logic_error(fmt::format("the speaker streamed at {} Hz, not {} Hz", stream_->rate(), rate));
    const std::unique_ptr<LevelStream> s = std::move(stream_);
    return s->finish(end);
  }
  LevelStream s(rate);
  for (const SpeakerEdge& e : edges_) {
    if (!(e.time < end)) break;
    s.add(e);
  }
  return s.finish(end);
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
