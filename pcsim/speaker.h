// The PC speaker: level = port 0x61 bit 1 AND timer channel 2's output. Records every level change
// with its time and renders the recording to audio: the level is integrated over short bins (exact
// for a 1-bit signal), resampled to the output rate by libsoxr (its low-pass removes what the output
// rate cannot carry), and freed of its DC component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcsim {

struct SpeakerEdge {
  double time;  // seconds since the machine started
  bool level;
};

class Speaker {
 public:
  // The level changes to `level` at `time` (seconds); repeats of the current level are dropped.
  void set_level(double time, bool level);
  bool level() const { return level_; }
  const std::vector<SpeakerEdge>& edges() const { return edges_; }

  // Audio of the recording from 0 to `end` seconds, mono, in [-1, 1].
  std::vector<float> render(double end, unsigned rate) const;
  // Writes render(end, rate) as 16-bit PCM WAV through a temporary file and rename. Throws
  // std::runtime_error with the reason on failure.
  void write_wav(const std::string& path, double end, unsigned rate) const;

 private:
  bool level_ = false;
  std::vector<SpeakerEdge> edges_;
};

}  // namespace pcsim
