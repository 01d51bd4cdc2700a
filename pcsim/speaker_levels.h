// The speaker's level band-limited to an output rate, computed as the level changes come: the
// level is integrated over bins at kOversample times the output rate (exact for a 1-bit
// signal), and each full chunk of bins goes through one libsoxr stream, whose low-pass removes
// what the output rate cannot carry. Only the changes of the chunk being filled and the output
// are kept, so the memory a recording takes follows its length, never how often the level changes.
#pragma once

#include <cstdint>
#include <vector>

#include "pcsim/soxr_handle.h"

namespace pcsim {

struct SpeakerEdge {
  double time;  // seconds since the machine started
  bool level;
};

class LevelStream {
 public:
  // Integration bins per output sample. Integrating over a bin is a box filter, which lets the PWM
  // carrier's harmonics near multiples of the bin rate fold back into hearing: at 8 a silent
  // player's carrier came out as steady tones up to -53 dBFS; at 32 they stay below -90 dBFS.
  static constexpr unsigned kOversample = 32;

  explicit LevelStream(unsigned rate);
  // The level changes at `e.time`; times come in order.
  void add(SpeakerEdge e);
  // The level sampled at k / rate for every k up to `end` seconds; changes at or after `end` are
  // ignored, and the level at `end` is held past it so that the resampler's flush fades nothing.
  // The stream takes nothing more after this.
  std::vector<float> finish(double end);
  unsigned rate() const { return rate_; }

 private:
  double edge_bin(std::size_t k) const;  // where pending edge k falls, in bins; past the end, never
  void fill(float* out, std::size_t n);  // the next n bins
  void resample(const float* data, std::size_t n);  // nullptr: the end of the input
  void integrate_chunks(uint64_t up_to_bin);  // whole chunks of bins before `up_to_bin`

  unsigned rate_;
  double bin_rate_;
  double end_;
  SoxrHandle resampler_;
  std::vector<SpeakerEdge> pending_;  // from next_ on: changes not yet integrated
  std::size_t next_ = 0;
  double next_at_;                    // edge_bin(next_)
  uint64_t bin_ = 0;                  // bins integrated so far
  bool level_ = false;                // the speaker starts low
  std::vector<float> in_, chunk_out_, out_;
};

}  // namespace pcsim
