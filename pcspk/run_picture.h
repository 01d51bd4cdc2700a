// The picture of a run (pcspk run --png): the speaker's output over time with the run's phases
// marked, its spectrogram, and, when a source is given, the source's spectrogram and waveform on
// the same time axis beneath. Drawn with cairo, the spectra computed with FFTW.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pcspk {

struct PhaseMark {
  double seconds;
  std::string label;  // "play start", "key", ...
};

struct PictureSource {
  std::string name;
  std::span<const float> audio;
  unsigned rate = 0;
  double offset = 0;   // render time of source time 0
  double stretch = 1;  // render seconds per source second
};

struct RunPicture {
  std::string title;
  std::span<const float> audio;  // the render
  unsigned rate = 0;
  std::vector<PhaseMark> marks;
  std::optional<std::pair<double, double>> calibration;  // shaded span, seconds
  std::optional<PictureSource> source;
};

constexpr int kPictureWidth = 1600;
// The height: the render's two panels, or four with a source.
int picture_height(bool with_source);

// The picture as PNG bytes. Throws std::runtime_error when cairo cannot draw it.
std::vector<uint8_t> draw_run_picture(const RunPicture& p);

}  // namespace pcspk
