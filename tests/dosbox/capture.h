// Reading and measuring DOSBox wave captures: the speaker toggles between two levels (about
// +-5,000), so tones are found from the level crossings, not from sample values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosbox {

struct Capture {
  unsigned rate = 0;
  std::vector<int16_t> samples;  // the first channel
  double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

// Throws std::runtime_error with libsndfile's reason.
Capture read_capture(const std::string& path);

// A stretch of steady square wave.
struct Tone {
  double start;      // seconds: the first rising edge
  double end;        // seconds: the last rising edge plus one period
  double frequency;  // Hz, from the mean period
  size_t periods;
  double length() const { return end - start; }
};

// Rising edges through half the peak level (with hysteresis), grouped into tones: a tone goes on
// while each period stays within `tolerance` of the tone's first period, and has at least two.
std::vector<Tone> find_tones(const Capture& c, double tolerance = 0.03);

}  // namespace dosbox
