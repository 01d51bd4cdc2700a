// What pcspk info tells about a sound image: its MZ header, its SoundHeader at the offset where our
// player looks for it, the banks the player will build and play, the playing time, and notes on
// anything a user should know (a foreign magic, a header elsewhere, too little memory requested…),
// and, where the caller gives it, what each machine makes of the sound.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/mz.h"
#include "pcspk/machine_outlook.h"
#include "pcspk/sound_image.h"

namespace pcspk {

struct ImageReport {
  uint64_t file_size = 0;
  pcsim::MzHeader mz;
  uint32_t loaded_size = 0;  // load-module bytes DOS loads, from the size fields

  uint32_t sound_position = 0;  // load-module offset where our player reads the header
  SoundHeader header;
  bool magic_found = false;               // "SOUND" at the sound position
  std::vector<uint32_t> magic_elsewhere;  // load-module offsets of "SOUND" + 0x1A elsewhere

  uint32_t sample_area = 0;  // load-module offset the player plays from
  BankTable banks_read;      // after the header is read
  BankTable banks_played;    // after unpacking (the same for an unpacked sound)
  uint64_t samples_played = 0;
  uint32_t min_alloc_needed = 0;  // paragraphs beyond the load module that the sample area needs

  std::optional<double> nominal_seconds;
  std::optional<unsigned> speed_percent;
  std::optional<double> playing_seconds;

  // The player's output cycles: per sample by the rate's class, per second at the rate and at the
  // speed setting (nothing beyond the speed table).
  double cycles_per_sample = 0;
  double carrier_hz = 0;
  std::optional<double> carrier_hz_at_speed;

  // What each machine of the table makes of the sound (machine_outlook.h); set by the caller, who
  // runs the player, for an image of this pcspk's player with samples to play.
  std::optional<std::vector<MachineOutlook>> machines;

  std::vector<std::string> notes;
};

// Throws UserError when the file is not an MZ executable or too short to hold a header at
// `sound_position`.
ImageReport inspect_sound_image(std::span<const uint8_t> file, uint32_t sound_position);

std::string report_text(const ImageReport& r);
std::string report_json(const ImageReport& r);

}  // namespace pcspk
