// Where `pcspk run` writes what the speaker played. -o names the file (or "-", standard output).
// Without -o the render goes to the program's name with .wav in the current folder, but only to a
// new file or over an earlier render of pcspk run: that name is often the audio the sound image
// was made from, which pcspk must never replace unasked. With --play and no -o nothing is written.
#pragma once

#include <optional>
#include <string>

#include "pcspk/output_file.h"

namespace pcspk {

struct RenderTarget {
  std::string path;                 // empty: no file
  std::optional<ChosenName> chosen;  // set for the default name
};

RenderTarget render_target(const std::string& program, const std::string& output, bool play);

}  // namespace pcspk
