// Playing a render on the host's sound output (SDL2), through the play module (pcspk-play.so;
// module.h), which pcspk loads only for --play. The device is opened first, so that a machine
// without one is told so before any long work; SDL_AUDIODRIVER picks the driver as usual ("dummy"
// plays into nothing, in real time).
#pragma once

#include <span>

namespace pcspk {

struct PlayModule;
struct PlayDevice;

class AudioPlayer {
 public:
  // Opens the default output for mono audio at `rate`. Throws UserError when there is none, or
  // when the play module is missing.
  explicit AudioPlayer(unsigned rate);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Plays `audio` (in [-1, 1]) to its end and returns then.
  void play(std::span<const float> audio);

 private:
  const PlayModule* module_;
  PlayDevice* device_ = nullptr;
};

}  // namespace pcspk
