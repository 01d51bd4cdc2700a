// The real player in the emulated PC on a machine of a given speed: a test sound image assembled
// from the built player image, run to its end under PlayerWatch.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pcsim/machine.h"
#include "pcspk/player_report.h"

namespace timing_rig {

struct Sound {
  uint16_t rate = 11011;
  double seconds = 1.0;
  uint16_t speed = 106;
};

struct PlayerRun {
  std::unique_ptr<pcsim::Machine> machine;
  pcsim::RunResult result;
  pcspk::PlayerFigures figures;
  uint8_t pic_mask_before = 0;
};

// A 440 Hz tone, unpacked, volume 200, player image and symbols from PLAYER_BIN / PLAYER_SYM.
std::vector<uint8_t> sound_image(const Sound& s);
PlayerRun run(const Sound& s, uint64_t ips, std::optional<uint8_t> model_byte = 0xFC);

}  // namespace timing_rig
