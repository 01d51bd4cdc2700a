// pcspk run --png: the picture of one finished run, from the machine, what the player did and the
// render; with --compare the source read and lined up beneath.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/machine.h"
#include "pcspk/player_report.h"

namespace pcspk {

struct RunPngInput {
  std::string title;
  const pcsim::Machine* machine = nullptr;
  const PlayerFigures* player = nullptr;  // when the program is one of our sound images
  std::span<const float> audio;           // the render
  unsigned rate = 0;
  std::string compare;                    // an audio file, or empty
};

// Throws UserError when the source cannot be read or the picture module is missing.
std::vector<uint8_t> run_png(const RunPngInput& in);

}  // namespace pcspk
