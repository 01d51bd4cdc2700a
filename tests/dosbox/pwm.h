// Measuring pulse-width-modulated speaker output in a DOSBox capture. DOSBox 0.74 limits the
// speaker's slew (a full swing takes about 70 us), so a carrier of some 20 kHz never reaches the
// rails: the capture keeps the timing of the writes to port 0x61, not the levels their duty cycle
// stands for. What is measured here is therefore timing: where the PWM runs, the frequency of its
// carrier, and the envelope of what it plays.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tests/dosbox/capture.h"

namespace dosbox {

// A stretch of sustained PWM: from its first edge to its last.
struct PwmSpan {
  double start = 0;  // seconds into the capture
  double end = 0;
  std::size_t edges = 0;
  double length() const { return end - start; }
};

struct PwmOptions {
  double edge_step = 400;      // a sample-to-sample change of at least this counts as an edge
  double max_gap = 0.002;      // seconds: edges closer than this belong to one stretch
  double min_stretch = 0.010;  // seconds: shorter stretches (a lone click, a probe's switch) are not PWM
};

// The first to the last edge of the stretches of sustained PWM; nothing when there are none.
std::optional<PwmSpan> find_pwm(const Capture& c, const PwmOptions& options = {});

// The frequency (Hz) of the strongest spectral line between lo_hz and hi_hz (below half the
// capture rate) in the capture from `from` to `to` seconds, to about 1 Hz.
double dominant_frequency(const Capture& c, double from, double to, double lo_hz, double hi_hz);

// The longest time (seconds) that the capture stays within `tolerance` of `level` between `from`
// and `to` seconds: the speaker held still, e.g. at the on level while a silent loop runs.
double longest_hold(const Capture& c, double from, double to, double level, double tolerance);

// Root-mean-square deviation from the mean in consecutive windows of `window` seconds of
// `samples` at `rate`, from `from` seconds, `count` windows of `window * stretch` seconds each
// (stretch maps a source's time onto a capture's).
std::vector<double> rms_envelope(const std::vector<double>& samples, double rate, double from, double window,
                                 std::size_t count, double stretch = 1);

// The capture's samples with the PWM carrier smoothed away: two passes of a moving average over
// `seconds`, which keep the audio band.
std::vector<double> smoothed(const Capture& c, double seconds = 0.0001);

// Pearson's correlation of two equally long series; 0 when either is constant.
double correlation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace dosbox
