// The PC speaker: level = port 0x61 bit 1 AND timer channel 2's output. Records every level change
// with its time and renders the recording to audio: the level band-limited to the output rate
// (speaker_levels.h) and freed of its DC component. A speaker that streams (stream_at) keeps no
// changes: it computes the band-limited level as they come, at the one rate it will render.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <memory>

#include "pcsim/speaker_levels.h"
#include "pcsim/speaker_response.h"

namespace pcsim {

class Speaker {
 public:
  static constexpr unsigned kOversample = LevelStream::kOversample;
  static constexpr double kDcCutoffHz = 10.0;  // high-pass corner of the DC removal
  // Output per unit of level after DC removal. A 0/1 level freed of its DC stays within +-1 (the
  // high-pass subtracts a running average, which lies between the level's extremes); the
  // resampler's low-pass overshoots a jump by about 9% each side, more for trains of narrow
  // pulses (up to 17% seen). 0.8 keeps such signals inside [-1, 1] with room to spare; a
  // sustained square wave peaks near +-0.45. Anything beyond is clamped.
  static constexpr double kGain = 0.8;
  // Edges the recording has room for from the start (20 s of the player at 11 kHz); the host's
  // memory is taken only as they are written.
  static constexpr std::size_t kReservedEdges = std::size_t(1) << 20;

  Speaker() { edges_.reserve(kReservedEdges); }

  // From now on the changes are not kept (edges() stays empty) but turned into the level at
  // `rate` as they come; render and levels then take that rate alone, once.
  void stream_at(unsigned rate);
  bool streaming() const { return streaming_; }

  // The level changes to `level` at `time` (seconds); repeats of the current level are dropped.
  // Times are expected in order; an earlier one is taken as the last edge's time.
  void set_level(double time, bool level);
  const std::vector<SpeakerEdge>& edges() const { return edges_; }
  uint64_t edge_count() const { return count_; }  // the changes so far, kept or streamed

  // Audio of the recording from 0 to `end` seconds, mono, in [-1, 1]: levels() freed of DC by a
  // first-order high-pass at kDcCutoffHz, through the speaker response, and scaled by kGain.
  std::vector<float> render(double end, unsigned rate, SpeakerResponse response = SpeakerResponse::Flat) const;
  // The stage before: the level (0 low, 1 high) band-limited to `rate` and sampled at k / rate.
  // Its mean over a stretch is the fraction of the time the speaker was high. Edges at or after
  // `end` are ignored; the level at `end` is held past it so that the last samples are not faded
  // by the resampler's flush.
  std::vector<float> levels(double end, unsigned rate) const;
  // Writes render(end, rate, response) as 16-bit PCM WAV through a temporary file and rename.
  // Throws std::runtime_error with the reason on failure.
  void write_wav(const std::string& path, double end, unsigned rate,
                 SpeakerResponse response = SpeakerResponse::Flat) const;
  // Writes audio in [-1, 1] the same way.
  static void write_wav(const std::string& path, std::span<const float> audio, unsigned rate);

 private:
  bool level_ = false;
  double last_time_ = 0;
  uint64_t count_ = 0;
  bool streaming_ = false;
  std::vector<SpeakerEdge> edges_;
  mutable std::unique_ptr<LevelStream> stream_;  // finished by the one render of a streaming speaker
};

}  // namespace pcsim
