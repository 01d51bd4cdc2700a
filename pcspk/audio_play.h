// Playing a render on the host's sound output (SDL2). The device is opened first, so that a machine
// without one is told so before any long work; SDL_AUDIODRIVER picks the driver as usual ("dummy"
// plays into nothing, in real time).
#pragma once

#include <cstdint>
#include <span>

namespace pcspk {

class AudioPlayer {
 public:
  // Opens the default output for mono audio at `rate`. Throws UserError when there is none.
  explicit AudioPlayer(unsigned rate);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Plays `audio` (in [-1, 1]) to its end and returns then.
  void play(std::span<const float> audio);

 private:
  uint32_t device_ = 0;
  unsigned rate_;
  unsigned buffer_frames_ = 0;
};

}  // namespace pcspk
