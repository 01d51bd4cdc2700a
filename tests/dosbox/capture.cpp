/*
 * Loads a recording through libsndfile and finds its steady tones from the times of its edges.
 * read_capture keeps the rate and one channel; find_tones turns those samples into rise times and
 * then groups rises of near-equal spacing. Neither keeps state between calls.
 */
#include "tests/dosbox/capture.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace dosbox {

Capture read_capture(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error(fmt::format("cannot read {}: {}", path, sf_strerror(nullptr)));
  std::vector<int16_t> frames(size_t(info.frames) * size_t(info.channels));
  sf_count_t got = sf_readf_short(f, frames.data(), info.frames);
  sf_close(f);
  Capture c;
  c.rate = unsigned(info.samplerate);
  // Frames are interleaved, hence the stride by channels. Stopping at got keeps a short read from
  // adding zeros.
  for (sf_count_t i = 0; i < got; ++i) c.samples.push_back(frames[size_t(i) * size_t(info.channels)]);
  return c;
}

std::vector<Tone> find_tones(const Capture& c, double tolerance) {
  int peak = 0;
  for (int16_t v : c.samples) peak = std::max(peak, std::abs(int(v)));
  std::vector<double> rises;  // seconds, interpolated between samples at the upper threshold
  if (peak == 0) return {};
  const double high = peak / 2.0, low = -peak / 2.0;
  bool armed = false;
  for (size_t i = 1; i < c.samples.size(); ++i) {
    double v = c.samples[i], prev = c.samples[i - 1];
    if (v <= low) armed = true;
    // A rise counts only after a dip to low, so ripple around high is not counted twice. Going
    // from -5,000 to 5,000 with high at 2,500, the crossing lies 0.75 of a sample after i - 1.
    if (armed && v >= high && prev < high) {
      rises.push_back((double(i - 1) + (high - prev) / (v - prev)) / c.rate);
      armed = false;
    }
  }
  std::vector<Tone> tones;
  size_t first = 0;
  while (first + 1 < rises.size()) {
    double period = rises[first + 1] - rises[first];
    size_t last = first + 1;
    while (last + 1 < rises.size() && std::abs(rises[last + 1] - rises[last] - period) <= tolerance * period) ++last;
    size_t periods = last - first;
    if (periods < 2) {  // a lone edge (a click, the turn between two tones) starts nothing
      ++first;
      continue;
    }
    double mean = (rises[last] - rises[first]) / double(periods);
    tones.push_back({rises[first], rises[last] + mean, 1 / mean, periods});
    first = last + 1;
  }
  return tones;
}

}  // namespace dosbox
