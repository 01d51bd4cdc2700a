#include "pcsim/speaker_levels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pcsim {

namespace {

// Bins integrated and resampled at a time (5.8 ms at 44.1 kHz): the changes of one chunk are all
// that waits in memory, even for a program that flips the speaker millions of times a second.
constexpr std::size_t kChunkBins = 1 << 13;
constexpr std::size_t kTailFrames = 512;  // output samples of held level fed past the end
constexpr std::size_t kOutputSlack = 256;  // room in a chunk's output for what the filter held back
constexpr double kNever = std::numeric_limits<double>::infinity();

std::size_t frames_for(double end, unsigned rate) { return end > 0 ? std::size_t(std::llround(end * rate)) : 0; }

}  // namespace

LevelStream::LevelStream(unsigned rate)
    : rate_(rate),
      bin_rate_(double(rate) * kOversample),
      end_(kNever),
      next_at_(kNever),
      in_(kChunkBins),
      chunk_out_(kChunkBins / kOversample + kOutputSlack) {
  if (rate == 0) throw std::runtime_error("the output sample rate must be at least 1 Hz");
  soxr_error_t err = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // one thread: the same output every run
  resampler_.reset(soxr_create(bin_rate_, rate, 1, &err, &io, &quality, &runtime));
  if (err) throw std::runtime_error(fmt::format("cannot set up the resampler: {}", err));
}

double LevelStream::edge_bin(std::size_t k) const {
  if (k >= pending_.size() || !(pending_[k].time < end_)) return kNever;
  return pending_[k].time * bin_rate_ + 0.5;
}

void LevelStream::add(SpeakerEdge e) {
  pending_.push_back(e);
  if (next_ + 1 == pending_.size()) next_at_ = edge_bin(next_);
  // A bin is complete once a change after it has come: integrate the chunks before this one.
  const double at = e.time * bin_rate_ + 0.5;
  if (at >= double(bin_ + 2 * kChunkBins)) integrate_chunks(uint64_t(at));
}

// Bin j spans half a bin either side of j / bin_rate, so that after decimation output sample k
// stands for the instant k / rate; each bin holds the fraction of its span the level was high.
void LevelStream::fill(float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, ++bin_) {
    double pos = double(bin_);
    const double stop = pos + 1;
    if (next_at_ >= stop) {  // no change in this bin (most bins)
      out[i] = level_ ? 1.0f : 0.0f;
      continue;
    }
    double high = 0;
    while (next_at_ < stop) {
      const double at = std::max(next_at_, pos);
      if (level_) high += at - pos;
      pos = at;
      level_ = pending_[next_].level;
      ++next_;
      next_at_ = edge_bin(next_);
    }
    if (level_) high += stop - pos;
    out[i] = float(high);
  }
}

void LevelStream::resample(const float* data, std::size_t n) {
  std::size_t used = 0;
  do {
    std::size_t idone = 0, odone = 0;
    soxr_error_t err = soxr_process(resampler_.get(), data ? data + used : nullptr, n - used,
                                    data ? &idone : nullptr, chunk_out_.data(), chunk_out_.size(), &odone);
    if (err) throw std::runtime_error(fmt::format("resampling the speaker signal failed: {}", err));
    out_.insert(out_.end(), chunk_out_.begin(), chunk_out_.begin() + std::ptrdiff_t(odone));
    used += idone;
    if (idone == 0 && odone == 0) break;
  } while (used < n);
}

void LevelStream::integrate_chunks(uint64_t up_to_bin) {
  while (bin_ + kChunkBins <= up_to_bin) {
    fill(in_.data(), kChunkBins);
    resample(in_.data(), kChunkBins);
  }
  // What was integrated goes.
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(next_));
  next_ = 0;
}

std::vector<float> LevelStream::finish(double end) {
  const std::size_t frames = frames_for(end, rate_);
  if (frames == 0) return {};
  end_ = end;
  next_at_ = edge_bin(next_);
  const uint64_t total = uint64_t(frames + kTailFrames) * kOversample;
  while (bin_ < total && out_.size() < frames) {
    const std::size_t n = std::size_t(std::min<uint64_t>(kChunkBins, total - bin_));
    fill(in_.data(), n);
    resample(in_.data(), n);
  }
  // End of input: what the filter still holds.
  for (std::size_t before = ~std::size_t(0); out_.size() < frames && out_.size() != before;) {
    before = out_.size();
    resample(nullptr, 0);
  }
  out_.resize(frames, 0.0f);
  pending_.clear();
  return std::move(out_);
}

}  // namespace pcsim
