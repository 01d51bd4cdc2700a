// The sound image pcspk runs to see what a machine makes of a sound (pcspk make's and info's
// machine table): the same player and the header's rate, speed and volume, with bank 0's samples as
// the player plays them, so that the level table, and with it the pulse table, comes out the same
// (it follows bank 0's mean). Only what play starts with is kept: bank 0 is filled up with its own
// rounded mean where it is too short to play past the drift correction, and further banks repeat
// it where the rate needs more than one, so that a run into play never meets the end of the
// sound; nothing is packed, so that no machine spends time unpacking.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pcspk/embedded_player.h"
#include "pcspk/sound_image.h"

namespace pcspk {

// What of a sound the player's play depends on.
struct PlayedSound {
  uint16_t rate = 0;
  uint16_t speed = SoundHeader::kDefaultSpeed;
  uint16_t volume = SoundHeader::kDefaultVolume;
  std::vector<uint8_t> bank0;  // as played: a packed sound's samples as the values they expand to

  // The speed setting's percentage of the period (a setting beyond the speed table plays as its
  // last entry), and the samples a second the player aims at for it.
  unsigned speed_percent() const;
  double asked_rate() const;
};

// From a header and the stored sample bytes from the sample area on (fewer than the header says
// are read as zeros, as the emulated memory holds them).
PlayedSound played_sound(const SoundHeader& h, std::span<const uint8_t> stored);

// The same from a whole sound image file made with this player; nothing for any other file (not
// an MZ executable, another player in front).
std::optional<PlayedSound> played_sound_in(std::span<const uint8_t> file, const EmbeddedPlayer& player);

// Seconds of samples the stand-in holds at the asked rate (or at kStandInFloorRate, where a machine
// plays faster than a low rate asks): several times the play that a run past the drift correction
// takes (PlayerWatch::run_past_drift).
inline constexpr double kStandInSeconds = 1;
inline constexpr double kStandInFloorRate = 1000;

// The stand-in image for `sound` (which must have samples in bank 0) with this player.
std::vector<uint8_t> stand_in_image(const EmbeddedPlayer& player, const PlayedSound& sound);

}  // namespace pcspk
