// The picture of a run (pcspk run --png): the speaker's output over time with the run's phases
// marked, its spectrogram, and, when a source is given, the source's spectrogram and waveform on
// the same time axis beneath. Drawn with cairo, the spectra computed with FFTW, in the picture
// module (modules/picture.cpp), which pcspk loads only for --png.
#pragma once

#include <cstdint>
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

// Loads the picture module (pcspk-picture.so; module.h) now, if not yet: --png asks before the run,
// so that a missing module is told before any long work. Throws UserError when it is missing.
void load_run_picture();

// The picture as PNG bytes, 1600 pixels wide, drawn by the picture module. Throws UserError when
// the module is missing, std::runtime_error when cairo cannot draw it.
std::vector<uint8_t> draw_run_picture(const RunPicture& p);

}  // namespace pcspk
